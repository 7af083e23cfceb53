// Rough English sound keys for matching a heard word against a dictionary term: letters-and-digits form,
// a folded spelling, its consonant skeleton and a vowel-tolerant edit distance.
#pragma once

#include <string>
#include <string_view>

namespace koravo {

class EnglishSound {
 public:
  EnglishSound() = delete;

  // The lower-cased letters and digits of `text` (any script), in order.
  static std::string compact(std::string_view text);
  // The sound key: `compact` with silent and equivalent spellings folded ("ph" → "f", "ck" → "k", …) and
  // runs of one repeated character collapsed.
  static std::string fold(std::string_view text);
  // The consonant skeleton of a sound key: its first character, then the others without vowels and "h",
  // voiced consonants made voiceless, repeats dropped.
  static std::string skeleton(std::string_view key);
  // Edit distance where a vowel replacing a vowel costs half.
  static double distance(std::string_view a, std::string_view b);
};

}  // namespace koravo
