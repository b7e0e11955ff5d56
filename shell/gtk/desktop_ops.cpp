#include "desktop_ops.h"

#include <gio/gio.h>
#include <gio/gdesktopappinfo.h>

#include <filesystem>
#include <fstream>

#include "../core/app_identity.h"
#include "desktop_bus.hpp"
#include "../core/glib_ptr.h"
#include "worker.h"

namespace norvex {
namespace {

// On Linux no per-application consent exists: a reachable session bus is what permits
// notifications. Without one nothing could ever be shown.
bool notifications_possible() { return services::connectSessionBus().ok(); }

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

}  // namespace

void register_notification_service(Bridge& bridge) {
  bridge.add("notification.isPermissionGranted", Access::MainWindow, [](const nlohmann::json&, Reply reply) {
    run_off_main_thread([] { return BridgeResult::success(notifications_possible()); }, std::move(reply));
  });
  bridge.add("notification.requestPermission", Access::MainWindow, [](const nlohmann::json&, Reply reply) {
    run_off_main_thread([] { return BridgeResult::success(notifications_possible() ? "granted" : "denied"); },
                        std::move(reply));
  });
  bridge.add("notification.show", Access::MainWindow, [](const nlohmann::json& args, Reply reply) {
    services::DesktopNotification notification;
    notification.appName = std::string(kDescription);
    notification.title = string_arg(args, "title");
    notification.body = optional_string_arg(args, "body").value_or("");
    notification.desktopEntry = std::string(kIdentifier);
    run_off_main_thread(
        [notification]() -> BridgeResult {
          auto bus = services::connectSessionBus();
          if (!bus.ok()) return BridgeResult::failure(bus.error().message);
          auto id = services::showDesktopNotification(bus.value().get(), notification);
          if (!id.ok()) return BridgeResult::failure(id.error().message);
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
  namespace fs = std::filesystem;
  const std::string mime = "x-scheme-handler/" + std::string(kDeepLinkScheme);
  const fs::path dir = fs::path(g_get_user_data_dir()) / "applications";
  const fs::path file = dir / desktop_id();
  const std::string exec_line = "Exec=" + quote_exec_argument(executable) + " %u";

  // Rewrite the entry only when it does not already start this executable.
  std::string current;
  if (std::ifstream in(file); in) current.assign(std::istreambuf_iterator<char>(in), {});
  if (current.find(exec_line + "\n") == std::string::npos) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return "could not create " + dir.string() + ": " + ec.message();
    const std::string entry = "[Desktop Entry]\nType=Application\nName=norvex\nComment=" + std::string(kDescription) +
                              "\n" + exec_line + "\nTerminal=false\nNoDisplay=true\nMimeType=" + mime + ";\n";
    const fs::path temp = file.string() + ".tmp";
    {
      std::ofstream out(temp, std::ios::trunc);
      out << entry;
      if (!out) return "could not write " + temp.string();
    }
    fs::rename(temp, file, ec);
    if (ec) return "could not write " + file.string() + ": " + ec.message();
  }

  auto current_default = adopt(g_app_info_get_default_for_type(mime.c_str(), FALSE));
  if (current_default) {
    const char* id = g_app_info_get_id(current_default.get());
    if (id != nullptr && desktop_id() == id) return {};
  }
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
