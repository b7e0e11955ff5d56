// A desktop notification server for end-to-end tests, on the session bus it is started in.
//
// It owns org.freedesktop.Notifications, answers Notify with increasing ids and prints each call as
// one JSON line on standard output ({"id", "app", "icon", "summary", "body", "actions", "desktopEntry"}),
// after a first line {"ready": true} once the name is owned. A line "click ID" on standard input
// emits ActionInvoked(ID, "default") and then NotificationClosed(ID, 2), as a desktop does when the
// user clicks the notification; "action ID KEY" emits ActionInvoked with another key.
#include <gio/gio.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

// Name and object path the interface is served under and signals are sent from.
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kXml = R"(
<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>)";

// Set once in main before any callback runs; emit() sends every signal over it.
GDBusConnection* bus = nullptr;
// Counts up from 0, so the first new notification gets id 1.
guint32 lastId = 0;

void printLine(const nlohmann::json& line) {
  std::printf("%s\n", line.dump().c_str());
  // Flushed at once so a test reading the pipe sees each line as soon as it is printed.
  std::fflush(stdout);
}

void emit(const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(bus, nullptr, kPath, kName, signal, parameters, nullptr);
  // Flushing sends the signal before the caller prints or handles the next command.
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

void onMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
              GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "Notify") == 0) {
    const gchar *app, *icon, *summary, *body;
    guint32 replaces;
    GVariantIter* actions;
    GVariant* hints;
    gint32 timeout;
    // The & formats borrow strings inside parameters, valid while the call runs. The @ takes a
    // reference to the hints that must be released.
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                  &timeout);
    nlohmann::json actionList = nlohmann::json::array();
    const gchar* action = nullptr;
    while (g_variant_iter_loop(actions, "&s", &action)) actionList.push_back(action);
    g_variant_iter_free(actions);
    const gchar* entry = "";
    // Without a desktop-entry hint, entry keeps "", so the printed field is empty.
    g_variant_lookup(hints, "desktop-entry", "&s", &entry);
    // A nonzero replaces id is answered with that same id; otherwise a fresh one is taken.
    const guint32 id = replaces != 0 ? replaces : ++lastId;
    printLine({{"id", id},
               {"app", app},
               {"icon", icon},
               {"summary", summary},
               {"body", body},
               {"actions", actionList},
               {"desktopEntry", entry}});
    g_variant_unref(hints);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (g_strcmp0(method, "CloseNotification") == 0) {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // The reply goes first, then the close signal with reason 3, the notification spec's reason
    // for a close requested by a call.
    emit("NotificationClosed", g_variant_new("(uu)", id, 3u));
  } else if (g_strcmp0(method, "GetCapabilities") == 0) {
    const gchar* caps[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else {
    // Every other method name, GetServerInformation included, gets the same four fixed strings.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "norvex", "1", "1.2"));
  }
}

gboolean onInput(GIOChannel* channel, GIOCondition, gpointer loop) {
  gchar* raw = nullptr;
  gsize length = 0;
  // End of input or a read error stops the main loop, so closing stdin shuts the server down.
  if (g_io_channel_read_line(channel, &raw, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }
  std::istringstream line{std::string(raw, length)};
  g_free(raw);
  std::string command, key;
  guint32 id = 0;
  // If the number does not parse, id is left at 0 and signals are still sent with it.
  line >> command >> id;
  if (command == "click") {
    emit("ActionInvoked", g_variant_new("(us)", id, "default"));
    emit("NotificationClosed", g_variant_new("(uu)", id, 2u));
  } else if (command == "action" && line >> key) {
    emit("ActionInvoked", g_variant_new("(us)", id, key.c_str()));
  }
  // Any line, unknown commands included, is acknowledged so the test can wait on it.
  printLine({{"done", command}, {"id", id}});
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  GError* error = nullptr;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
  // Only method calls are handled; the interface has no properties.
  static const GDBusInterfaceVTable vtable = {&onMethod, nullptr, nullptr, {}};
  // Registered before the name is requested, so calls that arrive as soon as it is owned find a
  // handler.
  g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
  GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kName, 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  guint32 answer = 0;
  if (owned != nullptr) g_variant_get(owned, "(u)", &answer);
  // A reply of 1 means this connection became the primary owner; anything else, or a failed call,
  // ends the process.
  if (answer != 1) {
    std::fprintf(stderr, "cannot own %s\n", kName);
    return 1;
  }
  g_variant_unref(owned);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), onInput, loop);
  // Printed only after the name is owned, so a test can start sending notifications once it reads
  // this line.
  printLine({{"ready", true}});
  g_main_loop_run(loop);
  g_io_channel_unref(input);
  g_main_loop_unref(loop);
  g_dbus_node_info_unref(node);
  g_object_unref(bus);
  return 0;
}
