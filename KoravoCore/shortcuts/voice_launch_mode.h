// What a capture records for: plain dictation, or the spoken name of an app, a saved link or a search.
#pragma once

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

}  // namespace koravo
