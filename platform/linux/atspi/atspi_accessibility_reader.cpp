/*
 * Walks the accessibility tree from the desktop through its applications to the active window,
 * then reads the focused element inside it. Both queries for an application or a field run as one
 * piece of work on the accessibility thread and give nothing when the bus is not ready. A field
 * request passes from findActiveWindow to focusedIn to readField. The element found is remembered
 * between requests, so a repeated request for the same process can skip the walk.
 */
#include "platform/linux/atspi/atspi_accessibility_reader.h"

#include "platform/linux/atspi/atspi_bus_switch.h"
#include "platform/linux/atspi/atspi_focus_search.h"
#include "platform/linux/atspi/atspi_handles.h"
#include "platform/linux/atspi/atspi_text_offsets.h"
#include "platform/linux/atspi/atspi_thread.h"
#include "platform/linux/atspi/atspi_web_pages.h"

#include <atspi/atspi.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace koravo {
namespace {

// Focus searches stop here: a window with more elements than this is not walked further.
constexpr int kMaxVisitedElements = 5000;

using atspi::child;
using atspi::childCount;
using atspi::GFree;
using atspi::quietly;
using atspi::Ref;

// An object whose states cannot be fetched counts as not having the state.
bool hasState(AtspiAccessible* object, AtspiStateType state) {
  Ref<AtspiStateSet> states(atspi_accessible_get_state_set(object));
  return states && atspi_state_set_contains(states.get(), state);
}

std::int64_t processId(AtspiAccessible* object) {
  return quietly([&](GError** e) { return static_cast<std::int64_t>(atspi_accessible_get_process_id(object, e)); });
}

// A failed request gives an empty name, the same as an application without one.
std::string name(AtspiAccessible* object) {
  std::unique_ptr<gchar, GFree> n(quietly([&](GError** e) { return atspi_accessible_get_name(object, e); }));
  return n ? std::string(n.get()) : std::string();
}

// Both handles own their references, so the pair outlives the search. A field request needs the
// application for its toolkit name and the window as the root of the focus search.
struct ActiveWindow {
  Ref<AtspiAccessible> application;
  Ref<AtspiAccessible> window;
};

// The first top-level window marked active, with its application; our own process is skipped.
std::optional<ActiveWindow> findActiveWindow(std::optional<std::int64_t> onlyPid) {
  Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) return std::nullopt;
  // Asked afresh, with libatspi's cache left on (see the text field access).
  atspi_accessible_clear_cache(desktop.get());
  const std::int64_t self = getpid();
  const int apps = childCount(desktop.get());
  for (int i = 0; i < apps; ++i) {
    Ref<AtspiAccessible> app = child(desktop.get(), i);
    if (!app) continue;
    const std::int64_t pid = processId(app.get());
    // Decided before the windows are counted, so a skipped application gets no window requests.
    // With onlyPid set, one process is left as a candidate.
    if (pid == self || (onlyPid && pid != *onlyPid)) continue;
    const int windows = childCount(app.get());
    for (int w = 0; w < windows; ++w) {
      Ref<AtspiAccessible> window = child(app.get(), w);
      if (window && hasState(window.get(), ATSPI_STATE_ACTIVE)) return ActiveWindow{std::move(app), std::move(window)};
    }
  }
  return std::nullopt;
}

// The element the last search found in a process, kept on the accessibility thread: while it still
// reports the focus, the tree is not walked again (a browser's walk can take longer than a request may).
struct FocusMemory {
  // Meaningful only while element is set: focusedIn clears the element but leaves the old pid in
  // place.
  std::int64_t pid = 0;
  Ref<AtspiAccessible> element;
};

// Never destroyed: its element may only be released on the accessibility thread.
FocusMemory& focusMemory() {
  static auto* memory = new FocusMemory;
  return *memory;
}

// The cached states are dropped first, so the answer comes from the application and not from an
// earlier read. Defunct is checked as well, because a dead object may still carry the focused
// state it had last.
bool stillFocused(AtspiAccessible* element) {
  atspi_accessible_clear_cache(element);
  Ref<AtspiStateSet> states(atspi_accessible_get_state_set(element));
  return states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED) &&
         !atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT);
}

// The caller gets a reference of its own on either path, so a later reset of the memory cannot
// invalidate the result. The window matters only when the tree has to be walked.
Ref<AtspiAccessible> focusedIn(std::int64_t pid, AtspiAccessible* window, bool skipHidden) {
  FocusMemory& memory = focusMemory();
  if (memory.element && memory.pid == pid && stillFocused(memory.element.get())) {
    return Ref<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(memory.element.get())));
  }
  // Dropped before the walk, so a search that finds nothing leaves no stale element for the next
  // request.
  memory.element.reset();
  Ref<AtspiAccessible> found(findFocusedElement(window, kMaxVisitedElements, skipHidden));
  if (found) {
    memory.pid = pid;
    // A second reference is needed here: the memory and the returned handle each release one.
    memory.element.reset(static_cast<AtspiAccessible*>(g_object_ref(found.get())));
  }
  return found;
}

// Returns as soon as nothing more can be learned. An element without a text interface, or whose
// text request fails, comes back with its text unset, which differs from no focused element at
// all.
FocusedTextField readField(AtspiAccessible* element, const std::string& toolkit) {
  FocusedTextField field;
  const AtspiRole role = quietly([&](GError** e) { return atspi_accessible_get_role(element, e); });
  // The role is asked before any text, so the content of an element with this role is not
  // requested.
  if (role == ATSPI_ROLE_PASSWORD_TEXT) {
    field.isPassword = true;
    return field;
  }
  Ref<AtspiText> textIface(atspi_accessible_get_text_iface(element));
  if (!textIface) return field;

  // The error is looked at here instead of being dropped: a failed read must leave the text unset,
  // while an empty field gives an empty string.
  GError* error = nullptr;
  std::unique_ptr<gchar, GFree> all(atspi_text_get_text(textIface.get(), 0, -1, &error));
  if (error != nullptr) {
    g_error_free(error);
    return field;
  }
  field.text = all ? std::string(all.get()) : std::string();
  const AtspiTextOffsets offsets(*field.text, AtspiTextOffsets::unitForToolkit(toolkit));

  const int caret = quietly([&](GError** e) { return atspi_text_get_caret_offset(textIface.get(), e); });
  // A negative caret is left out, which also keeps it from becoming a huge unsigned offset. With a
  // toolkit that counts characters, a caret after one letter and one emoji is 2 there and 3 in
  // UTF-16 units.
  if (caret >= 0) field.caret = offsets.utf16Offset(static_cast<std::size_t>(caret));

  const int selections = quietly([&](GError** e) { return atspi_text_get_n_selections(textIface.get(), e); });
  std::unique_ptr<AtspiRange, GFree> range(
      selections > 0 ? quietly([&](GError** e) { return atspi_text_get_selection(textIface.get(), 0, e); }) : nullptr);
  // Only the first selection is used, and an empty, reversed or negative range is treated as no
  // selection.
  if (range && range->end_offset > range->start_offset && range->start_offset >= 0) {
    const auto start = static_cast<std::size_t>(range->start_offset);
    const auto end = static_cast<std::size_t>(range->end_offset);
    field.selectedText = offsets.slice(start, end);
    const std::size_t location = offsets.utf16Offset(start);
    // Stored as location and length, both in UTF-16 units. For a letter, an emoji and a letter,
    // the character range 1 to 3 gives location 1, end 4 and so length 3.
    field.selection = Utf16Range{location, offsets.utf16Offset(end) - location};
  } else {
    // Without a selection the selected text is empty, not unset, and the selection has no length:
    // a caret at 7 gives location 7, length 0. If the caret could not be read either, the
    // selection stays unset.
    field.selectedText = std::string();
    if (field.caret) field.selection = Utf16Range{*field.caret, 0};
  }
  return field;
}

}  // namespace

AtspiAccessibilityReader::AtspiAccessibilityReader(std::chrono::milliseconds timeout) : timeout_(timeout) {}

// Asks the session bus from the calling thread, without libatspi. No answer in time counts as off.
bool AtspiAccessibilityReader::isTrusted() { return accessibilityBusEnabled(timeout_).value_or(false); }

std::optional<AccessibleApplication> AtspiAccessibilityReader::frontApplication() {
  auto& bus = AtspiThread::shared();
  // The call adds an optional of its own, empty when the wait runs out; value_or folds that case
  // into "nothing found".
  return bus
      .call(
          [&bus]() -> std::optional<AccessibleApplication> {
            if (!bus.busReady()) return std::nullopt;
            auto active = findActiveWindow(std::nullopt);
            if (!active) return std::nullopt;
            return AccessibleApplication{name(active->application.get()), processId(active->application.get())};
          },
          timeout_)
      .value_or(std::nullopt);
}

std::optional<FocusedTextField> AtspiAccessibilityReader::focusedField(const AccessibleApplication& app) {
  auto& bus = AtspiThread::shared();
  // The pid is copied into the work, because the work may still be running after the wait has
  // ended and the caller's application object is gone.
  return bus
      .call(
          [&bus, pid = app.pid]() -> std::optional<FocusedTextField> {
            if (!bus.busReady()) return std::nullopt;
            auto active = findActiveWindow(pid);
            if (!active) return std::nullopt;
            atspi::wakeWebTree(active->application.get());
            // The toolkit is a property of the application object; elements do not answer for it.
            std::unique_ptr<gchar, GFree> toolkit(
                quietly([&](GError** e) { return atspi_accessible_get_toolkit_name(active->application.get(), e); }));
            const std::string toolkitName = toolkit ? std::string(toolkit.get()) : std::string();
            // Elements that are not showing are skipped only in the trees of web engines;
            // elsewhere that state is not checked.
            const bool web = atspi::webEngineOf(toolkitName) != atspi::WebEngine::none;
            Ref<AtspiAccessible> focused = focusedIn(pid, active->window.get(), web);
            if (!focused) return std::nullopt;
            return readField(focused.get(), toolkitName);
          },
          timeout_)
      .value_or(std::nullopt);
}

void AtspiAccessibilityReader::requestAccessibility(const AccessibleApplication&) {}

}  // namespace koravo
