// Romanised readings of Japanese text: tokens with lower-case ASCII readings (kanaToRomaji) and the
// joined reading key (romajiKey) by which names and dictionary terms are compared across scripts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "KoravoCore/text/japanese_tokenizer.h"

namespace koravo::text {

struct ReadingToken {
  // UTF-16 offsets into the text that was read; a lone small tsu before the token is included.
  std::size_t begin = 0;
  std::size_t end = 0;
  // Lower-case ASCII letters and digits, never empty.
  std::string reading;

  bool operator==(const ReadingToken&) const = default;
};

// Case, diacritics and width folded, then only ASCII letters and digits kept ("Tōkyō" → "tokyo").
std::string normalizedReading(std::string_view raw);

std::vector<ReadingToken> kanaToRomaji(std::u16string_view text,
                                       const JapaneseTokenizer& tokenizer = japaneseTokenizer());
// The same from tokens the tokenizer already gave for `text`, for callers that need both.
std::vector<ReadingToken> kanaToRomaji(std::u16string_view text, const std::vector<JapaneseToken>& tokens);
std::vector<ReadingToken> kanaToRomaji(std::string_view utf8,
                                       const JapaneseTokenizer& tokenizer = japaneseTokenizer());

// The readings of kanaToRomaji joined without separator; empty when no token has a reading.
std::string romajiKey(std::string_view utf8, const JapaneseTokenizer& tokenizer = japaneseTokenizer());
std::string romajiKey(std::u16string_view text, const JapaneseTokenizer& tokenizer = japaneseTokenizer());

}  // namespace koravo::text
