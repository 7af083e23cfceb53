/*
 * Walks the tree depth first with an explicit stack of owned references, so every way out releases
 * the nodes not yet visited.
 */
#include "platform/linux/atspi/atspi_focus_search.h"

#include <vector>

#include "platform/linux/atspi/atspi_handles.h"

namespace koravo {

using atspi::child;
using atspi::childCount;
using atspi::Ref;

AtspiAccessible* findFocusedElement(AtspiAccessible* root, int maxVisited, bool skipHidden) {
  if (root == nullptr) return nullptr;
  std::vector<Ref<AtspiAccessible>> stack;
  stack.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(root)));
  int visited = 0;
  while (!stack.empty() && visited < maxVisited) {
    Ref<AtspiAccessible> node = std::move(stack.back());
    stack.pop_back();
    ++visited;
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(node.get()));
    // An element with unreadable states is passed over with everything below it, but still counts
    // as visited.
    if (!states) continue;
    if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) return node.release();
    // Tables and lists that manage their descendants can hold thousands of cells; focus inside them is
    // reported on the container itself.
    if (atspi_state_set_contains(states.get(), ATSPI_STATE_MANAGES_DESCENDANTS)) continue;
    // The root is exempt: its children are searched even if it does not report itself as showing.
    if (skipHidden && visited > 1 && !atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING)) continue;
    const int n = childCount(node.get());
    // Pushed last to first, so child 0 is popped next and its whole subtree is searched before
    // child 1.
    for (int i = n - 1; i >= 0; --i) {
      if (auto c = child(node.get(), i)) stack.push_back(std::move(c));
    }
  }
  return nullptr;
}

}  // namespace koravo
