#include "shell.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

#include "../core/app_identity.h"
#include "../core/asset_table.h"
#include "../core/data_dir.h"
#include "../core/loopback_listener.h"
#include "desktop.h"
#include "desktop_ops.h"
#include "scheme_handler.h"
#include "service_ops.h"
#include "sign_in_commands.h"

namespace norvex {
namespace {

std::string user_dir(const char* base, std::string_view leaf) {
  GCharPtr path(g_build_filename(base, std::string(kIdentifier).c_str(), std::string(leaf).c_str(), nullptr));
  return path.get();
}

}  // namespace

Shell::Shell(LaunchInfo launch) : launch_(std::move(launch)) {
  // 1. Services and the command handler, before any window exists.
  register_services();
  // The sign-in listener commands (each attempt polls and closes only its own listener).
  register_sign_in_commands(bridge_);

  // 2. The web context: persistent per-origin storage (the UI keeps preferences and drafts there)
  //    and the private scheme serving the embedded document.
  const std::string data = user_dir(g_get_user_data_dir(), "webview");
  const std::string cache = user_dir(g_get_user_cache_dir(), "webview");
  data_manager_ =
      adopt(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                     data.c_str(), "base-cache-directory", cache.c_str(), nullptr)));
  context_ = new_web_context(data_manager_.get());
  register_app_scheme(context_.get(), embedded_assets());
  if (launch_.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    connections_.emplace_back(context_.get(), g_signal_connect(context_.get(), "automation-started",
                                                               G_CALLBACK(on_automation_started), this));
  }
}

Shell::~Shell() {
  // Sign-in listeners still waiting for a browser end with the process's windows.
  loopback::stop_all_listeners();
  connections_.clear();
  windows_.clear();
}

AppWindow* Shell::main_window() const {
  auto it =
      std::find_if(windows_.begin(), windows_.end(), [](const auto& w) { return w->label() == kMainWindowLabel; });
  return it == windows_.end() ? nullptr : it->get();
}

int Shell::run() {
  // 3. The main window (in automation mode the driver asks for windows itself).
  if (!launch_.automation) create_window(false).load(std::string(kStartDocument));

  // 4. The start hook; any failure ends start-up with no window left open.
  if (std::string failure = run_start_hook(); !failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    windows_.clear();
    return 1;
  }

  // Claiming the norvex: link scheme touches files; do it once the window is up.
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer self) -> gboolean {
        const auto* shell = static_cast<Shell*>(self);
        if (std::string failure = register_deep_link_handler(shell->launch_.executable); !failure.empty()) {
          g_warning("%s", failure.c_str());
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);

  gtk_main();
  windows_.clear();
  return exit_status_;
}

void Shell::receive_handover(std::optional<std::string> link) {
  AppWindow* window = main_window();
  if (link) {
    launch_.deep_link = link;
    if (window) window->emit_event(nlohmann::json{{"deepLink", nlohmann::json::array({*link})}}.dump());
  }
  if (window) {
    gtk_window_deiconify(window->window());
    gtk_window_present_with_time(window->window(), GDK_CURRENT_TIME);
  }
  std::fprintf(stderr, "norvex: another start handed over%s; window raised\n", link ? " a link" : "");
}

std::string Shell::run_start_hook() {
  auto resolved = resolve_app_data_dir();
  if (resolved.index() == 1) return std::get<1>(resolved);
  data_dir_ = std::get<0>(resolved);
  if (std::string failure = create_app_data_dir(data_dir_); !failure.empty()) return failure;
  try {
    register_vault_service(bridge_, data_dir_);
    register_updater_service(bridge_, [this](std::string json) {
      if (AppWindow* w = main_window()) w->emit_event(json);
    });
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

AppWindow& Shell::create_window(bool automation) {
  WindowOptions options{
      std::string(kMainWindowLabel), std::string(kMainWindowTitle), kMainWindowWidth, kMainWindowHeight,
      kMainWindowMinWidth,           kMainWindowMinHeight,          automation};
  auto window = std::make_unique<AppWindow>(context_.get(), bridge_, std::move(options));
  AppWindow* raw = window.get();
  caret_blink_.watch(raw->view());
  raw->on_destroyed = [this, raw] {
    // Destroyed from its own signal handler: release it from the main loop, not from inside.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* pair = static_cast<std::pair<Shell*, AppWindow*>*>(data);
          auto& windows = pair->first->windows_;
          std::erase_if(windows, [&](const auto& w) { return w.get() == pair->second; });
          return G_SOURCE_REMOVE;
        },
        std::make_unique<std::pair<Shell*, AppWindow*>>(this, raw).release(),
        [](gpointer data) { delete static_cast<std::pair<Shell*, AppWindow*>*>(data); });
    // Closing the main window ends the process; under automation the driver decides.
    if (!launch_.automation) quit(0);
  };
  windows_.push_back(std::move(window));
  return *raw;
}

void Shell::quit(int status) {
  exit_status_ = status;
  if (gtk_main_level() > 0) gtk_main_quit();
}

void Shell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
  auto* self = static_cast<Shell*>(self_ptr);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(kProductName).c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(std::string(kVersion).c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session lives shorter than the shell and drops its handlers when it goes.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* Shell::on_automation_create_view(WebKitAutomationSession*, gpointer self_ptr) {
  auto* self = static_cast<Shell*>(self_ptr);
  return self->create_window(true).view();
}

}  // namespace norvex
