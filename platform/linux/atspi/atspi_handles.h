// Owning handles for what libatspi hands out (GObjects and strings) and the child getters of an element,
// shared by the focus search and the accessibility reader. An AT-SPI error there means "not readable".
#pragma once

#include <atspi/atspi.h>

#include <memory>

namespace koravo::atspi {

struct GObjectUnref {
  void operator()(void* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
template <typename T>
using Ref = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(void* p) const { g_free(p); }
};

// Runs an AT-SPI getter, dropping its error.
template <typename F>
auto quietly(F&& call) {
  GError* error = nullptr;
  auto result = call(&error);
  if (error != nullptr) g_error_free(error);
  return result;
}

inline Ref<AtspiAccessible> child(AtspiAccessible* parent, int index) {
  return Ref<AtspiAccessible>(
      quietly([&](GError** e) { return atspi_accessible_get_child_at_index(parent, index, e); }));
}

inline int childCount(AtspiAccessible* object) {
  return quietly([&](GError** e) { return atspi_accessible_get_child_count(object, e); });
}

}  // namespace koravo::atspi
