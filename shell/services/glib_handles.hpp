// GLib helpers of the services: the shared owning handles (common/norvex/glib_ptr.h) and a private
// main context for worker threads.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "norvex/glib_ptr.h"

namespace norvex::services {

// Named here too, so code that uses this namespace (the tests) spells them as before.
using norvex::GCharPtr;
using norvex::GErrorPtr;
using norvex::GFree;
using norvex::GObjectPtr;
using norvex::GObjectUnref;
using norvex::GStrvPtr;
using norvex::GVariantPtr;
using norvex::GVariantUnref;

// Makes a fresh main context the calling thread's default for the guard's lifetime, so network or
// bus work on a worker thread never attaches sources to the GUI thread's context.
class ThreadDefaultContext {
 public:
  ThreadDefaultContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ThreadDefaultContext(const ThreadDefaultContext&) = delete;
  ThreadDefaultContext& operator=(const ThreadDefaultContext&) = delete;
  ~ThreadDefaultContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  GMainContext* get() const { return context_; }

 private:
  GMainContext* context_;
};

}  // namespace norvex::services
