// The five things a global hotkey can be assigned to, in their fixed order.
#pragma once

#include "KoravoCore/i18n/strings.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

enum class ShortcutAction { pushToTalk, handsFree, appLaunch, linkLaunch, webSearch };

inline constexpr std::array<ShortcutAction, 5> allShortcutActions = {
    ShortcutAction::pushToTalk, ShortcutAction::handsFree, ShortcutAction::appLaunch,
    ShortcutAction::linkLaunch, ShortcutAction::webSearch};

std::string_view shortcutActionRawValue(ShortcutAction action);
std::optional<ShortcutAction> shortcutActionFromRawValue(std::string_view raw);

// The Japanese title, which is also the string-table key.
std::string_view shortcutActionTitleKey(ShortcutAction action);
std::string shortcutActionTitle(ShortcutAction action, DisplayLanguage language = DisplayLanguage::Japanese);

}  // namespace koravo
