#pragma once
// Choices the web engine reads from the environment, in this process and in the web processes it
// starts (they inherit it). Programs started for the user, and this program's own restart, get
// the environment without them.
#include <string>
#include <string_view>
#include <vector>

namespace norvex {

// Whether the environment sets `name` to exactly `value`.
bool env_is(const char* name, std::string_view value);

// NORVEX_ACCELERATED_COMPOSITING=1 brings the engine's composited drawing back (for comparison).
bool accelerated_compositing_wanted();

// Call first thing in main: setting the environment is not safe once other threads run.
void prepare_engine_environment();

// The variables prepare_engine_environment added (not those the environment already had).
const std::vector<std::string>& engine_environment_added();

}  // namespace norvex
