/*
 * Runs the desktop bus helpers against a private dbus-daemon shared by the suite. A DesktopPeer
 * plays either the notification server or a dock listening for launcher badge signals. Each test
 * opens its own connection and its own peer, which runs on a separate thread and main loop and
 * records what arrives under a mutex. Notify is a method call whose reply the peer sends only
 * after recording it, so calls are visible as soon as showDesktopNotification returns its id.
 * Badge signals get no reply, so badges() waits for them.
 */
#include "desktop_bus.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace norvex::services;

namespace {

struct NotifyCall {
  std::string appName, icon, summary, body, desktopEntry;
  std::int32_t timeout = 0;
  std::vector<std::string> actions;
};

// When a signal omits a key, count stays -1 and visible stays false.
struct BadgeSignal {
  std::string appUri;
  std::int64_t count = -1;
  bool visible = false;
};

constexpr const char* kNotificationsXml = R"(
<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
</interface></node>)";

// Another peer on the same private bus, on its own thread and main loop: it owns the notification
// name, answers Notify like a desktop's server, and listens for launcher badge signals.
class DesktopPeer {
 public:
  explicit DesktopPeer(std::string address, bool ownNotifications) : address_(std::move(address)) {
    std::promise<void> ready;
    auto started = ready.get_future();
    // The thread captures the local promise by reference. The constructor waits on its future
    // until run has finished setup, so the name is owned and the match rule is in place before the
    // test calls anything.
    thread_ = std::thread([this, ownNotifications, &ready] { run(ownNotifications, ready); });
    started.wait();
  }
  ~DesktopPeer() {
    // The quit is queued on the peer's own context so the loop stops on its own thread; join then
    // waits for run's cleanup to finish.
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }

  std::vector<NotifyCall> notifications() {
    std::lock_guard lock(mutex_);
    return notifications_;
  }
  // Waits (bounded, so a broken build fails instead of hanging) until `count` badge signals arrived.
  std::vector<BadgeSignal> badges(std::size_t count) {
    std::unique_lock lock(mutex_);
    // After 20 seconds, whatever has arrived is returned, so the caller's size assertion reports a
    // shortfall instead of hanging.
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return badges_.size() >= count; });
    return badges_;
  }

 private:
  void run(bool ownNotifications, std::promise<void>& ready) {
    context_ = g_main_context_new();
    // The context is made thread-default before connecting, registering and subscribing, so GDBus
    // dispatches those callbacks on this loop and not on the test thread.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    // These flags authenticate as a client and say Hello, which gives the peer a unique name so it
    // can request names and receive signals.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kNotificationsXml, nullptr);
    guint registration = 0;
    if (ownNotifications) {
      static const GDBusInterfaceVTable vtable = {&DesktopPeer::onMethod, nullptr, nullptr, {}};
      registration = g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0],
                                                       &vtable, this, nullptr, nullptr);
      // The name is requested synchronously, so it is owned before ready is set; the reply is only
      // freed.
      GVariant* owned =
          g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
                                      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (owned != nullptr) g_variant_unref(owned);
    }
    // Sender and object path are left null, so any Update signal on that interface is delivered.
    guint subscription =
        g_dbus_connection_signal_subscribe(bus, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr,
                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &DesktopPeer::onSignal, this, nullptr);
    // The subscription's AddMatch must be in place before the test emits anything.
    GVariant* ping =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Peer",
                                    "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (ping != nullptr) g_variant_unref(ping);
    ready.set_value();
    g_main_loop_run(loop_);
    // Teardown runs on this thread after the loop returns, roughly reversing setup; the pop must
    // pair with the push done on this same thread.
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    if (registration != 0) g_dbus_connection_unregister_object(bus, registration);
    g_dbus_node_info_unref(node);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  static void onMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       GDBusMethodInvocation* invocation, gpointer self) {
    auto* peer = static_cast<DesktopPeer*>(self);
    const gchar *app, *icon, *summary, *body;
    guint32 replaces;
    GVariantIter* actions;
    GVariant* hints;
    gint32 timeout;
    // The "&s" strings are borrowed from parameters and copied into std::string members when call
    // is built. "@a{sv}" returns a new reference and "as" returns a new iterator, which is why
    // hints is unreffed and actions freed below.
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                  &timeout);
    NotifyCall call{app, icon, summary, body, "", timeout, {}};
    const gchar* entry = nullptr;
    if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) call.desktopEntry = entry;
    const gchar* action = nullptr;
    while (g_variant_iter_loop(actions, "&s", &action)) call.actions.emplace_back(action);
    g_variant_iter_free(actions);
    g_variant_unref(hints);
    {
      std::lock_guard lock(peer->mutex_);
      peer->notifications_.push_back(call);
    }
    // The reply id is 41 plus the number of recorded calls, so the first notification of a test
    // gets 42.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u)", 41u + static_cast<guint32>(peer->notifications_.size())));
  }

  static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer self) {
    auto* peer = static_cast<DesktopPeer*>(self);
    const gchar* uri = nullptr;
    GVariant* properties = nullptr;
    // The URI is borrowed and copied into badge before properties is unreffed.
    g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
    BadgeSignal badge{uri, -1, false};
    gint64 count = -1;
    gboolean visible = FALSE;
    if (g_variant_lookup(properties, "count", "x", &count)) badge.count = count;
    if (g_variant_lookup(properties, "count-visible", "b", &visible)) badge.visible = visible;
    g_variant_unref(properties);
    std::lock_guard lock(peer->mutex_);
    peer->badges_.push_back(badge);
    // Notifying under the lock wakes any badges() call waiting for this signal.
    peer->changed_.notify_all();
  }

  std::string address_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<NotifyCall> notifications_;
  std::vector<BadgeSignal> badges_;
};

// A private session bus (a real dbus-daemon) for the whole suite, so nothing reaches the user's desktop.
class DesktopBusTest : public ::testing::Test {
 protected:
  // One daemon serves the whole suite. g_test_dbus_up also points the session bus address at it,
  // which is how connectSessionBus in SetUp reaches it.
  static void SetUpTestSuite() {
    testBus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(testBus);
  }
  static void TearDownTestSuite() {
    g_test_dbus_down(testBus);
    g_object_unref(testBus);
  }
  static std::string address() { return g_test_dbus_get_bus_address(testBus); }

  void SetUp() override {
    // Each test gets a new connection, so no match rules or replies carry over between tests.
    auto connected = connectSessionBus();
    ASSERT_TRUE(connected) << connected.error().message;
    bus = std::move(*connected);
  }

  static GTestDBus* testBus;
  GObjectPtr<GDBusConnection> bus;
};
GTestDBus* DesktopBusTest::testBus = nullptr;

}  // namespace

TEST_F(DesktopBusTest, ANotificationIsANotifyCallWithTitleBodyAndDesktopEntry) {
  DesktopPeer desktop(address(), /*ownNotifications=*/true);
  // Presence is true because the peer requested the name before its constructor returned.
  auto present = notificationServerPresent(bus.get());
  ASSERT_TRUE(present);
  EXPECT_TRUE(*present);

  auto id = showDesktopNotification(bus.get(), {.appName = "norvex",
                                                .title = "Alice",
                                                .body = "Bonjour à tous",
                                                .icon = "",
                                                .desktopEntry = "net.fernwick.norvex",
                                                .expireTimeoutMs = -1});
  ASSERT_TRUE(id) << id.error().message;
  // 42 is the peer's base of 41 plus this single recorded call.
  EXPECT_EQ(*id, 42u);
  const auto calls = desktop.notifications();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].appName, "norvex");
  EXPECT_EQ(calls[0].summary, "Alice");
  EXPECT_EQ(calls[0].body, "Bonjour à tous");
  EXPECT_EQ(calls[0].desktopEntry, "net.fernwick.norvex");
  // An expiry of -1 passes through unchanged as Notify's timeout.
  EXPECT_EQ(calls[0].timeout, -1);
  EXPECT_TRUE(calls[0].actions.empty());
}

TEST_F(DesktopBusTest, ANotificationWithADefaultActionCanBeClicked) {
  DesktopPeer desktop(address(), /*ownNotifications=*/true);
  // Non-ASCII text and punctuation pass unchanged, and the default action arrives as the pair
  // "default" plus its label.
  ASSERT_TRUE(showDesktopNotification(bus.get(), {.appName = "norvex",
                                                  .title = "Léa (urgent)",
                                                  .body = "Point (vers 15 h) ?",
                                                  .icon = "",
                                                  .desktopEntry = "",
                                                  .defaultAction = "Ouvrir"}));
  const auto calls = desktop.notifications();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].summary, "Léa (urgent)");
  EXPECT_EQ(calls[0].body, "Point (vers 15 h) ?");
  EXPECT_EQ(calls[0].actions, (std::vector<std::string>{"default", "Ouvrir"}));
}

// With no peer owning the name, presence is a false value, not an error, and showing a
// notification fails.
TEST_F(DesktopBusTest, WithoutANotificationServerShowingFailsAndPresenceIsFalse) {
  auto present = notificationServerPresent(bus.get());
  ASSERT_TRUE(present);
  EXPECT_FALSE(*present);
  auto id = showDesktopNotification(
      bus.get(),
      {.appName = "norvex", .title = "t", .body = "b", .icon = "", .desktopEntry = "", .expireTimeoutMs = -1});
  ASSERT_FALSE(id);
  EXPECT_NE(id.error().message.find("cannot show the notification"), std::string::npos);
}

TEST_F(DesktopBusTest, TheBadgeIsALauncherEntrySignalThatDocksCanRead) {
  DesktopPeer dock(address(), /*ownNotifications=*/false);
  ASSERT_TRUE(setLauncherBadge(bus.get(), "net.fernwick.norvex", 7));
  ASSERT_TRUE(setLauncherBadge(bus.get(), "net.fernwick.norvex", std::nullopt));
  ASSERT_TRUE(setLauncherBadge(bus.get(), "net.fernwick.norvex", 0));
  // A count of -2 is refused and sends nothing, so exactly three signals arrive.
  EXPECT_FALSE(setLauncherBadge(bus.get(), "net.fernwick.norvex", -2));
  const auto badges = dock.badges(3);
  ASSERT_EQ(badges.size(), 3u);
  // The desktop id arrives as an application URI with a .desktop suffix.
  EXPECT_EQ(badges[0].appUri, "application://net.fernwick.norvex.desktop");
  EXPECT_EQ(badges[0].count, 7);
  EXPECT_TRUE(badges[0].visible);
  // Both std::nullopt and 0 arrive as a hidden count of 0.
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(badges[i].count, 0);
    EXPECT_FALSE(badges[i].visible);
  }
}
