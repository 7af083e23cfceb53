// The application's pictograms: one case per line icon it draws, named after the icon in the Lucide set.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace koravo {

enum class Icon {
  mic, textCursorInput, sparkles, check, send, circleAlert, audioLines, audioWaveform, ellipsis,
  circleCheck, circleDashed, settings, type, bookA, micOff, x, undo2, history, play, square, copy,
  search, trash2, bot, messageCircle, bell, cornerDownLeft, users, calendar, mail, circle, mapPin,
  triangleAlert, pencil, clock, chevronLeft, chevronRight, image, video, paperclip, externalLink,
  gitPullRequest, gitMerge, gitPullRequestClosed, gitPullRequestDraft, plug
};

inline constexpr std::size_t kIconCount = 46;
extern const std::array<Icon, kIconCount> kAllIcons;

// The kebab-case name: "text-cursor-input", "undo-2", "book-a", "x".
std::string_view rawValue(Icon icon);
// Matches the 46 raw values exactly; any other text gives none.
std::optional<Icon> iconFromRawValue(std::string_view raw);

}  // namespace koravo
