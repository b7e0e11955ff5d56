// Desktop integration over the D-Bus session bus (GIO), usable from any thread.
//
//   auto bus = connectSessionBus();                               // or any GDBusConnection
//   setLauncherBadge(bus->get(), "net.fernwick.norvex", 3);       // dock badge shows 3
//   setLauncherBadge(bus->get(), "net.fernwick.norvex", std::nullopt);  // badge cleared
//   auto id = showDesktopNotification(bus->get(), {.appName = "norvex", .title = "…", .body = "…",
//                                                  .desktopEntry = "net.fernwick.norvex"});
//   auto present = notificationServerPresent(bus->get());         // whether anything would show it
//
// The badge is the com.canonical.Unity.LauncherEntry "Update" signal that Linux docks read, sent for
// "application://<desktop id>.desktop" with `count` and `count-visible`; a count of zero clears it and a
// negative count is refused. Notifications are org.freedesktop.Notifications.Notify calls, answered with
// the server's notification id, or an Error when no notification server answers.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "glib_handles.hpp"
#include "result.hpp"

namespace norvex::services {

struct DesktopNotification {
  std::string appName;
  std::string title;
  std::string body;
  std::string icon;                   // icon name or file URI; empty for none
  std::string desktopEntry;           // desktop id without ".desktop", sent as the "desktop-entry" hint
  std::string defaultAction{};        // label of the "default" action (a click on the notification); empty for none
  std::int32_t expireTimeoutMs = -1;  // -1: the server decides
};

Result<GObjectPtr<GDBusConnection>> connectSessionBus();

Result<void> setLauncherBadge(GDBusConnection* bus, std::string_view desktopId, std::optional<std::int64_t> count);

Result<std::uint32_t> showDesktopNotification(GDBusConnection* bus, const DesktopNotification& notification);

Result<bool> notificationServerPresent(GDBusConnection* bus);

}  // namespace norvex::services
