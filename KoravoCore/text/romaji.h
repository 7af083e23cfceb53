// Kana → Latin transcription in Hepburn with macrons for long vowels ("トウキョウ" → "tōkyō"), the
// reading form that the Japanese tokenizer attaches to its tokens.
#pragma once

#include <string>
#include <string_view>

namespace koravo::text {

// Hiragana and katakana in, lower-case Hepburn (UTF-8) out. A small tsu is written "~tsu" and left for
// the reader to fold into the next consonant; any character that is not kana is copied unchanged.
std::string kanaToLatin(std::u16string_view kana);

// True when every code unit is hiragana, katakana or the long-vowel mark, and there is at least one.
bool isAllKana(std::u16string_view text);

}  // namespace koravo::text
