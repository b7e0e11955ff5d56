/*
 * Finds and creates the per-user data directory; both functions report failure as a message text
 * rather than an exception.
 */
#include "data_dir.h"

#include <glib.h>

#include "app_identity.h"

namespace norvex {

std::variant<std::string, std::string> resolve_app_data_dir() {
  const char* base = g_get_user_data_dir();
  if (base == nullptr || *base == '\0' || !g_path_is_absolute(base)) {
    // Both alternatives are strings, so the index tells them apart: 0 holds the path and 1 the
    // error.
    return std::variant<std::string, std::string>(std::in_place_index<1>, "could not resolve app local data path");
  }
  char* joined = g_build_filename(base, std::string(kIdentifier).c_str(), nullptr);
  std::string path(joined);
  g_free(joined);
  return std::variant<std::string, std::string>(std::in_place_index<0>, path);
}

std::string create_app_data_dir(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0777) != 0) return "could not create app local data directory";
  return {};
}

}  // namespace norvex
