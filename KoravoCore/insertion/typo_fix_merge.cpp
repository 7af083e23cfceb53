/*
 * Merges a corrected text into its source, taking a replacement only when both sides read alike. A
 * sequence difference marks the characters removed from the source and inserted by the correction;
 * each run of changes is gathered until the next common character and then settled as a whole. The
 * sound test compares the tokenizer's readings by edit distance, with more room for longer
 * readings.
 */
#include "KoravoCore/insertion/typo_fix_merge.h"

#include "KoravoCore/formatting/phonetic_dictionary.h"
#include "KoravoCore/text/sequence_difference.h"
#include "KoravoCore/text/utf8.h"

#include <algorithm>
#include <vector>

namespace koravo::SelectionEditor {

std::size_t editDistance(std::string_view a8, std::string_view b8) {
  const std::vector<std::string> a = text::graphemes(a8);
  const std::vector<std::string> b = text::graphemes(b8);
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous row's value at j - 1, which row[j - 1] has already lost, so one row is
    // enough.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool soundsAlike(std::string_view a, std::string_view b, const text::JapaneseTokenizer& tokenizer) {
  const std::string ka = PhoneticDictionary::reading(a, tokenizer);
  const std::string kb = PhoneticDictionary::reading(b, tokenizer);
  if (ka.empty() || kb.empty()) return false;
  if (ka == kb) return true;
  const std::size_t m = std::min(ka.size(), kb.size());  // readings are ASCII
  // Readings of 4 to 7 bytes allow one edit and 8 to 11 allow two; below 4 the division would give
  // 0, so one is granted.
  const std::size_t allowance = m < 4 ? 1 : m / 4;
  return editDistance(ka, kb) <= allowance;
}

std::string mergeTypoFixes(std::string_view source, std::string_view corrected,
                           const text::JapaneseTokenizer& tokenizer) {
  const std::vector<std::string> s = text::graphemes(source);
  const std::vector<std::string> c = text::graphemes(corrected);
  const text::SequenceDifference diff = text::sequenceDifference(s, c);
  std::string out;
  std::string lastCharacter;
  std::string removed;
  std::string inserted;
  const auto resolve = [&](const std::string& next) {
    // A run with only removed text is written back; one with only inserted text enters neither
    // branch and is cleared.
    if (!removed.empty() && inserted.empty()) {
      out += removed;
      lastCharacter = text::graphemes(removed).back();
    } else if (!removed.empty()) {
      // The second test adds the characters on both sides, since the reading of a kanji can depend
      // on its neighbours.
      const bool alike = soundsAlike(removed, inserted, tokenizer) ||
                         soundsAlike(lastCharacter + removed + next, lastCharacter + inserted + next, tokenizer);
      const std::string& kept = alike ? inserted : removed;
      out += kept;
      lastCharacter = text::graphemes(kept).back();
    }
    removed.clear();
    inserted.clear();
  };
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < s.size() || o < c.size()) {
    if (i < s.size() && diff.removed[i]) {
      removed += s[i++];
    } else if (o < c.size() && diff.inserted[o]) {
      inserted += c[o++];
    } else {
      // The pending run comes before this common character, so it must be settled before the
      // character is written.
      resolve(s[i]);
      out += s[i];
      lastCharacter = s[i];
      ++i;
      ++o;
    }
  }
  // A run at the very end has no common character after it to settle it.
  resolve("");
  return out;
}

}  // namespace koravo::SelectionEditor
