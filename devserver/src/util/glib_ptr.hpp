// Owning wrappers for GLib/GObject handles, so every reference is released exactly once.
#pragma once

#include <glib-object.h>

#include <memory>

namespace norvex::dev {

struct GObjectUnref {
    void operator()(gpointer p) const noexcept {
        if (p != nullptr) g_object_unref(p);
    }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return).
template <typename T>
GObjectPtr<T> adopt(T* p) {
    return GObjectPtr<T>(p);
}
// Takes a new reference on a borrowed ("transfer none") pointer.
template <typename T>
GObjectPtr<T> retain(T* p) {
    if (p != nullptr) g_object_ref(p);
    return GObjectPtr<T>(p);
}

struct GFree {
    void operator()(gpointer p) const noexcept { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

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

// A GLib source id that is removed when the owner goes away.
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

}  // namespace norvex::dev
