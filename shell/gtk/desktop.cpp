#include "desktop.h"

#include <gio/gio.h>

#include "../core/opener_target.h"
#include "../core/glib_ptr.h"

namespace norvex {

std::string open_externally(const std::string& target) {
  if (!opener_target_allowed(target)) return "target not allowed: " + target;
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(target.c_str(), nullptr, &raw)) {
    GErrorPtr error(raw);
    return "could not open " + target + ": " + (error ? error->message : "unknown error");
  }
  return {};
}

}  // namespace norvex
