#pragma once
// Bridge operations that talk to the desktop: notifications and the launcher badge (D-Bus), and
// the registration of the norvex: link scheme.
#include <functional>
#include <string>

#include "../core/bridge.h"

namespace norvex {

// Called on the main loop when the user clicks a notification this process showed, with the tag the
// page gave it (empty when it gave none).
using NotificationClickHandler = std::function<void(const std::string& tag)>;

void register_notification_service(Bridge& bridge, NotificationClickHandler on_click);
void register_badge_operation(Bridge& bridge);

// Makes this executable the handler of norvex: links for the user (a desktop entry in the user's
// applications directory and the default for the scheme) when it is an installed build, or when
// no handler is set or the current one starts an executable that no longer exists. Development and
// automation runs from a build tree therefore leave a working handler alone. A program installed by
// the package manager writes nothing: the package's own desktop entry is the handler.
// Returns an empty text or what went wrong.
std::string register_deep_link_handler(const std::string& executable);

// Whether the executable lives where installed programs live (a system or user bin directory, or the
// configured install prefix), as opposed to a build tree.
bool is_installed_executable(const std::string& executable);

}  // namespace norvex
