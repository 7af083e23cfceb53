// Script classes of Japanese text by Unicode scalar, as the Japanese text rules count them.
#pragma once

#include <string_view>

namespace koravo::text {

// Kana U+3040…U+30FF or CJK unified ideographs U+4E00…U+9FFF.
constexpr bool isKanaOrKanji(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF);
}
constexpr bool isKanji(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }
constexpr bool isHiragana(char32_t c) { return c >= 0x3041 && c <= 0x309F; }
// Katakana letters U+30A1…U+30FA; the long-vowel mark "ー" (U+30FC) is not one.
constexpr bool isKatakanaLetter(char32_t c) { return c >= 0x30A1 && c <= 0x30FA; }
constexpr char32_t kLongVowelMark = 0x30FC;

// All of the classes above lie in the BMP, so UTF-16 code units can be tested one by one.
bool containsKanaOrKanji(std::u16string_view text);
bool containsKatakanaLetter(std::u16string_view text);

// True when any Unicode scalar of the text is a CJK unified ideograph (U+4E00…U+9FFF).
bool containsKanji(std::u16string_view text);
bool containsKanji(std::string_view utf8);

}  // namespace koravo::text
