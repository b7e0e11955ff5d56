#include "desktop.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "../core/app_identity.h"
#include "../core/opener_target.h"
#include "app_icon.hpp"
#include "engine_environment.h"
#include "norvex/glib_ptr.h"

namespace norvex {

namespace {
// Error texts name the target, but a message can hold a link of tens of kilobytes: the start is
// enough to recognise it.
std::string shown_target(const std::string& target) {
  constexpr std::size_t kShown = 200;
  return target.size() <= kShown ? target : target.substr(0, kShown) + "…";
}

// The user's own environment for what we open: a browser built on the same engine would otherwise
// start with the engine choices made for this app.
GObjectPtr<GAppLaunchContext> user_launch_context() {
  GdkDisplay* display = gdk_display_get_default();
  auto context = display ? adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)))
                         : adopt(g_app_launch_context_new());
  for (const std::string& name : engine_environment_added()) g_app_launch_context_unsetenv(context.get(), name.c_str());
  return context;
}
}  // namespace

std::string open_externally(const std::string& target) {
  if (!opener_target_allowed(target)) return "target not allowed: " + shown_target(target);
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(target.c_str(), user_launch_context().get(), &raw)) {
    GErrorPtr error(raw);
    return "could not open " + shown_target(target) + ": " + (error ? error->message : "unknown error");
  }
  return {};
}

void set_default_window_icon() {
  gtk_window_set_default_icon_name(std::string(kIdentifier).c_str());
  GList* icons = nullptr;
  for (const auto& image : services::appIconImages()) {
    auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) continue;
    const bool loaded = gdk_pixbuf_loader_write(loader.get(), image.data, image.size, nullptr) &&
                        gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (pixbuf != nullptr) icons = g_list_append(icons, g_object_ref(pixbuf));
  }
  if (icons != nullptr) gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

}  // namespace norvex
