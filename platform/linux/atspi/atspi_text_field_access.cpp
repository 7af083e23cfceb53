#include "platform/linux/atspi/atspi_text_field_access.h"

#include "KoravoCore/text/utf8.h"
#include "platform/linux/atspi/atspi_accessibility_reader.h"
#include "platform/linux/atspi/atspi_bus_switch.h"
#include "platform/linux/atspi/atspi_focus_search.h"
#include "platform/linux/atspi/atspi_text_offsets.h"
#include "platform/linux/atspi/atspi_thread.h"
#include "platform/linux/atspi/atspi_web_pages.h"

#include <QLoggingCategory>

#include <atspi/atspi.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace koravo {
namespace {

using Port = AccessibleTextPort;

Q_LOGGING_CATEGORY(lcPasteAccessibility, "koravo.paste")

// Each request to another application is waited for at most this long.
constexpr std::chrono::milliseconds kMessagingTimeout{500};
// How long a selection request waits for the field to show the new selection.
constexpr std::chrono::milliseconds kSelectionSettle{250};

struct AtspiElement final : AccessibleTextPort::Element {
  AtspiElement(AtspiAccessible* a, AtspiTextOffsets::Unit u, bool writable)
      : accessible(a), unit(u), editableTextTrusted(writable) {}
  // libatspi's objects are only touched on its own thread, their release included.
  ~AtspiElement() override {
    AtspiThread::shared().post([a = accessible] { g_object_unref(a); });
  }
  AtspiAccessible* accessible;
  AtspiTextOffsets::Unit unit;  // the unit of the toolkit's offsets
  // Whether the toolkit's editable-text writes are what the field then shows (not a browser's).
  bool editableTextTrusted;
};

AtspiThread& bus() { return AtspiThread::shared(); }

// Runs a request on the accessibility thread; `failed` when it did not answer in time.
template <typename F, typename R = std::invoke_result_t<F&>>
R request(F&& work, R failed) {
  return bus().call(std::forward<F>(work), kMessagingTimeout).value_or(std::move(failed));
}

void clear(GError*& error) {
  if (error != nullptr) g_error_free(error);
  error = nullptr;
}

// The port's code for a failed request; clears the error. libatspi reports a method the application
// does not implement by the bus's own error name in the message.
Port::ErrorCode codeOf(GError*& error) {
  const bool unknownMethod = error != nullptr && error->message != nullptr &&
                             (std::strstr(error->message, "UnknownMethod") != nullptr ||
                              std::strstr(error->message, "NotSupported") != nullptr);
  clear(error);
  return unknownMethod ? Port::kErrorNotImplemented : Port::kErrorFailed;
}

bool hasState(AtspiAccessible* a, AtspiStateType state) {
  AtspiStateSet* set = atspi_accessible_get_state_set(a);
  if (set == nullptr) return false;
  const bool has = atspi_state_set_contains(set, state) != FALSE;
  g_object_unref(set);
  return has;
}

std::optional<std::string> wholeText(AtspiElement* e) {
  AtspiText* t = atspi_accessible_get_text_iface(e->accessible);
  if (t == nullptr) return std::nullopt;
  GError* error = nullptr;
  std::optional<std::string> out;
  // An end of -1 is the end of the text for Qt and GTK alike, which saves asking for the length first.
  gchar* s = atspi_text_get_text(t, 0, -1, &error);
  if (error == nullptr && s != nullptr) out = std::string(s);
  g_free(s);
  clear(error);
  g_object_unref(t);
  return out;
}

struct NativeSelection {
  gint start = 0;
  gint end = 0;
};

std::optional<NativeSelection> nativeSelection(AtspiElement* e) {
  AtspiText* t = atspi_accessible_get_text_iface(e->accessible);
  if (t == nullptr) return std::nullopt;
  GError* error = nullptr;
  std::optional<NativeSelection> out;
  const gint n = atspi_text_get_n_selections(t, &error);
  if (error == nullptr && n > 0) {
    AtspiRange* r = atspi_text_get_selection(t, 0, &error);
    if (error == nullptr && r != nullptr) out = NativeSelection{std::min(r->start_offset, r->end_offset),
                                                                std::max(r->start_offset, r->end_offset)};
    g_free(r);
  } else if (error == nullptr) {
    const gint caret = atspi_text_get_caret_offset(t, &error);
    if (error == nullptr && caret >= 0) out = NativeSelection{caret, caret};
  }
  clear(error);
  g_object_unref(t);
  return out;
}

// The focused element of the process, searched on the accessibility thread. The element the last search
// found is tried first: while it still reports the focus, the application's tree is not walked again
// (most dictations go into the field the one before went into).
std::shared_ptr<AtspiElement> searchFocused(AtspiTextFieldAccess::FocusMemory& memory, pid_t pid) {
  if (!bus().busReady()) return nullptr;
  if (auto remembered = std::static_pointer_cast<AtspiElement>(memory.element); remembered && memory.pid == pid) {
    AtspiAccessible* last = remembered->accessible;
    atspi_accessible_clear_cache(last);
    AtspiStateSet* states = atspi_accessible_get_state_set(last);
    const bool stillFocused = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED) &&
                              !atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT);
    if (states != nullptr) g_object_unref(states);
    if (stillFocused) return remembered;
  }
  memory.element.reset();
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (desktop == nullptr) return nullptr;
  // Focus and text change all the time: what libatspi cached before is asked afresh. Caching itself
  // stays on: with it off, libatspi asks an application for states while it is handling that same
  // application's messages, and waits on itself for good.
  atspi_accessible_clear_cache(desktop);
  GError* error = nullptr;
  const gint apps = atspi_accessible_get_child_count(desktop, &error);
  clear(error);
  std::shared_ptr<AtspiElement> result;
  for (gint i = 0; i < apps && !result; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
    clear(error);
    if (app == nullptr) continue;
    const guint appPid = atspi_accessible_get_process_id(app, &error);
    clear(error);
    if (static_cast<pid_t>(appPid) == pid) {
      atspi::wakeWebTree(app);
      gchar* toolkit = atspi_accessible_get_toolkit_name(app, &error);
      clear(error);
      const std::string toolkitName = toolkit != nullptr ? toolkit : "";
      g_free(toolkit);
      const bool web = atspi::webEngineOf(toolkitName) != atspi::WebEngine::none;
      if (AtspiAccessible* focused = findFocusedElement(app, AtspiTextFieldAccess::kMaxVisitedElements, web)) {
        result = std::make_shared<AtspiElement>(focused, AtspiTextOffsets::unitForToolkit(toolkitName),
                                                atspi::trustsEditableText(toolkitName));
      }
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  if (result) {
    memory.pid = pid;
    memory.element = result;
  }
  return result;
}

std::optional<AccessibleTextPort::Range> rangeOf(AtspiElement* e) {
  const auto sel = nativeSelection(e);
  const auto value = wholeText(e);
  if (!sel || !value) return std::nullopt;
  const AtspiTextOffsets offsets(*value, e->unit);
  const long start = static_cast<long>(offsets.utf16Offset(static_cast<std::size_t>(sel->start)));
  const long end = static_cast<long>(offsets.utf16Offset(static_cast<std::size_t>(sel->end)));
  return AccessibleTextPort::Range{start, end - start};
}

std::optional<std::string> stringAttribute(AccessibleTextPort::Attribute attribute, AtspiElement* e) {
  auto value = wholeText(e);
  if (attribute == AccessibleTextPort::Attribute::Value || !value) return value;
  const auto range = rangeOf(e);
  if (!range) return std::nullopt;
  const std::u16string v = text::toUtf16(*value);
  if (range->location + range->length > static_cast<long>(v.size())) return std::nullopt;
  return text::fromUtf16(v.substr(static_cast<std::size_t>(range->location), static_cast<std::size_t>(range->length)));
}

Port::Settable settable(AtspiElement* e) {
  if (!e->editableTextTrusted) return {0, false};
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(e->accessible);
  if (editable == nullptr) return {0, false};
  g_object_unref(editable);
  return {0, hasState(e->accessible, ATSPI_STATE_EDITABLE)};
}

Port::ErrorCode replaceSelection(AtspiElement* e, const std::string& s) {
  const auto sel = nativeSelection(e);
  if (!sel) return Port::kErrorNoElement;
  // A write the toolkit reports done but never does is no write: the caller goes by keys and reads back.
  if (!e->editableTextTrusted) return Port::kErrorUnsupported;
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(e->accessible);
  if (editable == nullptr) return Port::kErrorUnsupported;
  GError* error = nullptr;
  Port::ErrorCode result = 0;
  if (sel->end > sel->start) {
    atspi_editable_text_delete_text(editable, sel->start, sel->end, &error);
    if (error != nullptr) result = codeOf(error);
  }
  if (result == 0) {
    // Qt cuts the inserted string to this many UTF-16 units; GTK reads it as a byte count.
    const gint length = e->unit == AtspiTextOffsets::Unit::utf16 ? static_cast<gint>(text::utf16Length(s))
                                                                 : static_cast<gint>(s.size());
    const gboolean ok = atspi_editable_text_insert_text(editable, sel->start, s.c_str(), length, &error);
    if (error != nullptr) {
      result = codeOf(error);
    } else if (!ok) {
      result = Port::kErrorFailed;
    }
  }
  g_object_unref(editable);
  return result;
}

// Chromium answers a selection request before its page has moved the selection: the next read would
// still show the old one. Bounded well within the request's time-out; the caller reads back and judges.
void awaitSelection(AtspiElement* e, gint start, gint end) {
  const auto until = std::chrono::steady_clock::now() + kSelectionSettle;
  for (;;) {
    const auto now = nativeSelection(e);
    if (!now || (now->start == start && now->end == end) || std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Port::ErrorCode selectRange(AtspiElement* e, Port::Range range) {
  const auto value = wholeText(e);
  if (!value) return Port::kErrorNoElement;
  if (range.location < 0 || range.length < 0) return Port::kErrorOutOfRange;
  const AtspiTextOffsets offsets(*value, e->unit);
  const auto from = offsets.nativeOffset(static_cast<std::size_t>(range.location));
  const auto to = offsets.nativeOffset(static_cast<std::size_t>(range.location) + static_cast<std::size_t>(range.length));
  if (!from || !to) return Port::kErrorOutOfRange;
  AtspiText* t = atspi_accessible_get_text_iface(e->accessible);
  if (t == nullptr) return Port::kErrorUnsupported;
  GError* error = nullptr;
  gboolean ok = FALSE;
  const auto start = static_cast<gint>(*from);
  const auto end = static_cast<gint>(*to);
  if (start == end) {
    ok = atspi_text_set_caret_offset(t, start, &error);
  } else {
    const gint existing = atspi_text_get_n_selections(t, &error);
    if (error == nullptr) {
      ok = existing > 0 ? atspi_text_set_selection(t, 0, start, end, &error)
                        : atspi_text_add_selection(t, start, end, &error);
    }
  }
  Port::ErrorCode result = 0;
  if (error != nullptr) {
    result = codeOf(error);
  } else if (!ok) {
    result = Port::kErrorFailed;
  }
  g_object_unref(t);
  if (result == 0) awaitSelection(e, start, end);
  return result;
}

bool sameElement(AtspiElement* x, AtspiElement* y) {
  if (x->accessible == y->accessible) return true;
  // One interface element is one object path of one bus connection.
  const AtspiObject& p = x->accessible->parent;
  const AtspiObject& q = y->accessible->parent;
  if (p.app == nullptr || q.app == nullptr || p.path == nullptr || q.path == nullptr) return false;
  if (p.app->bus_name == nullptr || q.app->bus_name == nullptr) return false;
  return std::string_view(p.app->bus_name) == q.app->bus_name && std::string_view(p.path) == q.path;
}

// A bus this process cannot read says nothing about the other one: it is not called absent.
bool joinedBus(pid_t pid) {
  if (!bus().busReady()) return true;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (desktop == nullptr) return true;
  atspi_accessible_clear_cache(desktop);
  GError* error = nullptr;
  const gint apps = atspi_accessible_get_child_count(desktop, &error);
  clear(error);
  bool found = false;
  for (gint i = 0; i < apps && !found; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
    clear(error);
    if (app == nullptr) continue;
    found = static_cast<pid_t>(atspi_accessible_get_process_id(app, &error)) == pid;
    clear(error);
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return found;
}

// The element as this backend's own, kept alive while a request on it runs.
std::shared_ptr<AtspiElement> own(const AccessibleTextPort::ElementPtr& e) {
  return std::dynamic_pointer_cast<AtspiElement>(e);
}

}  // namespace

AtspiTextFieldAccess::AtspiTextFieldAccess() : memory_(std::make_shared<FocusMemory>()) {}

bool AtspiTextFieldAccess::isTrusted() {
  // Only a definite answer withdraws the permission: the desktop's switch off, or no bus to join. A
  // check not answered in time (the thread still inside a slow call to a busy application) is no
  // answer, and the requests that follow report their own failure.
  if (!accessibilityBusEnabled(kMessagingTimeout).value_or(true)) return false;
  return request([] { return bus().busReady(); }, true);
}

AccessibleTextPort::ElementPtr AtspiTextFieldAccess::focusedElement(pid_t pid) {
  // Our own windows answer the bus on the GUI thread, which is waiting here: every request would run
  // into its time-out. Text for them goes by keys instead.
  if (pid == getpid()) {
    qCInfo(lcPasteAccessibility, "Accessibility bus: pid=%d is this application; its fields are not asked over the bus",
           static_cast<int>(pid));
    return nullptr;
  }
  ElementPtr result = request([memory = memory_, pid]() -> ElementPtr { return searchFocused(*memory, pid); },
                              ElementPtr());
  if (!result) {
    // Say where the focus is instead; an element of another process is never handed out.
    AtspiAccessibilityReader reader(kMessagingTimeout);
    const auto other = reader.frontApplication();
    if (other && other->pid != pid) {
      qCInfo(lcPasteAccessibility, "Accessibility bus: system-wide focused element belongs to pid=%lld, not %d",
             static_cast<long long>(other->pid), static_cast<int>(pid));
    }
  }
  return result;
}

std::optional<std::string> AtspiTextFieldAccess::copyStringAttribute(Attribute attribute, const ElementPtr& element) {
  auto e = own(element);
  if (!e) return std::nullopt;
  return request([e, attribute] { return stringAttribute(attribute, e.get()); }, std::optional<std::string>());
}

std::optional<AccessibleTextPort::Range> AtspiTextFieldAccess::selectedRange(const ElementPtr& element) {
  auto e = own(element);
  if (!e) return std::nullopt;
  return request([e] { return rangeOf(e.get()); }, std::optional<Range>());
}

AccessibleTextPort::Settable AtspiTextFieldAccess::isSelectedTextSettable(const ElementPtr& element) {
  auto e = own(element);
  if (!e) return {kErrorNoElement, false};
  return request([e] { return settable(e.get()); }, Settable{kErrorFailed, false});
}

AccessibleTextPort::ErrorCode AtspiTextFieldAccess::setSelectedText(const ElementPtr& element, std::string_view text) {
  auto e = own(element);
  if (!e) return kErrorNoElement;
  return request([e, s = std::string(text)] { return replaceSelection(e.get(), s); }, kErrorFailed);
}

AccessibleTextPort::ErrorCode AtspiTextFieldAccess::setSelectedRange(const ElementPtr& element, Range range) {
  auto e = own(element);
  if (!e) return kErrorNoElement;
  return request([e, range] { return selectRange(e.get(), range); }, kErrorFailed);
}

bool AtspiTextFieldAccess::isSameElement(const ElementPtr& a, const ElementPtr& b) {
  auto x = own(a);
  auto y = own(b);
  if (!x || !y) return false;
  if (x == y) return true;
  return request([x, y] { return sameElement(x.get(), y.get()); }, false);
}

bool AtspiTextFieldAccess::hasJoinedBus(pid_t pid) {
  return request([pid] { return joinedBus(pid); }, true);
}

}  // namespace koravo
