// Word segmentation of Japanese text with a Latin transcription per token: the source of particles,
// word boundaries and romanised readings for the Japanese text rules.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::text {

struct JapaneseToken {
  // UTF-16 offsets into the text that was tokenised.
  std::size_t begin = 0;
  std::size_t end = 0;
  // Hepburn with macrons ("tōkyō"); a small tsu is written "~tsu", so a lone one is exactly "~tsu".
  // None when the tokenizer has no reading for the token (Latin words, digits, punctuation, and kanji
  // in the fallback).
  std::optional<std::string> transcription;
  // The dictionary's katakana reading, when the tokenizer has one (MeCab words holding kana or kanji).
  std::optional<std::u16string> kana;
};

class JapaneseTokenizer {
 public:
  virtual ~JapaneseTokenizer() = default;
  // Tokens in text order; white space is never part of a token. Safe to call from any thread.
  virtual std::vector<JapaneseToken> tokenize(std::u16string_view text) const = 0;
  // Names what gives the tokens (engine and dictionary with its version), so readings kept between
  // runs are used only with the same one; empty when unknown, and then nothing is kept.
  virtual std::string identity() const { return {}; }
};

// MeCab over the IPADIC dictionary in that folder; when it cannot be opened, ICU word breaks with
// readings for kana-only words, and a line in the debug log saying so.
std::unique_ptr<JapaneseTokenizer> openJapaneseTokenizer(const std::string& ipadicDirectory);

// The process-wide tokenizer: MeCab with the IPADIC dictionary, or, when that dictionary cannot be
// opened, ICU word breaks with readings for kana-only words (logged once).
const JapaneseTokenizer& japaneseTokenizer();

}  // namespace koravo::text
