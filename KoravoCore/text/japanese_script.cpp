#include "KoravoCore/text/japanese_script.h"

#include <algorithm>

namespace koravo::text {

bool containsKanaOrKanji(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return isKanaOrKanji(c); });
}

bool containsKatakanaLetter(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return isKatakanaLetter(c); });
}

bool containsKanji(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return isKanji(c); });
}

bool containsKanji(std::string_view utf8) {
  // U+4E00…U+9FFF are the three-byte sequences led by 0xE5…0xE9, or by 0xE4 with a second byte of
  // 0xB8 or more; lead bytes never occur as continuation bytes, so no decoding is needed.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b >= 0xE5 && b <= 0xE9) return true;
    if (b == 0xE4 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0xB8) return true;
  }
  return false;
}

}  // namespace koravo::text
