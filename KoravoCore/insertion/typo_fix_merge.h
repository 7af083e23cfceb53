// The Japanese typo fix keeps, of a model's corrected text, only the replacements that sound like what
// they replace (a mistaken kana-kanji conversion, a mistyped kana); added, dropped and reworded text
// is undone. Sound is compared on romanised readings. Pure.
#pragma once

#include "KoravoCore/text/japanese_tokenizer.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace koravo::SelectionEditor {

std::string mergeTypoFixes(std::string_view source, std::string_view corrected,
                           const text::JapaneseTokenizer& tokenizer = text::japaneseTokenizer());
bool soundsAlike(std::string_view a, std::string_view b,
                 const text::JapaneseTokenizer& tokenizer = text::japaneseTokenizer());
// Levenshtein distance over characters.
std::size_t editDistance(std::string_view a, std::string_view b);

}  // namespace koravo::SelectionEditor
