#include "platform/linux/atspi/atspi_text_field_access.h"

#include "KoravoCore/text/utf8.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>

#include <atspi/atspi.h>

#include <vector>

namespace koravo {
namespace {

constexpr int kErrorNoText = -1;
constexpr int kErrorCall = -2;

struct AtspiElement final : AccessibleTextPort::Element {
  explicit AtspiElement(AtspiAccessible* a, bool utf16) : accessible(a), offsetsAreUtf16(utf16) {}
  ~AtspiElement() override { g_object_unref(accessible); }
  AtspiAccessible* accessible;
  // Qt reports offsets in UTF-16 units; other toolkits in characters (code points).
  bool offsetsAreUtf16;
};

bool ensureInit() {
  static const bool ok = [] {
    const int r = atspi_init();
    return r == 0 || r == 1;
  }();
  return ok;
}

AtspiElement* asElement(const AccessibleTextPort::ElementPtr& e) { return dynamic_cast<AtspiElement*>(e.get()); }

void clear(GError*& error) {
  if (error != nullptr) g_error_free(error);
  error = nullptr;
}

bool hasState(AtspiAccessible* a, AtspiStateType state) {
  AtspiStateSet* set = atspi_accessible_get_state_set(a);
  if (set == nullptr) return false;
  const bool has = atspi_state_set_contains(set, state) != FALSE;
  g_object_unref(set);
  return has;
}

// Depth-first search for the element holding the keyboard focus.
AtspiAccessible* findFocused(AtspiAccessible* node, int& budget) {
  if (budget-- <= 0) return nullptr;
  if (hasState(node, ATSPI_STATE_FOCUSED)) return static_cast<AtspiAccessible*>(g_object_ref(node));
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(node, &error);
  clear(error);
  for (gint i = 0; i < count && budget > 0; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
    clear(error);
    if (child == nullptr) continue;
    AtspiAccessible* found = findFocused(child, budget);
    g_object_unref(child);
    if (found != nullptr) return found;
  }
  return nullptr;
}

std::optional<std::string> wholeText(AtspiElement* e) {
  AtspiText* t = atspi_accessible_get_text_iface(e->accessible);
  if (t == nullptr) return std::nullopt;
  GError* error = nullptr;
  const gint count = atspi_text_get_character_count(t, &error);
  std::optional<std::string> out;
  if (error == nullptr) {
    gchar* s = atspi_text_get_text(t, 0, count, &error);
    if (error == nullptr && s != nullptr) out = std::string(s);
    g_free(s);
  }
  clear(error);
  g_object_unref(t);
  return out;
}

// Converts an offset of the toolkit's unit into UTF-16 units of `value`, and back.
long toUtf16Offset(const AtspiElement* e, const std::string& value, long offset) {
  if (e->offsetsAreUtf16) return offset;
  const std::u32string cps = text::toCodePoints(value);
  long units = 0;
  for (long i = 0; i < offset && i < static_cast<long>(cps.size()); ++i) units += cps[static_cast<std::size_t>(i)] > 0xFFFF ? 2 : 1;
  return units;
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

}  // namespace

bool AtspiTextFieldAccess::enableAccessibilityBus() {
  QDBusInterface props(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                       QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::sessionBus());
  if (!props.isValid()) return false;
  QDBusReply<void> reply = props.call(QStringLiteral("Set"), QStringLiteral("org.a11y.Status"),
                                      QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true)));
  return reply.isValid();
}

bool AtspiTextFieldAccess::isTrusted() {
  QDBusInterface props(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                       QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::sessionBus());
  if (!props.isValid()) return false;
  for (const auto* name : {"IsEnabled", "ScreenReaderEnabled"}) {
    QDBusReply<QVariant> reply =
        props.call(QStringLiteral("Get"), QStringLiteral("org.a11y.Status"), QString::fromLatin1(name));
    if (reply.isValid() && reply.value().toBool()) return ensureInit();
  }
  return false;
}

AccessibleTextPort::ElementPtr AtspiTextFieldAccess::focusedElement(pid_t pid) {
  if (!ensureInit()) return nullptr;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (desktop == nullptr) return nullptr;
  GError* error = nullptr;
  const gint apps = atspi_accessible_get_child_count(desktop, &error);
  clear(error);
  ElementPtr result;
  for (gint i = 0; i < apps && !result; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
    clear(error);
    if (app == nullptr) continue;
    const guint appPid = atspi_accessible_get_process_id(app, &error);
    clear(error);
    if (static_cast<pid_t>(appPid) == pid) {
      int budget = kMaxVisitedElements;
      if (AtspiAccessible* focused = findFocused(app, budget)) {
        gchar* toolkit = atspi_accessible_get_toolkit_name(app, &error);
        clear(error);
        const bool qt = toolkit != nullptr && std::string_view(toolkit) == "Qt";
        g_free(toolkit);
        result = std::make_shared<AtspiElement>(focused, qt);
      }
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return result;
}

std::optional<std::string> AtspiTextFieldAccess::copyStringAttribute(Attribute attribute, const ElementPtr& element) {
  AtspiElement* e = asElement(element);
  if (e == nullptr) return std::nullopt;
  auto value = wholeText(e);
  if (attribute == Attribute::Value || !value) return value;
  const auto range = selectedRange(element);
  if (!range) return std::nullopt;
  const std::u16string v = text::toUtf16(*value);
  if (range->location + range->length > static_cast<long>(v.size())) return std::nullopt;
  return text::fromUtf16(v.substr(static_cast<std::size_t>(range->location), static_cast<std::size_t>(range->length)));
}

std::optional<AccessibleTextPort::Range> AtspiTextFieldAccess::selectedRange(const ElementPtr& element) {
  AtspiElement* e = asElement(element);
  if (e == nullptr) return std::nullopt;
  const auto sel = nativeSelection(e);
  const auto value = wholeText(e);
  if (!sel || !value) return std::nullopt;
  const long start = toUtf16Offset(e, *value, sel->start);
  const long end = toUtf16Offset(e, *value, sel->end);
  return Range{start, end - start};
}

AccessibleTextPort::Settable AtspiTextFieldAccess::isSelectedTextSettable(const ElementPtr& element) {
  AtspiElement* e = asElement(element);
  if (e == nullptr) return {kErrorNoText, false};
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(e->accessible);
  if (editable == nullptr) return {0, false};
  g_object_unref(editable);
  return {0, hasState(e->accessible, ATSPI_STATE_EDITABLE)};
}

AccessibleTextPort::ErrorCode AtspiTextFieldAccess::setSelectedText(const ElementPtr& element, std::string_view text) {
  AtspiElement* e = asElement(element);
  if (e == nullptr) return kErrorNoText;
  const auto sel = nativeSelection(e);
  if (!sel) return kErrorNoText;
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(e->accessible);
  if (editable == nullptr) return kErrorNoText;
  GError* error = nullptr;
  ErrorCode result = 0;
  if (sel->end > sel->start) {
    atspi_editable_text_delete_text(editable, sel->start, sel->end, &error);
    if (error != nullptr) result = error->code != 0 ? error->code : kErrorCall;
    clear(error);
  }
  if (result == 0) {
    const std::string s(text);
    // Qt cuts the inserted string to this many UTF-16 units; GTK reads it as a byte count.
    const gint length = e->offsetsAreUtf16 ? static_cast<gint>(text::utf16Length(s)) : static_cast<gint>(s.size());
    const gboolean ok = atspi_editable_text_insert_text(editable, sel->start, s.c_str(), length, &error);
    if (error != nullptr) {
      result = error->code != 0 ? error->code : kErrorCall;
    } else if (!ok) {
      result = kErrorCall;
    }
    clear(error);
  }
  g_object_unref(editable);
  return result;
}

}  // namespace koravo
