// The ICU script and width transforms the selection edits use (hiragana ↔ katakana, full ↔ half
// width) and locale-independent full case mapping. Safe to call from any thread.
#pragma once

#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace koravo::text {

enum class Transform {
  hiraganaToKatakana,  // ICU "Hiragana-Katakana", forward
  katakanaToHiragana,  // the same, backwards
  fullToHalfWidth,     // ICU "Fullwidth-Halfwidth", forward
  halfToFullWidth,     // the same, backwards
};

icu::UnicodeString transliterated(const icu::UnicodeString& text, Transform transform);

// Full Unicode case mapping under the root locale (no Turkish dotless i, "ß" → "SS").
icu::UnicodeString upperCased(const icu::UnicodeString& text);
icu::UnicodeString lowerCased(const icu::UnicodeString& text);
// The same lower-case mapping for UTF-8 text.
std::string lowerCasedUtf8(std::string_view utf8);

}  // namespace koravo::text
