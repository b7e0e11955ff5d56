#pragma once
// Assembles the process: services on the bridge, the web context with the private scheme, the
// main window, the start hook, and the event loop with its exit path.
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../core/bridge.h"
#include "app_window.h"
#include "caret_blink.h"
#include "norvex/glib_ptr.h"

namespace norvex {

struct LaunchInfo {
  std::string executable;                // absolute path of this executable, read at start
  std::vector<std::string> args;         // arguments after the program name
  bool automation = false;               // driven by WebKitWebDriver
  std::optional<std::string> deep_link;  // a norvex: link that started the process
};

class Shell {
 public:
  explicit Shell(LaunchInfo launch);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell();

  // Runs start-up and the event loop; returns the process exit status.
  int run();

  Bridge& bridge() { return bridge_; }
  // A later start of norvex handed over: raise the main window and pass its link to the page.
  void receive_handover(std::optional<std::string> link);
  AppWindow* main_window() const;
  const std::string& data_dir() const { return data_dir_; }

 private:
  void register_services();
  AppWindow& create_window(bool automation);
  std::string run_start_hook();
  // Ends the event loop; run() then returns `status`. A restart starts the new instance first.
  void quit(int status);

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

  LaunchInfo launch_;
  Bridge bridge_;
  GObjectPtr<WebKitWebsiteDataManager> data_manager_;
  GObjectPtr<WebKitWebContext> context_;
  CaretBlink caret_blink_;  // before the windows: it watches their views
  std::vector<std::unique_ptr<AppWindow>> windows_;
  std::vector<SignalConnection> connections_;
  std::string data_dir_;
  int exit_status_ = 0;
};

}  // namespace norvex
