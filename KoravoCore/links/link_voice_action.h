// What a saved link called by voice does: open it, or type its address into the focused field.
#pragma once

#include "KoravoCore/i18n/strings.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

enum class LinkVoiceAction { open, insert };

inline constexpr std::array<LinkVoiceAction, 2> kAllLinkVoiceActions{LinkVoiceAction::open, LinkVoiceAction::insert};

// "open" or "insert"; also the action's identity.
std::string_view rawValue(LinkVoiceAction action);
std::optional<LinkVoiceAction> linkVoiceActionFromRawValue(std::string_view raw);
// "リンクを開く" or "URLを入力する", localized.
std::string title(LinkVoiceAction action, DisplayLanguage language);

}  // namespace koravo
