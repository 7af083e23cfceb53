/*
 * Maps each hotkey action to the fixed name used in storage and to the title shown to the user.
 * The stored names do not depend on the display language; the titles are looked up in the string
 * table by their Japanese text.
 */
#include "KoravoCore/shortcuts/shortcut_action.h"

namespace koravo {

std::string_view shortcutActionRawValue(ShortcutAction action) {
  switch (action) {
    case ShortcutAction::pushToTalk: return "pushToTalk";
    case ShortcutAction::handsFree: return "handsFree";
    case ShortcutAction::appLaunch: return "appLaunch";
    case ShortcutAction::linkLaunch: return "linkLaunch";
    case ShortcutAction::webSearch: return "webSearch";
  }
  return "pushToTalk";
}

// Searches by the forward mapping, so a new action is found only once it is in both
// allShortcutActions and that switch. The match is exact, including case.
std::optional<ShortcutAction> shortcutActionFromRawValue(std::string_view raw) {
  for (auto action : allShortcutActions) {
    if (shortcutActionRawValue(action) == raw) return action;
  }
  return std::nullopt;
}

std::string_view shortcutActionTitleKey(ShortcutAction action) {
  switch (action) {
    case ShortcutAction::pushToTalk: return "音声入力";
    case ShortcutAction::handsFree: return "ハンズフリー";
    case ShortcutAction::appLaunch: return "アプリ操作";
    case ShortcutAction::linkLaunch: return "リンク呼び出し";
    case ShortcutAction::webSearch: return "Web検索";
  }
  return "音声入力";
}

std::string shortcutActionTitle(ShortcutAction action, DisplayLanguage language) {
  return localized(shortcutActionTitleKey(action), language);
}

}  // namespace koravo
