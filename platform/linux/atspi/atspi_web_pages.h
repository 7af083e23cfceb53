// Web pages on the accessibility bus. A Chromium-based browser joins the bus with hollow frames (one
// child each, which resolves to the null object) until something asks its application object for its
// attributes; that one request wakes the whole tree. Gecko shows its pages without being asked. Neither
// engine's editable-text interface can be trusted: Chromium's fields have none, and Gecko answers true
// to inserts and deletes it never does.
#pragma once

#include <atspi/atspi.h>

#include <string_view>

namespace koravo::atspi {

enum class WebEngine { none, chromium, gecko };

// The engine of an application by the toolkit name it gives on the bus.
WebEngine webEngineOf(std::string_view toolkitName);

// Whether a write through the editable-text interface is what the application then shows.
bool trustsEditableText(std::string_view toolkitName);

// Whether an application must be asked for its attributes before its tree is read.
bool needsWakeUp(WebEngine engine, bool hollowFrames);

// Wakes the tree of `application` once per application object (a restarted browser is a new one).
// Accessibility thread only.
void wakeWebTree(AtspiAccessible* application);

}  // namespace koravo::atspi
