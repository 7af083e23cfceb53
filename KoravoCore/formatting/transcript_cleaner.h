// Clean-up of a Japanese transcript (voiced fillers and stray commas), and the checks that tell whether
// a language model's rewrite has drifted too far from what was said.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace koravo {

class TranscriptCleaner {
 public:
  TranscriptCleaner() = delete;

  // Fillers are removed only at the start of the text or after "。、！？!?" or a line break, and only
  // when a comma follows them; the result is trimmed at both ends.
  static std::string removeFillers(std::string_view text);

  // True when `output` (the model's text) should be rejected in favour of `input` (the text it was
  // given): empty, longer than max(60, 2 × input) characters, or, for inputs of 8 characters or more,
  // less than 0.25 similar.
  static bool divergedTooMuch(std::string_view output, std::string_view input);

  // Jaccard similarity of the character bigrams of both texts, white space and "、。,.!?！？" removed.
  static double similarity(std::string_view a, std::string_view b);

  // In the order they are removed.
  static const std::array<std::string_view, 16> fillerPhrases;
};

}  // namespace koravo
