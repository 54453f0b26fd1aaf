// Owning handles for GLib objects and strings, so that no early return or
// thrown fault leaves a reference behind.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace dv::desktop {

// One reference to a GObject: taken over (adopt) or added (ref).
template <class T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    static GObjectPtr adopt(T* p) { return GObjectPtr(p); }
    static GObjectPtr ref(T* p) {
        return GObjectPtr(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
    }
    GObjectPtr(const GObjectPtr& o) : p_(o.p_ ? static_cast<T*>(g_object_ref(o.p_)) : nullptr) {}
    GObjectPtr(GObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~GObjectPtr() {
        if (p_) g_object_unref(p_);
    }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() { GObjectPtr().swap(*this); }
    void swap(GObjectPtr& o) noexcept { std::swap(p_, o.p_); }

  private:
    explicit GObjectPtr(T* p) : p_(p) {}
    T* p_ = nullptr;
};

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
// A string GLib hands over (g_free when done).
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

// The text of a string GLib hands over; empty for null.
inline std::string take_string(gchar* s) {
    GCharPtr owned(s);
    return s ? std::string(s) : std::string();
}

struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

}  // namespace dv::desktop
