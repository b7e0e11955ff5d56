// Owning handles for the GLib objects the services use, so no path forgets an unref or a free.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "../core/glib_ptr.h"

namespace norvex::services {

using norvex::GCharPtr;
using norvex::GErrorPtr;
using norvex::GFree;
using norvex::GObjectPtr;
using norvex::GObjectUnref;

struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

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
