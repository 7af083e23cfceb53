// What a capture records for: plain dictation, or the spoken name of an app, a saved link or a search.
#pragma once

#include <optional>
#include <string_view>

namespace koravo {

enum class VoiceLaunchMode { dictation, apps, links, search };

constexpr std::string_view voiceLaunchModeRawValue(VoiceLaunchMode mode) {
  switch (mode) {
    case VoiceLaunchMode::dictation: return "dictation";
    case VoiceLaunchMode::apps: return "apps";
    case VoiceLaunchMode::links: return "links";
    case VoiceLaunchMode::search: return "search";
  }
  return "dictation";
}

constexpr std::optional<VoiceLaunchMode> voiceLaunchModeFromRawValue(std::string_view raw) {
  for (auto mode : {VoiceLaunchMode::dictation, VoiceLaunchMode::apps, VoiceLaunchMode::links,
                    VoiceLaunchMode::search}) {
    if (voiceLaunchModeRawValue(mode) == raw) return mode;
  }
  return std::nullopt;
}

}  // namespace koravo
