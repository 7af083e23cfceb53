/*
 * Holds the rules for a full set of hotkeys and its stored JSON form. Decoding checks only the
 * form of the data; whether the gestures can live together is decided by
 * validateShortcutAssignments, which checks the kinds of the two required actions, then each
 * shortcut by itself, then the pairs that share a first modifier. Most steps walk
 * allShortcutActions, so that order fixes the order of the JSON members and which problem is
 * reported first.
 */
#include "KoravoCore/shortcuts/shortcut_assignments.h"
#include "KoravoCore/shortcuts/shortcut_labels.h"
#include "KoravoCore/support/bounded_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace koravo {
namespace {

using Kind = KeyShortcut::Kind;

struct Entry {
  ShortcutAction action;
  KeyShortcut shortcut;
};

// Leaves out unassigned actions. Push-to-talk comes first and hands-free second, as both always
// have a shortcut; pairAccepted relies on this order.
std::vector<Entry> setEntries(const ShortcutAssignments& a) {
  std::vector<Entry> entries;
  for (auto action : allShortcutActions) {
    if (auto shortcut = a.shortcut(action)) entries.push_back({action, std::move(*shortcut)});
  }
  return entries;
}

bool sharesKey(const std::vector<KeyCode>& a, const std::vector<KeyCode>& b) {
  return std::any_of(a.begin(), a.end(),
                     [&](KeyCode k) { return std::find(b.begin(), b.end(), k) != b.end(); });
}

// Checks one shortcut without comparing it with the others, except that a chord is also checked
// against the push-to-talk key. The result is a string-table key, not yet localized.
std::optional<std::string_view> entryProblem(const Entry& entry, const ShortcutAssignments& all) {
  using namespace shortcut_messages;
  const auto& s = entry.shortcut;
  if (!isModifierKeyCode(s.modifierKeyCode)) return unsupportedModifier;
  switch (s.kind) {
    case Kind::keyCombo: {
      const KeyCode key = s.regularKeyCode;
      // A combination needs an ordinary key with a code of at most 127, so a second modifier or a
      // code such as 200 is refused here. Return, Tab, Delete and Escape are refused with any
      // modifier.
      if (isModifierKeyCode(key) || key > 127 || key == keycode::returnKey || key == keycode::tab ||
          key == keycode::deleteKey || key == keycode::escape) {
        return keyNotAllowed;
      }
      if (isReservedEditingCombo(s)) return reservedEditingKey;
      return std::nullopt;
    }
    case Kind::modifierChord: {
      const auto& ptt = all.pushToTalk;
      // A chord grows out of the push-to-talk hold, so its first key must be exactly that held
      // key, side included. With push-to-talk held on right Option, a chord that starts with left
      // Option is refused. The second key must be a modifier that does not count as equivalent to
      // the first.
      const bool ok = isModifierKeyCode(s.regularKeyCode) &&
                      !sharesKey(equivalentModifierKeys(s.regularKeyCode), {s.modifierKeyCode}) &&
                      ptt.kind == Kind::modifierHold && ptt.modifierKeyCode == s.modifierKeyCode;
      if (!ok) return chordNeedsHoldKey;
      return std::nullopt;
    }
    case Kind::modifierHold:
    case Kind::doubleTap:
      // These gestures use one key, so a leftover second code means the stored text was not made
      // by hold or doubleTapOf.
      if (s.regularKeyCode != 0) return malformedShortcut;
      return std::nullopt;
  }
  return std::nullopt;
}

// Expects two entries with the same first modifier, a being the earlier action, and says whether
// their gestures can still be told apart. What no line below accepts is a conflict: a hold on
// right Option and a combination of right Option with A are refused, while right Option with A and
// right Option with B are accepted.
bool pairAccepted(const Entry& a, const Entry& b) {
  const Kind ka = a.shortcut.kind;
  const Kind kb = b.shortcut.kind;
  if ((ka == Kind::modifierHold && kb == Kind::doubleTap) || (ka == Kind::doubleTap && kb == Kind::modifierHold)) {
    return true;
  }
  if (ka == Kind::keyCombo && kb == Kind::keyCombo && a.shortcut.regularKeyCode != b.shortcut.regularKeyCode) {
    return true;
  }
  if (ka == Kind::modifierChord && kb == Kind::doubleTap) return true;
  // Needs no check that push-to-talk is a hold, because entryProblem has already refused a chord
  // without one.
  if (kb == Kind::modifierChord && (a.action == ShortcutAction::pushToTalk || ka == Kind::doubleTap)) return true;
  // Two chords differ by their second keys, compared as sets of equivalent keys rather than as
  // single codes.
  if (ka == Kind::modifierChord && kb == Kind::modifierChord &&
      !sharesKey(equivalentModifierKeys(a.shortcut.regularKeyCode),
                 equivalentModifierKeys(b.shortcut.regularKeyCode))) {
    return true;
  }
  return false;
}

std::string conflictMessage(const Entry& a, const Entry& b, DisplayLanguage language) {
  using namespace shortcut_messages;
  std::string message = localized(conflictOpen, language);
  message += shortcutActionTitle(a.action, language);
  message += localized(conflictTitleEnd, language);
  message += shortcutDisplayLabel(a.shortcut, language);
  message += localized(conflictAnd, language);
  message += shortcutActionTitle(b.action, language);
  message += localized(conflictTitleEnd, language);
  message += shortcutDisplayLabel(b.shortcut, language);
  message += localized(conflictTail, language);
  return message;
}

}  // namespace

std::optional<KeyShortcut> ShortcutAssignments::shortcut(ShortcutAction action) const {
  switch (action) {
    case ShortcutAction::pushToTalk: return pushToTalk;
    case ShortcutAction::handsFree: return handsFree;
    case ShortcutAction::appLaunch: return appLaunch;
    case ShortcutAction::linkLaunch: return linkLaunch;
    case ShortcutAction::webSearch: return webSearch;
  }
  return std::nullopt;
}

// Push-to-talk and hands-free cannot be unassigned: an empty value leaves them as they are. For
// the three launch actions it clears the shortcut.
void ShortcutAssignments::setShortcut(ShortcutAction action, std::optional<KeyShortcut> shortcut) {
  switch (action) {
    case ShortcutAction::pushToTalk:
      if (shortcut) pushToTalk = std::move(*shortcut);
      return;
    case ShortcutAction::handsFree:
      if (shortcut) handsFree = std::move(*shortcut);
      return;
    case ShortcutAction::appLaunch: appLaunch = std::move(shortcut); return;
    case ShortcutAction::linkLaunch: linkLaunch = std::move(shortcut); return;
    case ShortcutAction::webSearch: webSearch = std::move(shortcut); return;
  }
}

// Unassigned actions are left out rather than written as null. The ordered object keeps the
// members in action order, so equal sets give equal text.
std::optional<std::string> ShortcutAssignments::encodeStored() const {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (auto action : allShortcutActions) {
    if (auto s = shortcut(action)) object[std::string(shortcutActionRawValue(action))] = s->rawValue();
  }
  try {
    // Writing the text is where nlohmann::json finds a label that is not valid UTF-8 and throws.
    return object.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// Any bad member rejects the whole set, so a caller never gets a mix of stored and default
// shortcuts. Members with unknown names are ignored.
std::optional<ShortcutAssignments> ShortcutAssignments::decodeStored(std::string_view data) {
  const auto json = parseBoundedJson(data);
  if (!json.is_object()) return std::nullopt;
  ShortcutAssignments result;
  for (auto action : allShortcutActions) {
    const bool required = action == ShortcutAction::pushToTalk || action == ShortcutAction::handsFree;
    const auto it = json.find(std::string(shortcutActionRawValue(action)));
    if (it == json.end() || it->is_null()) {
      // Without this the default shortcut in result would pass for a stored one.
      if (required) return std::nullopt;
      result.setShortcut(action, std::nullopt);
      continue;
    }
    if (!it->is_string()) return std::nullopt;
    auto shortcut = KeyShortcut::fromRawValue(it->get_ref<const std::string&>());
    if (!shortcut) return std::nullopt;
    result.setShortcut(action, std::move(shortcut));
  }
  return result;
}

bool isReservedEditingCombo(const KeyShortcut& s) {
  if (s.kind != Kind::keyCombo) return false;
  // A PC keyboard edits and quits with Ctrl; Super (the stored Command keys) with those letters is
  // kept back as well.
  const KeyCode m = s.modifierKeyCode;
  const KeyCode key = s.regularKeyCode;
  const bool editingModifier = m == keycode::leftCommand || m == keycode::rightCommand ||
                               m == keycode::leftControl || m == keycode::rightControl;
  const bool editingKey = key == keycode::a || key == keycode::z || key == keycode::x || key == keycode::c ||
                          key == keycode::v || key == keycode::q || key == keycode::w;
  return editingModifier && editingKey;
}

ShortcutAssignments withoutReservedOptionalCombos(ShortcutAssignments assignments) {
  for (auto action : allShortcutActions) {
    // The two required actions cannot be cleared, so a reserved combination there stays and
    // validateShortcutAssignments reports it.
    if (action == ShortcutAction::pushToTalk || action == ShortcutAction::handsFree) continue;
    const auto shortcut = assignments.shortcut(action);
    if (shortcut && isReservedEditingCombo(*shortcut)) assignments.setShortcut(action, std::nullopt);
  }
  return assignments;
}

std::optional<std::string> validateShortcutAssignments(const ShortcutAssignments& a, DisplayLanguage language) {
  using namespace shortcut_messages;
  // Comes before the checks of single shortcuts so that the message speaks of the action;
  // entryProblem would only say that a chord needs the hold key.
  if (a.pushToTalk.kind == Kind::modifierChord || a.handsFree.kind == Kind::modifierChord) {
    return localized(chordOnlyForLaunch, language);
  }
  if (a.pushToTalk.kind == Kind::doubleTap || a.handsFree.kind == Kind::modifierHold) {
    return localized(wrongGestureKind, language);
  }
  const auto entries = setEntries(a);
  for (const auto& entry : entries) {
    if (auto problem = entryProblem(entry, a)) return localized(*problem, language);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      const auto& first = entries[i];
      const auto& second = entries[j];
      // Shortcuts with different first modifiers are not compared. The codes tell left from right,
      // so the two Option keys count as different here.
      if (first.shortcut.modifierKeyCode != second.shortcut.modifierKeyCode) continue;
      if (!pairAccepted(first, second)) return conflictMessage(first, second, language);
    }
  }
  return std::nullopt;
}

}  // namespace koravo
