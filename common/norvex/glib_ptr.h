#pragma once
// Owning handles for GLib/GObject values, shared by the shell and the dev server so every reference
// is released exactly once: `adopt` takes over a reference we already own ("transfer full"),
// `retain` adds one to a borrowed pointer ("transfer none").
#include <glib-object.h>

#include <memory>

namespace norvex {

struct GObjectUnref {
  void operator()(gpointer object) const noexcept {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}
template <typename T>
GObjectPtr<T> retain(T* object) {
  if (object != nullptr) g_object_ref(object);
  return GObjectPtr<T>(object);
}

struct GFree {
  void operator()(gpointer p) const noexcept { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GStrvFree {
  void operator()(gchar** v) const noexcept { g_strfreev(v); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

struct GErrorFree {
  void operator()(GError* e) const noexcept {
    if (e != nullptr) g_error_free(e);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
  void operator()(GBytes* b) const noexcept {
    if (b != nullptr) g_bytes_unref(b);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GVariantUnref {
  void operator()(GVariant* v) const noexcept {
    if (v != nullptr) g_variant_unref(v);
  }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GUriUnref {
  void operator()(GUri* u) const noexcept {
    if (u != nullptr) g_uri_unref(u);
  }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

struct GHashTableUnref {
  void operator()(GHashTable* t) const noexcept {
    if (t != nullptr) g_hash_table_unref(t);
  }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

struct GMainLoopUnref {
  void operator()(GMainLoop* l) const noexcept {
    if (l != nullptr) g_main_loop_unref(l);
  }
};
using GMainLoopPtr = std::unique_ptr<GMainLoop, GMainLoopUnref>;

// A signal connection that is disconnected when its owner goes away.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {}
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&& other) noexcept : instance_(other.instance_), id_(other.id_) { other.id_ = 0; }
  ~SignalConnection() {
    if (id_ != 0 && instance_ && g_signal_handler_is_connected(instance_, id_))
      g_signal_handler_disconnect(instance_, id_);
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

// A GLib source id that is removed when its owner goes away.
class SourceId {
 public:
  SourceId() = default;
  explicit SourceId(guint id) : id_(id) {}
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;
  SourceId(SourceId&& o) noexcept : id_(o.id_) { o.id_ = 0; }
  SourceId& operator=(SourceId&& o) noexcept {
    if (this != &o) {
      reset();
      id_ = o.id_;
      o.id_ = 0;
    }
    return *this;
  }
  ~SourceId() { reset(); }
  void reset() {
    if (id_ != 0) g_source_remove(id_);
    id_ = 0;
  }
  // The source removed itself (returned G_SOURCE_REMOVE): forget it without removing.
  void release() { id_ = 0; }
  explicit operator bool() const { return id_ != 0; }

 private:
  guint id_ = 0;
};

}  // namespace norvex
