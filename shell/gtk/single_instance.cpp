#include "single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

#include "../core/app_identity.h"
#include "../core/data_dir.h"

namespace norvex {

SingleInstance::SingleInstance(const std::optional<std::string>& deep_link, bool automation) {
  const std::string id(kIdentifier);
  app_ = adopt(g_application_new(id.c_str(), G_APPLICATION_HANDLES_OPEN));
  g_signal_connect(app_.get(), "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(app_.get(), "open", G_CALLBACK(on_open), this);

  GError* raw = nullptr;
  const bool registered = g_application_register(app_.get(), nullptr, &raw);
  GErrorPtr error(raw);
  if (!registered || g_application_get_dbus_connection(app_.get()) == nullptr) {
    // No session bus: GApplication carries on as if alone. Fall back to a lock file.
    claim_lock_file(automation);
    return;
  }
  mechanism_ = "session bus";
  if (!g_application_get_is_remote(app_.get())) return;

  if (automation) {
    // A driver needs its own window in this process; a copy still running (an earlier test
    // session that is ending) must not swallow it.
    role_ = Role::Unguarded;
    return;
  }
  if (deep_link) {
    GObjectPtr<GFile> file = adopt(g_file_new_for_uri(deep_link->c_str()));
    GFile* files[] = {file.get()};
    g_application_open(app_.get(), files, 1, "");
  } else {
    g_application_activate(app_.get());
  }
  // The calls above are queued on the bus connection: make sure they left before we end.
  g_dbus_connection_flush_sync(g_application_get_dbus_connection(app_.get()), nullptr, nullptr);
  role_ = Role::HandedOver;
}

SingleInstance::~SingleInstance() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void SingleInstance::claim_lock_file(bool automation) {
  auto resolved = resolve_app_data_dir();
  if (resolved.index() != 0 || !create_app_data_dir(std::get<0>(resolved)).empty()) return;  // start-up says why
  const std::string path = std::get<0>(resolved) + "/.instance.lock";
  lock_fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) return;
  mechanism_ = "lock file";
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) return;
  role_ = automation ? Role::Unguarded : Role::AlreadyRunning;
}

void SingleInstance::on_activate(GApplication*, gpointer self_ptr) {
  auto* self = static_cast<SingleInstance*>(self_ptr);
  if (self->on_handover) self->on_handover(std::nullopt);
}

void SingleInstance::on_open(GApplication*, GFile** files, gint count, gchar*, gpointer self_ptr) {
  auto* self = static_cast<SingleInstance*>(self_ptr);
  std::optional<std::string> link;
  const std::string prefix = std::string(kDeepLinkScheme) + ":";
  for (gint i = 0; i < count && !link; ++i) {
    GCharPtr uri(g_file_get_uri(files[i]));
    // Only our own scheme is a link to hand over; anything else just raises the window.
    if (uri && std::string_view(uri.get()).starts_with(prefix)) link = uri.get();
  }
  if (self->on_handover) self->on_handover(link);
}

}  // namespace norvex
