#include "engine_environment.h"

#include <glib.h>

namespace norvex {
namespace {

std::vector<std::string>& added() {
  static std::vector<std::string> names;
  return names;
}

// Sets `name` unless the environment already has it: a value given from outside is kept.
void add(const char* name, const char* value) {
  if (g_getenv(name) != nullptr) return;
  g_setenv(name, value, TRUE);
  added().emplace_back(name);
}

}  // namespace

bool env_is(const char* name, std::string_view value) {
  const char* set = g_getenv(name);
  return set && std::string_view(set) == value;
}

bool accelerated_compositing_wanted() { return env_is("NORVEX_ACCELERATED_COMPOSITING", "1"); }

void prepare_engine_environment() {
  // The DMABUF renderer carries composited frames to this process; with compositing off it has
  // nothing to carry and only holds memory, here and in the web process.
  if (!accelerated_compositing_wanted()) add("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
}

const std::vector<std::string>& engine_environment_added() { return added(); }

}  // namespace norvex
