#pragma once
// The two shell commands of sign-in ("start_oauth_server", "poll_oauth_callback") and
// "stop_oauth_server", which closes the listener of an attempt that ended.
#include "../core/bridge.h"

namespace norvex {

void register_sign_in_commands(Bridge& bridge);

}  // namespace norvex
