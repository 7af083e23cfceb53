// Short Japanese instructions over a selected text ("カタカナにして", "全角にして", "一行にして",
// "箇条書きにして" …) carried out at once by fixed rules, without a language model. Stateless.
#pragma once

#include "KoravoCore/text/japanese_tokenizer.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace koravo {

class SelectionEditRules {
 public:
  SelectionEditRules() = delete;

  // The replacement for `selection`, or none when no rule takes the instruction. An empty replacement
  // is an answer (a deletion). Has no side effects, so it may be used as a probe.
  static std::optional<std::string> apply(std::string_view instruction, std::string_view selection);

  // Punctuation, white space, demonstratives and a polite request ending removed.
  static std::string normalize(std::string_view instruction);
  // True when a phrase of the list, normalised alike, is canonically equivalent to `normalized`.
  static bool matches(std::string_view normalized, std::span<const std::string_view> phrases);
  // Each word holding a kanji replaced by its reading in hiragana; words without a reading stay.
  static std::string kanjiReadings(std::string_view text,
                                   const text::JapaneseTokenizer& tokenizer = text::japaneseTokenizer());
  // The text as "・" lines, or none when it does not read as a list.
  static std::optional<std::string> bulletList(std::string_view text);
};

}  // namespace koravo
