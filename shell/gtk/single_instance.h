#pragma once
// One running norvex per user session, the desktop's usual way: the application identifier is
// claimed on the session bus. A later start hands its norvex: link (or a plain activation) to the
// running one and ends, so the vault is only ever written by one process. Without a session bus,
// an exclusive lock on a file in the data directory keeps a second copy from starting at all (it
// cannot hand anything over, so it says so and ends).
#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

#include "norvex/glib_ptr.h"

namespace norvex {

class SingleInstance {
 public:
  enum class Role {
    Primary,         // this process is the one running copy
    HandedOver,      // another copy runs and got our link: end now, successfully
    AlreadyRunning,  // another copy runs and nothing could be handed over: end with an error
    Unguarded,       // driven by automation while another copy runs: go on, uniqueness waived
  };

  // Claims the identifier; `deep_link` is what a second start hands over.
  SingleInstance(const std::optional<std::string>& deep_link, bool automation);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  Role role() const { return role_; }
  // How uniqueness is held, for the start-up log ("session bus", "lock file", "none").
  const std::string& mechanism() const { return mechanism_; }

  // Called on the main loop when a later start hands over (with its link, if any).
  std::function<void(std::optional<std::string> link)> on_handover;

 private:
  static void on_activate(GApplication*, gpointer self);
  static void on_open(GApplication*, GFile** files, gint count, gchar* hint, gpointer self);
  void claim_lock_file(bool automation);

  GObjectPtr<GApplication> app_;
  Role role_ = Role::Primary;
  std::string mechanism_ = "none";
  int lock_fd_ = -1;
};

}  // namespace norvex
