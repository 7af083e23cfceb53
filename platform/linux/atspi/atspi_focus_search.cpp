#include "platform/linux/atspi/atspi_focus_search.h"

#include <memory>
#include <vector>

namespace koravo {
namespace {

struct GObjectUnref {
  void operator()(void* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
template <typename T>
using Ref = std::unique_ptr<T, GObjectUnref>;

int childCount(AtspiAccessible* object) {
  GError* error = nullptr;
  const int n = atspi_accessible_get_child_count(object, &error);
  if (error != nullptr) g_error_free(error);
  return n;
}

Ref<AtspiAccessible> child(AtspiAccessible* parent, int index) {
  GError* error = nullptr;
  Ref<AtspiAccessible> c(atspi_accessible_get_child_at_index(parent, index, &error));
  if (error != nullptr) g_error_free(error);
  return c;
}

}  // namespace

AtspiAccessible* findFocusedElement(AtspiAccessible* root, int maxVisited) {
  if (root == nullptr) return nullptr;
  std::vector<Ref<AtspiAccessible>> stack;
  stack.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(root)));
  int visited = 0;
  while (!stack.empty() && visited < maxVisited) {
    Ref<AtspiAccessible> node = std::move(stack.back());
    stack.pop_back();
    ++visited;
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(node.get()));
    if (!states) continue;
    if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) return node.release();
    // Tables and lists that manage their descendants can hold thousands of cells; focus inside them is
    // reported on the container itself.
    if (atspi_state_set_contains(states.get(), ATSPI_STATE_MANAGES_DESCENDANTS)) continue;
    const int n = childCount(node.get());
    for (int i = n - 1; i >= 0; --i) {
      if (auto c = child(node.get(), i)) stack.push_back(std::move(c));
    }
  }
  return nullptr;
}

}  // namespace koravo
