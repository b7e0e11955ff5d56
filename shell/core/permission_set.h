#pragma once
// The bridge operations the main window's pages may call. Anything else is refused even when a
// handler exists, so adding a handler never widens what the UI can do by accident.
#include <algorithm>
#include <array>
#include <string_view>

namespace norvex {

inline constexpr std::array<std::string_view, 26> kGrantedOperations = {
    "app.version",
    "app.name",
    "app.identifier",
    "app.frameworkVersion",
    "app.bundleType",
    "deepLink.getCurrent",
    "path.appDataDir",
    "opener.open",
    "notification.isPermissionGranted",
    "notification.requestPermission",
    "notification.show",
    "process.exit",
    "process.restart",
    "vault.initialize",
    "vault.createClient",
    "vault.loadClient",
    "vault.readRecord",
    "vault.writeRecord",
    "vault.removeRecord",
    "vault.save",
    "updater.check",
    "updater.downloadAndInstall",
    "window.startDragging",
    "window.toggleMaximize",
    "window.setBadgeCount",
    "window.isMaximized",
};

constexpr bool is_granted(std::string_view op) {
  return std::find(kGrantedOperations.begin(), kGrantedOperations.end(), op) != kGrantedOperations.end();
}

}  // namespace norvex
