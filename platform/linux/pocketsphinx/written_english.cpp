/*
 * Capitalises a copy of the recognised text word by word, changing single letters in place, so
 * length and spacing stay as they came.
 */
#include "platform/linux/pocketsphinx/written_english.h"

#include <array>

namespace koravo::WrittenEnglish {
namespace {

// Compares whole words in lower case, so "it" or "in" does not match.
bool isPronounI(std::string_view word) {
  static constexpr std::array<std::string_view, 5> kForms{"i", "i'm", "i'll", "i've", "i'd"};
  for (std::string_view form : kForms) {
    if (word == form) return true;
  }
  return false;
}

}  // namespace

std::string words(std::string_view text, bool startsDictation) {
  std::string written(text);
  bool first = startsDictation;
  std::size_t at = 0;
  while (at < written.size()) {
    if (written[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = written.find(' ', at);
    if (end == std::string::npos) end = written.size();
    const std::string_view word(written.data() + at, end - at);
    // The dictionary's words are ASCII; a word that starts with an apostrophe ("'bout") keeps it small.
    if ((first || isPronounI(word)) && written[at] >= 'a' && written[at] <= 'z') {
      written[at] = static_cast<char>(written[at] - 'a' + 'A');
    }
    // Cleared even when the first word had no letter to raise: "'bout time" stays as it is, "time"
    // included.
    first = false;
    at = end;
  }
  return written;
}

}  // namespace koravo::WrittenEnglish
