// Recognises a voiced request to send at the end of a Japanese dictation ("、送信して", "このまま送って")
// and cuts it off, so the caller can insert the rest and then send.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace koravo {

class SendCommand {
 public:
  SendCommand() = delete;

  // The text before the phrase, trimmed and ending in "。", "？" or "！" ("。" is added otherwise);
  // nothing when the text does not end with the phrase or nothing would be left to send.
  static std::optional<std::string> strip(std::string_view text);
};

}  // namespace koravo
