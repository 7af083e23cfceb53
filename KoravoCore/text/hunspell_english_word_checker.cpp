/*
 * Splits a text into words and asks Hunspell about each, stopping at the first one it rejects. The
 * dictionary is loaded in the constructor or not at all, and the pointer to it then decides
 * whether anything is checked. The lock is held for one word at a time, so calls from several
 * threads can interleave.
 */
#include "KoravoCore/text/hunspell_english_word_checker.h"

#include <hunspell/hunspell.hxx>
#include <unicode/uchar.h>

#include <filesystem>
#include <system_error>

#include "KoravoCore/text/utf8.h"

namespace koravo::text {
namespace {

bool isReadableFile(const std::string& path) {
  // The error_code overload turns a missing or unreachable path into false instead of an
  // exception.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

bool isWordCharacter(char32_t c) {
  return u_isUAlphabetic(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c)) || c == U'\'' ||
         c == U'’';
}

}  // namespace

HunspellEnglishWordChecker::HunspellEnglishWordChecker(std::string affixPath, std::string dictionaryPath) {
  // Hunspell given a missing file neither fails nor says so; it just rejects every word.
  if (isReadableFile(affixPath) && isReadableFile(dictionaryPath)) {
    hunspell_ = std::make_unique<Hunspell>(affixPath.c_str(), dictionaryPath.c_str());
  }
}

// Defined here because the header only forward-declares Hunspell, and unique_ptr needs the
// complete type to delete it.
HunspellEnglishWordChecker::~HunspellEnglishWordChecker() = default;

const HunspellEnglishWordChecker& HunspellEnglishWordChecker::shared() {
  static const HunspellEnglishWordChecker checker;
  return checker;
}

bool HunspellEnglishWordChecker::hasNoMisspelling(std::string_view text) const {
  if (!hunspell_) return true;
  const std::u32string characters = toCodePoints(text);
  std::size_t i = 0;
  while (i < characters.size()) {
    // Each run of word characters is one word; apostrophes at its edges are quotation marks.
    while (i < characters.size() && !isWordCharacter(characters[i])) ++i;
    std::size_t end = i;
    while (end < characters.size() && isWordCharacter(characters[end])) ++end;
    std::size_t first = i;
    std::size_t last = end;
    while (first < last && (characters[first] == U'\'' || characters[first] == U'’')) ++first;
    while (last > first && (characters[last - 1] == U'\'' || characters[last - 1] == U'’')) --last;
    // Moved on before the empty check, so a run of apostrophes alone cannot stall the loop.
    // 'don't' in quotes is checked as don't.
    i = end;
    if (first == last) continue;
    const std::string word = fromCodePoints(std::u32string_view(characters).substr(first, last - first));
    std::lock_guard guard(mutex_);
    if (!hunspell_->spell(word)) return false;
  }
  return true;
}

}  // namespace koravo::text
