#pragma once
// PocketSphinx hands out lower-case dictionary words; people write English otherwise. What the words
// alone tell is put right: a dictation's first letter and the pronoun "I" with its contractions. Where a
// sentence ends is not known, so no other capital and no punctuation is guessed.

#include <string>
#include <string_view>

namespace koravo::WrittenEnglish {

// Recognised words separated by single spaces (a leading space kept), as written; `startsDictation`
// when they are the first words of a dictation.
std::string words(std::string_view text, bool startsDictation);

}  // namespace koravo::WrittenEnglish
