#pragma once
// Owners of GObject and GLib resources: each releases its object with the function that
// belongs to it, once, when the owner goes.

#include <glib-object.h>

#include <memory>

namespace fennowick_lib::platform::gtk {

template <auto Free>
struct GFree {
  template <class T>
  void operator()(T* object) const {
    Free(object);
  }
};

// GPtr<WebKitSettings> for an object reference; GPtr<char, g_free> for GLib memory.
template <class T, auto Free = g_object_unref>
using GPtr = std::unique_ptr<T, GFree<Free>>;

using GErrorPtr = GPtr<GError, g_error_free>;
using GCharPtr = GPtr<char, g_free>;
using GBytesPtr = GPtr<GBytes, g_bytes_unref>;

// Takes over a reference the caller owns (a "transfer full" result).
template <class T>
GPtr<T> adopt(T* object) {
  return GPtr<T>(object);
}

// Adds a reference of its own to an object the caller only borrows.
template <class T>
GPtr<T> retain(T* object) {
  return GPtr<T>(static_cast<T*>(g_object_ref(object)));
}

}  // namespace fennowick_lib::platform::gtk
