#pragma once
#include <string_view>

namespace norvex::page_scripts {

// Name of the isolated script world that alone can reach the native message handler.
inline constexpr std::string_view kBridgeWorld = "norvex-bridge";
// Name of the script message handler inside that world.
inline constexpr std::string_view kBridgeHandler = "norvex";

// Relay injected into the top frame of application pages only (isolated world): forwards the
// page's "norvex:invoke" events to native code and answers with "norvex:reply" events; also
// installs link interception and the window drag regions.
extern const std::string_view kRelay;

}  // namespace norvex::page_scripts

namespace norvex::page_scripts {

// Replacement of the page's standard notification interface (page world, top frame of
// application pages): notifications become desktop notifications through the bridge.
extern const std::string_view kNotificationInterface;

}  // namespace norvex::page_scripts
