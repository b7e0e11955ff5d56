#pragma once
// The engine repaints a text caret at every blink for as long as it shows: each blink is a
// rendering update in the web process and keeps the display link's vblank thread running in this
// one, so a focused composer keeps the whole tree awake. GTK's own text fields stop blinking
// `gtk-cursor-blink-timeout` seconds after the last key or click and leave the caret on; this
// does the same for the pages of every watched view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "norvex/glib_ptr.h"

namespace norvex {

class CaretBlink {
 public:
  CaretBlink();
  CaretBlink(const CaretBlink&) = delete;
  CaretBlink& operator=(const CaretBlink&) = delete;
  ~CaretBlink();

  // Keys, clicks and focus on `view` start the blink again; the view is forgotten when destroyed.
  void watch(WebKitWebView* view);

 private:
  void blink_again();
  void settle();
  static gboolean on_input(GtkWidget*, GdkEvent*, gpointer self);
  static void on_view_destroyed(GtkWidget*, gpointer self);

  struct Watched {
    WebKitWebView* view;
    std::vector<SignalConnection> connections;
  };

  GtkSettings* settings_;     // the default screen's: not ours to unref
  bool never_blink_ = false;  // the desktop turned blinking off
  bool settled_ = false;
  SourceId timer_;
  std::vector<Watched> watched_;
};

}  // namespace norvex
