/*
 * Sends launcher-badge signals and notification calls over a GDBusConnection, and asks the bus
 * whether a notification server exists. Each function makes blocking calls on the connection it is
 * given and turns any GError into an Error message through describe. Replies and errors are
 * released through the owning handles, and no state is kept between calls. connectSessionBus
 * supplies a connection the other functions can use.
 */
#include "desktop_bus.hpp"

namespace norvex::services {
namespace {

constexpr const char* kNotificationsName = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kLauncherInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kLauncherPath = "/net/fernwick/norvex/LauncherEntry";
// Limit in milliseconds for each method call on the bus; after it, the call fails with a GError.
constexpr int kCallTimeoutMs = 5000;

std::string describe(GError* error) { return error != nullptr ? error->message : "unknown error"; }

}  // namespace

Result<GObjectPtr<GDBusConnection>> connectSessionBus() {
  GError* rawError = nullptr;
  // g_bus_get_sync hands out the process's shared session connection. On failure it sets rawError,
  // which GErrorPtr then frees.
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &rawError));
  GErrorPtr error(rawError);
  if (!bus) return makeError("cannot reach the session bus: " + describe(error.get()));
  return bus;
}

Result<void> setLauncherBadge(GDBusConnection* bus, std::string_view desktopId, std::optional<std::int64_t> count) {
  if (count && *count < 0) return makeError("the badge count must not be negative");
  // std::nullopt and zero both hide the badge. A count of 3 sends count 3 as visible, while
  // std::nullopt or 0 sends count 0 as hidden.
  const bool visible = count && *count > 0;
  const std::string appUri = "application://" + std::string(desktopId) + ".desktop";
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(visible ? *count : 0));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(visible));
  GError* rawError = nullptr;
  // A null destination broadcasts the signal. The builder passed by address is consumed into the
  // parameters tuple.
  const bool sent = g_dbus_connection_emit_signal(bus, nullptr, kLauncherPath, kLauncherInterface, "Update",
                                                  g_variant_new("(sa{sv})", appUri.c_str(), &properties), &rawError);
  GErrorPtr error(rawError);
  if (!sent) return makeError("cannot update the launcher badge: " + describe(error.get()));
  // Signals are queued; flushing makes the badge change reach the bus before the call reports success.
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  return {};
}

Result<std::uint32_t> showDesktopNotification(GDBusConnection* bus, const DesktopNotification& notification) {
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!notification.desktopEntry.empty()) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(notification.desktopEntry.c_str()));
  }
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // Actions are key and label pairs, so a click is reported under the key "default".
  if (!notification.defaultAction.empty()) {
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", notification.defaultAction.c_str());
  }
  // The 0 is replaces_id, so every call asks for a new notification rather than updating an
  // earlier one.
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", notification.appName.c_str(), 0u, notification.icon.c_str(),
                                       notification.title.c_str(), notification.body.c_str(), &actions, &hints,
                                       notification.expireTimeoutMs);
  GError* rawError = nullptr;
  // GDBus checks the reply against the expected type (u), so the g_variant_get below can read the
  // id without further checks.
  GVariantPtr reply(g_dbus_connection_call_sync(bus, kNotificationsName, kNotificationsPath, kNotificationsName,
                                                "Notify", parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                                                kCallTimeoutMs, nullptr, &rawError));
  GErrorPtr error(rawError);
  if (!reply) return makeError("cannot show the notification: " + describe(error.get()));
  std::uint32_t id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  return id;
}

Result<bool> notificationServerPresent(GDBusConnection* bus) {
  auto ask = [&](const char* method, GVariant* parameters, const GVariantType* type) -> Result<GVariantPtr> {
    GError* rawError = nullptr;
    GVariantPtr reply(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, parameters, type,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &rawError));
    GErrorPtr error(rawError);
    if (!reply) return makeError("cannot ask the session bus: " + describe(error.get()));
    return reply;
  };
  auto owned = ask("NameHasOwner", g_variant_new("(s)", kNotificationsName), G_VARIANT_TYPE("(b)"));
  if (!owned) return owned.error();
  gboolean hasOwner = FALSE;
  g_variant_get(owned->get(), "(b)", &hasOwner);
  // An owned name answers at once. The activatable list is fetched only when nobody owns the name.
  if (hasOwner) return true;
  // A server the bus would start on demand counts as present too.
  auto activatable = ask("ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"));
  if (!activatable) return activatable.error();
  GVariantIter* names = nullptr;
  g_variant_get(activatable->get(), "(as)", &names);
  const gchar* name = nullptr;
  bool found = false;
  // With "&s" the names are borrowed from the reply, and the loop frees each iteration's values
  // itself; only the iterator needs freeing afterwards.
  while (g_variant_iter_loop(names, "&s", &name)) {
    if (g_strcmp0(name, kNotificationsName) == 0) found = true;
  }
  g_variant_iter_free(names);
  return found;
}

}  // namespace norvex::services
