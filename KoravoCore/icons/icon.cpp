/*
 * Converts icons to their names and back through one array indexed by the enumeration's values.
 * This relies on the enumerators running from 0 without gaps, in the same order as the names.
 */
#include "KoravoCore/icons/icon.h"

namespace koravo {

namespace {

// In the order of the enumeration, so the case's value indexes its name.
constexpr std::array<std::string_view, kIconCount> kRawValues{
    "mic", "text-cursor-input", "sparkles", "check", "send", "circle-alert", "audio-lines",
    "audio-waveform", "ellipsis", "circle-check", "circle-dashed", "settings", "type", "book-a",
    "mic-off", "x", "undo-2", "history", "play", "square", "copy", "search", "trash-2", "bot",
    "message-circle", "bell", "corner-down-left", "users", "calendar", "mail", "circle", "map-pin",
    "triangle-alert", "pencil", "clock", "chevron-left", "chevron-right", "image", "video", "paperclip",
    "external-link", "git-pull-request", "git-merge", "git-pull-request-closed",
    "git-pull-request-draft", "plug"};

constexpr std::array<Icon, kIconCount> makeAllIcons() {
  std::array<Icon, kIconCount> all{};
  for (std::size_t i = 0; i < kIconCount; ++i) all[i] = static_cast<Icon>(i);
  return all;
}

// Fails to compile when `plug` is no longer at the last index. It does not check the names: too
// few of them would still compile and leave empty ones at the end.
static_assert(static_cast<std::size_t>(Icon::plug) + 1 == kIconCount);

}  // namespace

const std::array<Icon, kIconCount> kAllIcons = makeAllIcons();

std::string_view rawValue(Icon icon) {
  const auto index = static_cast<std::size_t>(icon);
  // A value cast from outside the range gives an empty name instead of a read past the array.
  return index < kRawValues.size() ? kRawValues[index] : std::string_view{};
}

std::optional<Icon> iconFromRawValue(std::string_view raw) {
  for (std::size_t i = 0; i < kRawValues.size(); ++i) {
    if (kRawValues[i] == raw) return static_cast<Icon>(i);
  }
  return std::nullopt;
}

}  // namespace koravo
