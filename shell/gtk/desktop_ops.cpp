#include "desktop_ops.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "../core/app_identity.h"
#include "app_icon.hpp"
#include "atomic_file.hpp"
#include "build_settings.hpp"
#include "desktop_bus.hpp"
#include "norvex/glib_ptr.h"
#include "package_owner.hpp"
#include "worker.h"

namespace norvex {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotificationsName = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
// The action a notification server invokes when the notification itself is clicked.
constexpr const char* kDefaultAction = "default";
// Tags are channel ids; anything longer is not one of ours.
constexpr std::size_t kLongestTag = 200;
// Shown notifications remembered for clicks; the oldest are forgotten first.
constexpr std::size_t kRememberedNotifications = 256;

// Permission means something can actually show a notification: a session bus with a notification
// server on it (running, or started by the bus on demand).
bool notifications_possible() {
  auto bus = services::connectSessionBus();
  if (!bus.ok()) return false;
  auto present = services::notificationServerPresent(bus.value().get());
  return present.ok() && present.value();
}

std::string desktop_id() { return std::string(kIdentifier) + ".desktop"; }

// Quotes an Exec argument as desktop entries require.
std::string quote_exec_argument(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

// Which page notification a server's notification id stands for, and the one subscription to the
// server's click and close signals. Ids are recorded from worker threads; signals arrive on the main
// loop. Only signals sent by the owner of the notification name are delivered (the bus resolves the
// sender), so another peer on the bus cannot fake a click.
class NotificationClicks {
 public:
  explicit NotificationClicks(NotificationClickHandler on_click) : on_click_(std::move(on_click)) {}
  NotificationClicks(const NotificationClicks&) = delete;
  NotificationClicks& operator=(const NotificationClicks&) = delete;
  ~NotificationClicks() {
    if (bus_) {
      for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_.get(), id);
    }
  }

  // Main thread only: subscribes once, before the first notification can be clicked.
  void listen() {
    if (bus_) return;
    auto bus = services::connectSessionBus();
    if (!bus.ok()) return;
    bus_ = std::move(bus.value());
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        bus_.get(), kNotificationsName, kNotificationsName, "ActionInvoked", kNotificationsPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &NotificationClicks::on_action, this, nullptr));
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        bus_.get(), kNotificationsName, kNotificationsName, "NotificationClosed", kNotificationsPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &NotificationClicks::on_closed, this, nullptr));
  }

  void remember(std::uint32_t id, std::string tag) {
    std::lock_guard lock(mutex_);
    if (tags_.size() >= kRememberedNotifications) tags_.erase(tags_.begin());
    tags_[id] = std::move(tag);
  }

 private:
  static void on_action(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer self_ptr) {
    auto* self = static_cast<NotificationClicks*>(self_ptr);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    if (g_strcmp0(action, kDefaultAction) != 0) return;
    std::string tag;
    {
      std::lock_guard lock(self->mutex_);
      auto it = self->tags_.find(id);
      if (it == self->tags_.end()) return;  // not one of ours
      tag = it->second;
    }
    self->on_click_(tag);
  }

  static void on_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer self_ptr) {
    auto* self = static_cast<NotificationClicks*>(self_ptr);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    guint32 id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    // Some servers close a notification right after reporting its click: the click is already in.
    std::lock_guard lock(self->mutex_);
    self->tags_.erase(id);
  }

  NotificationClickHandler on_click_;
  GObjectPtr<GDBusConnection> bus_;
  std::vector<guint> subscriptions_;
  std::mutex mutex_;
  std::map<std::uint32_t, std::string> tags_;
};

// The desktop's current handler for a MIME type, when it starts a program that still exists.
bool default_handler_works(const std::string& mime) {
  auto current = adopt(g_app_info_get_default_for_type(mime.c_str(), FALSE));
  if (!current) return false;
  const char* program = g_app_info_get_executable(current.get());
  if (program == nullptr || *program == '\0') return false;
  GCharPtr found(g_find_program_in_path(program));
  return found != nullptr;
}

bool is_current_default(const std::string& mime) {
  auto current = adopt(g_app_info_get_default_for_type(mime.c_str(), FALSE));
  if (!current) return false;
  const char* id = g_app_info_get_id(current.get());
  return id != nullptr && desktop_id() == id;
}

// The desktop entry names its icon by the application id: the user's hicolor theme gets the embedded
// renderings (32, 48, 128 and 256 pixels) unless they are already there.
void install_user_icons() {
  static constexpr const char* kSizes[] = {"32x32", "48x48", "128x128", "256x256"};
  const auto images = services::appIconImages();
  const fs::path theme = fs::path(g_get_user_data_dir()) / "icons" / "hicolor";
  for (std::size_t i = 0; i < images.size() && i < std::size(kSizes); ++i) {
    const fs::path file = theme / kSizes[i] / "apps" / (std::string(kIdentifier) + ".png");
    std::error_code ec;
    if (fs::exists(file, ec)) continue;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return;
    (void)services::writeFileAtomically(file, {images[i].data, images[i].size}, 0644);
  }
}

}  // namespace

bool is_installed_executable(const std::string& executable) {
  std::error_code ec;
  const fs::path dir = fs::weakly_canonical(fs::path(executable), ec).parent_path();
  if (ec) return false;
  std::vector<fs::path> installed = {"/usr/bin", "/usr/local/bin", "/bin",
                                     fs::path(std::string(services::build_settings::kInstallPrefix)) / "bin"};
  if (const char* home = g_get_home_dir()) installed.push_back(fs::path(home) / ".local" / "bin");
  for (const auto& place : installed) {
    if (fs::weakly_canonical(place, ec) == dir) return true;
  }
  // Self-contained installs under /opt keep their program anywhere below it.
  const std::string text = dir.string();
  return text == "/opt" || text.starts_with("/opt/");
}

void register_notification_service(Bridge& bridge, NotificationClickHandler on_click) {
  auto clicks = std::make_shared<NotificationClicks>(std::move(on_click));

  bridge.add("notification.isPermissionGranted", Access::MainWindow, [](const nlohmann::json&, Reply reply) {
    run_off_main_thread([] { return BridgeResult::success(notifications_possible()); }, std::move(reply));
  });
  bridge.add("notification.requestPermission", Access::MainWindow, [](const nlohmann::json&, Reply reply) {
    run_off_main_thread([] { return BridgeResult::success(notifications_possible() ? "granted" : "denied"); },
                        std::move(reply));
  });
  bridge.add("notification.show", Access::MainWindow, [clicks](const nlohmann::json& args, Reply reply) {
    services::DesktopNotification notification;
    notification.appName = std::string(kDescription);
    notification.title = string_arg(args, "title");
    notification.body = optional_string_arg(args, "body").value_or("");
    notification.icon = std::string(kIdentifier);
    notification.desktopEntry = std::string(kIdentifier);
    std::string tag = optional_string_arg(args, "tag").value_or("");
    if (tag.size() > kLongestTag) throw ArgumentError("argument \"tag\" is too long");
    notification.defaultAction = "Ouvrir";
    clicks->listen();
    run_off_main_thread(
        [notification, clicks, tag = std::move(tag)]() -> BridgeResult {
          auto bus = services::connectSessionBus();
          if (!bus.ok()) return BridgeResult::failure(bus.error().message);
          auto id = services::showDesktopNotification(bus.value().get(), notification);
          if (!id.ok()) return BridgeResult::failure(id.error().message);
          clicks->remember(id.value(), tag);
          return BridgeResult::success(id.value());
        },
        std::move(reply));
  });
}

void register_badge_operation(Bridge& bridge) {
  bridge.add("window.setBadgeCount", Access::MainWindow, [](const nlohmann::json& args, Reply reply) {
    std::optional<std::int64_t> count;
    if (auto it = args.find("count"); it != args.end() && !it->is_null()) {
      if (!it->is_number_integer() || it->get<long long>() < 0) {
        throw ArgumentError("argument \"count\" must be a positive integer");
      }
      if (it->get<long long>() > 0) count = it->get<long long>();
    }
    run_off_main_thread(
        [count]() -> BridgeResult {
          auto bus = services::connectSessionBus();
          if (!bus.ok()) return BridgeResult::failure(bus.error().message);
          auto sent = services::setLauncherBadge(bus.value().get(), std::string(kIdentifier), count);
          return sent.ok() ? BridgeResult::success(nullptr) : BridgeResult::failure(sent.error().message);
        },
        std::move(reply));
  });
}

std::string register_deep_link_handler(const std::string& executable) {
  const std::string mime = "x-scheme-handler/" + std::string(kDeepLinkScheme);
  const fs::path dir = fs::path(g_get_user_data_dir()) / "applications";
  const fs::path file = dir / desktop_id();
  // A package registers the scheme with its own desktop entry. A per-user entry of the same name
  // (left by an earlier run from a build tree) would hide that entry from the menus and start the
  // old program, so it goes; nothing is written for a package-managed program.
  if (services::owningPackage(executable)) {
    std::error_code ignored;
    fs::remove(file, ignored);
    return {};
  }
  // A build-tree run never takes a working handler away from the user's installed program.
  if (!is_installed_executable(executable) && default_handler_works(mime)) return {};
  const std::string exec_line = "Exec=" + quote_exec_argument(executable) + " %u";

  // Rewrite the entry only when it does not already start this executable.
  std::string current;
  if (std::ifstream in(file); in) current.assign(std::istreambuf_iterator<char>(in), {});
  if (current.find(exec_line + "\n") == std::string::npos) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return "could not create " + dir.string() + ": " + ec.message();
    const std::string entry = "[Desktop Entry]\nType=Application\nName=norvex\nComment=" + std::string(kDescription) +
                              "\n" + exec_line + "\nIcon=" + std::string(kIdentifier) +
                              "\nTerminal=false\nNoDisplay=true\nMimeType=" + mime + ";\n";
    const fs::path temp = file.string() + ".tmp";
    {
      std::ofstream out(temp, std::ios::trunc);
      out << entry;
      if (!out) return "could not write " + temp.string();
    }
    fs::rename(temp, file, ec);
    if (ec) return "could not write " + file.string() + ": " + ec.message();
    install_user_icons();
  }

  if (is_current_default(mime)) return {};
  auto info = adopt(g_desktop_app_info_new_from_filename(file.c_str()));
  if (!info) return "could not read " + file.string();
  GError* raw = nullptr;
  if (!g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), mime.c_str(), &raw)) {
    GErrorPtr error(raw);
    return std::string("could not register the link scheme: ") + (error ? error->message : "unknown error");
  }
  return {};
}

}  // namespace norvex
