/*
 * Converts a voice action to its raw text and back, and to a localized title; the way back
 * compares against rawValue, so both directions share one spelling.
 */
#include "KoravoCore/links/link_voice_action.h"

namespace koravo {

std::string_view rawValue(LinkVoiceAction action) {
  switch (action) {
    case LinkVoiceAction::open:
      return "open";
    case LinkVoiceAction::insert:
      return "insert";
  }
  return "open";
}

// Matching is exact, so "Open" or an empty string gives nothing.
std::optional<LinkVoiceAction> linkVoiceActionFromRawValue(std::string_view raw) {
  for (auto action : kAllLinkVoiceActions) {
    if (rawValue(action) == raw) return action;
  }
  return std::nullopt;
}

std::string title(LinkVoiceAction action, DisplayLanguage language) {
  switch (action) {
    case LinkVoiceAction::open:
      return localized("リンクを開く", language);
    case LinkVoiceAction::insert:
      return localized("URLを入力する", language);
  }
  return {};
}

}  // namespace koravo
