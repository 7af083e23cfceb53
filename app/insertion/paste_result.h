// Result codes of paste delivery and selection replacement, with the messages users see.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

enum class PasteResult : std::uint8_t {
  ok = 0,
  accessibilityDenied = 1,
  noTarget = 2,
  selectionChanged = 3,
  unsupportedField = 4,
  unconfirmed = 5,
  unchanged = 6,
  // The target never came (or did not stay) in front, so no key was sent; the text is in the history.
  notFrontmost = 7,
  // Synthetic keys could not be sent at all (no X display); nothing was typed.
  keysUnavailable = 8,
  // A browser in front that started before the accessibility bus was switched on shows no page on it.
  browserRestartNeeded = 9,
};

// The Japanese message for a browser that must be restarted once to show its pages' fields.
inline constexpr const char* kBrowserRestartMessage =
    "このブラウザはアクセシビリティを有効にする前に起動されたため、ページの入力欄を読めません。ブラウザを一度再起動してください";

// None for ok; otherwise the message in the display language of this run.
std::optional<std::string> pasteFailureMessage(PasteResult result);
// The Japanese message (the string table's key); none for ok.
std::optional<std::string> pasteFailureMessageKey(PasteResult result);

// The capsule's one line for a message of ours that is too long for it, in the display language of this
// run: what to do, said short. None for any other message. `message` may be the Japanese key or its
// translation; the history and the last error keep the whole message.
std::optional<std::string> pasteFailureCapsuleText(std::string_view message);

}  // namespace koravo
