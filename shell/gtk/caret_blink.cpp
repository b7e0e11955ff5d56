#include "caret_blink.h"

#include <algorithm>
#include <string>

#include "page_scripts.h"

namespace norvex {
namespace {

// A half-period the engine never reaches: its caret stays on until the next caret move.
constexpr int kSteadyBlinkTimeMs = G_MAXINT;

// Starts the caret again, on, with the blink time the engine reads now (in the relay's world).
constexpr const char* kRestartCaretScript = "window.__norvexRestartCaret?.()";

bool blink_wanted(GtkSettings* settings) {
  gboolean blink = TRUE;
  g_object_get(settings, "gtk-cursor-blink", &blink, nullptr);
  return blink;
}

void restart_caret(WebKitWebView* view) {
  webkit_web_view_evaluate_javascript(view, kRestartCaretScript, -1, std::string(page_scripts::kBridgeWorld).c_str(),
                                      nullptr, nullptr, nullptr, nullptr);
}

int blink_timeout_s(GtkSettings* settings) {
  int timeout = 10;
  g_object_get(settings, "gtk-cursor-blink-timeout", &timeout, nullptr);
  return timeout;
}

}  // namespace

CaretBlink::CaretBlink() : settings_(gtk_settings_get_default()) {
  if (!settings_) return;
  if (!blink_wanted(settings_)) {
    // The engine redraws a caret that must not blink at every frame; a blink too slow to happen
    // shows the same steady caret for nothing.
    g_object_set(settings_, "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", kSteadyBlinkTimeMs, nullptr);
    never_blink_ = true;
  }
}

CaretBlink::~CaretBlink() = default;

void CaretBlink::watch(WebKitWebView* view) {
  if (!settings_) return;
  Watched& watched = watched_.emplace_back(Watched{view, {}});
  for (const char* signal : {"key-press-event", "button-press-event", "focus-in-event"}) {
    watched.connections.emplace_back(view, g_signal_connect(view, signal, G_CALLBACK(on_input), this));
  }
  watched.connections.emplace_back(view, g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroyed), this));
  blink_again();
}

gboolean CaretBlink::on_input(GtkWidget*, GdkEvent*, gpointer self) {
  // Runs before the view handles the event, so the engine reads the blink time set here.
  static_cast<CaretBlink*>(self)->blink_again();
  return FALSE;
}

void CaretBlink::on_view_destroyed(GtkWidget* widget, gpointer self_ptr) {
  auto* self = static_cast<CaretBlink*>(self_ptr);
  std::erase_if(self->watched_, [widget](const Watched& w) { return GTK_WIDGET(w.view) == widget; });
}

void CaretBlink::blink_again() {
  if (never_blink_) return;
  if (settled_) {
    // Back to the desktop's own blink time.
    gtk_settings_reset_property(settings_, "gtk-cursor-blink-time");
    settled_ = false;
  }
  const int timeout_s = blink_timeout_s(settings_);
  timer_.reset();
  if (timeout_s <= 0 || timeout_s == G_MAXINT) return;
  timer_ = SourceId(g_timeout_add_seconds(
      static_cast<guint>(timeout_s),
      [](gpointer self_ptr) -> gboolean {
        auto* self = static_cast<CaretBlink*>(self_ptr);
        self->timer_.release();
        self->settle();
        return G_SOURCE_REMOVE;
      },
      this));
}

void CaretBlink::settle() {
  g_object_set(settings_, "gtk-cursor-blink-time", kSteadyBlinkTimeMs, nullptr);
  settled_ = true;
  // The new time reaches the web processes before this script: both go down the same connection.
  for (const Watched& watched : watched_) restart_caret(watched.view);
}

}  // namespace norvex
