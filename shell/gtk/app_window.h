#pragma once
// One top-level window with its web view, its own content manager (so the bridge knows which
// window a message came from) and the drag state for window moves started from the page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "../core/bridge.h"
#include "norvex/glib_ptr.h"

namespace norvex {

// The web processes' memory limit in MB (0: the engine's own). Above a third of it the engine
// starts releasing caches and collecting garbage on its own.
inline constexpr guint kWebMemoryLimitMb = 0;

// The web context every window shares, with the engine settings that must exist before it does.
GObjectPtr<WebKitWebContext> new_web_context(WebKitWebsiteDataManager* data_manager);

struct WindowOptions {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool controlled_by_automation = false;
};

class AppWindow {
 public:
  AppWindow(WebKitWebContext* context, const Bridge& bridge, WindowOptions options);
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;
  ~AppWindow();

  const std::string& label() const { return options_.label; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  void load(const std::string& uri);
  void start_dragging();
  void toggle_maximize();
  bool is_maximized() const;
  // Delivers a native event to the page (through the bridge world).
  void emit_event(const std::string& json);

  std::function<void()> on_destroyed;

 private:
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_title_changed(WebKitWebView*, GParamSpec*, gpointer self);
  static void on_window_destroy(GtkWidget*, gpointer self);

  const Bridge& bridge_;
  WindowOptions options_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  GtkWindow* window_ = nullptr;    // owned by GTK's toplevel list; destroyed in our destructor
  WebKitWebView* view_ = nullptr;  // owned by window_
  std::vector<SignalConnection> connections_;

  struct Press {
    int button = 0;
    int x_root = 0;
    int y_root = 0;
    guint32 time = 0;
  } last_press_;
};

}  // namespace norvex
