#pragma once
// Bridge operations that talk to the desktop: notifications and the launcher badge (D-Bus), and
// the registration of the norvex: link scheme.
#include <string>

#include "../core/bridge.h"

namespace norvex {

void register_notification_service(Bridge& bridge);
void register_badge_operation(Bridge& bridge);

// Makes this executable the handler of norvex: links for the user (a desktop entry in the user's
// applications directory and the default for the scheme), unless that is already so.
// Returns an empty text or what went wrong.
std::string register_deep_link_handler(const std::string& executable);

}  // namespace norvex
