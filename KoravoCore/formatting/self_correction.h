// Resolves a Japanese speaker's correction of themselves: "…10時、いや違う、11時です" keeps the right
// words and drops the wrong ones together with the cue.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "KoravoCore/text/japanese_tokenizer.h"

namespace koravo {

class SelfCorrection {
 public:
  SelfCorrection() = delete;

  // The input unchanged when no cue applies; at most 8 cues are examined.
  static std::string apply(std::string_view text,
                           const text::JapaneseTokenizer& tokenizer = text::japaneseTokenizer());

  static constexpr std::size_t maximumCues = 8;
  static const std::array<std::u16string_view, 5> correctionWords;
  static const std::array<std::u16string_view, 12> particles;
};

}  // namespace koravo
