// The element holding the keyboard focus below an AT-SPI2 object, found by a bounded depth-first walk.
// Shared by the screen-context reader and the paste side. Accessibility thread only (AtspiThread).
#pragma once

#include <atspi/atspi.h>

namespace koravo {

// Returns a new reference to the first focused element in document order (the root itself included),
// or null when none is found within `maxVisited` elements. Containers that manage their descendants are
// not entered: focus inside them is reported on the container itself.
// With `skipHidden`, elements that are not showing are not entered either: a browser keeps its closed
// menus in the tree, hundreds of elements that can hold no focus.
AtspiAccessible* findFocusedElement(AtspiAccessible* root, int maxVisited, bool skipHidden = false);

}  // namespace koravo
