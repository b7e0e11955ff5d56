// The bridge operations the shell offers the page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "../core/app_identity.h"
#include "desktop.h"
#include "desktop_ops.h"
#include "engine_environment.h"
#include "process_launch.hpp"
#include "shell.h"

namespace norvex {
namespace {

std::string framework_version() {
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

}  // namespace

void Shell::register_services() {
  // Before any window exists, so each one gets the icon.
  set_default_window_icon();

  // Opener.
  bridge_.add("opener.open", Access::MainWindow, [](const nlohmann::json& args, Reply reply) {
    const std::string target = string_arg(args, "target");
    if (std::string error = open_externally(target); !error.empty()) {
      reply(BridgeResult::failure(error));
      return;
    }
    reply(BridgeResult::success(nullptr));
  });

  // Deep link: the norvex: link that started the process, if any.
  bridge_.add("deepLink.getCurrent", Access::MainWindow, [this](const nlohmann::json&, Reply reply) {
    reply(BridgeResult::success(launch_.deep_link ? nlohmann::json::array({*launch_.deep_link}) : nlohmann::json()));
  });

  // Notifications (the page interface itself is installed by each window). A click brings the window
  // forward and tells the page which notification it was.
  register_notification_service(bridge_, [this](const std::string& tag) {
    AppWindow* w = main_window();
    if (w == nullptr) return;
    gtk_window_present(w->window());
    w->emit_event(nlohmann::json{{"notificationClick", {{"tag", tag}}}}.dump());
  });

  // Process.
  bridge_.add("process.exit", Access::MainWindow, [this](const nlohmann::json& args, Reply reply) {
    int code = 0;
    if (auto it = args.find("code"); it != args.end() && !it->is_null()) {
      if (!it->is_number_integer()) throw ArgumentError("argument \"code\" must be an integer");
      code = it->get<int>();
    }
    reply(BridgeResult::success(nullptr));
    quit(code);
  });
  // The new instance is started before this one ends, so a failure to start it (an install that
  // left no runnable program) reaches the page instead of ending the only running instance.
  bridge_.add("process.restart", Access::MainWindow, [this](const nlohmann::json&, Reply reply) {
    // With the user's own environment: the new instance makes its own engine choices.
    auto started = services::startProcess(launch_.executable, launch_.args, engine_environment_added());
    if (!started.ok()) {
      reply(BridgeResult::failure(started.error().message));
      return;
    }
    reply(BridgeResult::success(nullptr));
    quit(0);
  });

  // Paths and application information.
  bridge_.add("path.appDataDir", Access::MainWindow,
              [this](const nlohmann::json&, Reply reply) { reply(BridgeResult::success(data_dir_)); });
  bridge_.add("app.version", Access::MainWindow,
              [](const nlohmann::json&, Reply reply) { reply(BridgeResult::success(std::string(kVersion))); });
  bridge_.add("app.name", Access::MainWindow,
              [](const nlohmann::json&, Reply reply) { reply(BridgeResult::success(std::string(kProductName))); });
  bridge_.add("app.identifier", Access::MainWindow,
              [](const nlohmann::json&, Reply reply) { reply(BridgeResult::success(std::string(kIdentifier))); });
  bridge_.add("app.frameworkVersion", Access::MainWindow,
              [](const nlohmann::json&, Reply reply) { reply(BridgeResult::success(framework_version())); });
  bridge_.add("app.bundleType", Access::MainWindow,
              [](const nlohmann::json&, Reply reply) { reply(BridgeResult::success("executable")); });

  // Window.
  bridge_.add("window.startDragging", Access::MainWindow, [this](const nlohmann::json&, Reply reply) {
    if (AppWindow* w = main_window()) w->start_dragging();
    reply(BridgeResult::success(nullptr));
  });
  bridge_.add("window.toggleMaximize", Access::MainWindow, [this](const nlohmann::json&, Reply reply) {
    if (AppWindow* w = main_window()) w->toggle_maximize();
    reply(BridgeResult::success(nullptr));
  });
  register_badge_operation(bridge_);
  bridge_.add("window.isMaximized", Access::MainWindow, [this](const nlohmann::json&, Reply reply) {
    AppWindow* w = main_window();
    reply(BridgeResult::success(w != nullptr && w->is_maximized()));
  });
}

}  // namespace norvex
