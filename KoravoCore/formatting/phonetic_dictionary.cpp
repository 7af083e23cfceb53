/*
 * Rewrites a transcript in two passes over one working UTF-16 text. The constructor turns
 * vocabulary entries into readings and literal aliases, sorts both longest first, and indexes the
 * readings by four-letter keys. apply first puts in the surfaces of kana and kanji aliases
 * standing as whole words, then romanises the result and asks candidates which terms some span of
 * tokens matches. replaceSpans then edits the text for one such term at a time. Token offsets
 * belong to one state of the text, so they have to be made again after every change.
 */
#include "KoravoCore/formatting/phonetic_dictionary.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "KoravoCore/text/japanese_script.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

namespace koravo {
namespace {

using icu::UnicodeString;

// Combining marks count as letters too; digits, spaces and punctuation do not.
bool isLetter(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0; }

bool containsLetter(std::u16string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    UChar32 c;
    // U16_NEXT moves i past a whole code point, surrogate pairs included, which is why the loop
    // has no step of its own.
    U16_NEXT(s.data(), i, s.size(), c);
    if (isLetter(c)) return true;
  }
  return false;
}

bool isKatakanaOrLongMark(char16_t c) { return text::isKatakanaLetter(c) || c == text::kLongVowelMark; }

bool startsWithKanaOrKanji(std::u16string_view s) { return !s.empty() && text::isKanaOrKanji(s.front()); }
bool endsWithKanaOrKanji(std::u16string_view s) { return !s.empty() && text::isKanaOrKanji(s.back()); }

// Whether replacing `span` by a term spelled `spelling` keeps the script the user meant: Latin and
// katakana spellings need katakana in the span, and an all-hiragana span never turns into kanji.
bool passesScriptCheck(std::u16string_view span, std::u16string_view spelling) {
  const bool spellingHasKanji = text::containsKanji(spelling);
  // A Latin spelling, or one with katakana but no kanji, is settled here: it may replace "ギットハブ"
  // but not a hiragana or kanji stretch that happens to sound alike.
  if (!text::containsKanaOrKanji(spelling) || (!spellingHasKanji && text::containsKatakanaLetter(spelling))) {
    return text::containsKatakanaLetter(span);
  }
  if (!spellingHasKanji) return true;
  bool anyLeft = false;
  for (std::size_t i = 0; i < span.size();) {
    UChar32 c;
    U16_NEXT(span.data(), i, span.size(), c);
    // Spaces and punctuation say nothing about the script, so "とう きょう" still counts as all
    // hiragana.
    if (u_isUWhiteSpace(c) || (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0) continue;
    anyLeft = true;
    // The long mark is let through with hiragana, so "らーめん" cannot turn into kanji either.
    if (!text::isHiragana(static_cast<char32_t>(c)) && static_cast<char32_t>(c) != text::kLongVowelMark)
      return true;
  }
  return !anyLeft;
}

// Exactly one inserted, deleted or substituted character apart.
bool oneEditApart(const std::string& a, const std::string& b) {
  const std::string& shorter = a.size() <= b.size() ? a : b;
  const std::string& longer = a.size() <= b.size() ? b : a;
  if (longer.size() - shorter.size() > 1) return false;
  // i stops at the first difference, and what follows it must agree. For "tokyo" and "tookyo" it
  // stops at 2, and "kyo" equals the longer string's rest from 3.
  std::size_t i = 0;
  while (i < shorter.size() && shorter[i] == longer[i]) ++i;
  if (shorter.size() == longer.size()) {
    // Reaching the end without a difference means the strings are equal, which is no edit and
    // gives false.
    return i < shorter.size() &&
           shorter.compare(i + 1, std::string::npos, longer, i + 1, std::string::npos) == 0;
  }
  return shorter.compare(i, std::string::npos, longer, i + 1, std::string::npos) == 0;
}

// The length limit is put on the term's reading, not the span's: a 9-letter span can still match a
// 10-letter term that has one letter more.
bool readingMatches(const std::string& spanReading, const std::string& termReading) {
  if (spanReading == termReading) return true;
  return termReading.size() >= PhoneticDictionary::minimumFuzzyLength &&
         oneEditApart(spanReading, termReading);
}

// True for an empty view as well, so tokens that touch each other can be joined into a span.
bool onlyWhiteSpace(std::u16string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    UChar32 c;
    U16_NEXT(s.data(), i, s.size(), c);
    if (!u_isUWhiteSpace(c)) return false;
  }
  return true;
}

std::u16string_view slice(std::u16string_view text, std::size_t begin, std::size_t end) {
  return text.substr(begin, end - begin);
}

// Half-open UTF-16 range in the text as it was before any replacement; lists of these are
// ascending and do not overlap.
struct Replacement {
  int32_t begin;
  int32_t end;
};

UnicodeString replacedBackToFront(UnicodeString text, const std::vector<Replacement>& replacements,
                                  const UnicodeString& surface) {
  // Going from the back keeps the earlier offsets right. Putting 5 units in place of [0, 2) first
  // would move a later [4, 6) to [7, 9).
  for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
    text.replace(it->begin, it->end - it->begin, surface);
  }
  return text;
}

// Occurrences of `alias` that start and end on word boundaries; a katakana alias must also not touch
// other katakana, so "ペン" is not taken out of "ペンギン" even where the tokenizer splits it.
UnicodeString replaceWholeWords(const UnicodeString& text, const UnicodeString& alias, const UnicodeString& surface,
                                const std::function<const std::vector<text::JapaneseToken>&()>& tokensOfText) {
  // Leaving here when the alias is absent also avoids calling tokensOfText, which may have to
  // tokenise the text.
  if (alias.isEmpty() || text.indexOf(alias) < 0) return text;
  // Both ends of the text count as word boundaries even where no token touches them.
  std::set<int32_t> boundaries = {0, text.length()};
  for (const auto& token : tokensOfText()) {
    boundaries.insert(static_cast<int32_t>(token.begin));
    boundaries.insert(static_cast<int32_t>(token.end));
  }
  // The alias's last unit decides, so a kanji alias ending in katakana is held to the neighbour
  // check too.
  const bool katakanaAlias = isKatakanaOrLongMark(alias.charAt(alias.length() - 1));
  std::vector<Replacement> hits;
  // The search goes on after the whole occurrence, whether or not it was accepted, so hits cannot
  // overlap.
  for (int32_t at = text.indexOf(alias); at >= 0; at = text.indexOf(alias, at + alias.length())) {
    const int32_t end = at + alias.length();
    if (!boundaries.count(at) || !boundaries.count(end)) continue;
    if (katakanaAlias && ((end < text.length() && isKatakanaOrLongMark(text.charAt(end))) ||
                          (at > 0 && isKatakanaOrLongMark(text.charAt(at - 1))))) {
      continue;
    }
    hits.push_back({at, end});
  }
  return replacedBackToFront(text, hits, surface);
}

bool endsWithVowel(const std::string& reading) {
  return !reading.empty() && std::string_view("aiueo").find(reading.back()) != std::string_view::npos;
}

// Spans of tokens whose joined reading matches the term, replaced by the term's surface.
UnicodeString replaceSpans(const UnicodeString& text, const std::vector<text::ReadingToken>& tokens,
                           const PhoneticDictionary::Term& term, const UnicodeString& surface,
                           const std::u16string& spelling) {
  const std::u16string_view all = text::view(text);
  const bool kanaFirst = startsWithKanaOrKanji(spelling);
  const bool kanaLast = endsWithKanaOrKanji(spelling);
  std::vector<Replacement> replacements;
  std::size_t n = 0;
  while (n < tokens.size()) {
    const std::u16string_view first = slice(all, tokens[n].begin, tokens[n].end);
    // A span may not start on a number or symbol, nor on a Latin word when the spelling starts
    // with kana or kanji; otherwise such a token would be swallowed by the replacement.
    if (!containsLetter(first) || (kanaFirst && !text::containsKanaOrKanji(first))) {
      ++n;
      continue;
    }
    std::string accumulated;
    std::optional<std::size_t> last;
    for (std::size_t k = n; k < tokens.size() && k < n + PhoneticDictionary::maximumSpanTokens; ++k) {
      // Only white space may lie between joined tokens; a "、" in the gap ends the span.
      if (k > n && !onlyWhiteSpace(slice(all, tokens[k - 1].end, tokens[k].begin))) break;
      accumulated += tokens[k].reading;
      // A near match has at most one extra letter, and the reading only grows from here, so longer
      // spans cannot match.
      if (accumulated.size() > term.reading.size() + 1) break;
      if (readingMatches(accumulated, term.reading)) {
        // The shortest matching span from this start wins.
        last = k;
        break;
      }
    }
    if (!last) {
      ++n;
      continue;
    }
    const std::u16string_view lastToken = slice(all, tokens[*last].begin, tokens[*last].end);
    if (!containsLetter(lastToken) || (kanaLast && !text::containsKanaOrKanji(lastToken))) {
      ++n;
      continue;
    }
    // A near match can be a prefix of the term standing there already (大会議室 inside 大会議室A);
    // replacing it would write the term's tail twice and grow the text on every dictation.
    const std::u16string_view surfaceView = text::view(surface);
    // The comparison runs from the span's start over the rest of the text, not just over the span,
    // so it also sees a surface that reaches beyond the matched tokens.
    if (all.substr(tokens[n].begin).starts_with(surfaceView)) {
      const std::size_t occurrenceEnd = tokens[n].begin + surfaceView.size();
      // Steps over the matched tokens and then over those starting inside the occurrence, so the
      // tail "A" of 大会議室A does not start a new span.
      n = *last + 1;
      while (n < tokens.size() && tokens[n].begin < occurrenceEnd) ++n;
      continue;
    }
    // A long mark has no reading of its own, so it stands outside the span as a token-less gap;
    // right after a vowel it only lengthens that vowel, and left behind it would double the term's.
    std::size_t spanEnd = tokens[*last].end;
    // After a reading ending in "a" a following "ーー" is taken in whole; after one ending in "n" it
    // stays in the text.
    if (endsWithVowel(tokens[*last].reading)) {
      while (spanEnd < all.size() && all[spanEnd] == text::kLongVowelMark) ++spanEnd;
    }
    const std::u16string_view span = slice(all, tokens[n].begin, spanEnd);
    // A span without kana or kanji is left as written even when it sounds right. The script check
    // looks at the spelling the reading came from, so an alias is judged by its own script, not
    // the surface's.
    if (span != surfaceView && text::containsKanaOrKanji(span) && passesScriptCheck(span, spelling)) {
      replacements.push_back({static_cast<int32_t>(tokens[n].begin), static_cast<int32_t>(spanEnd)});
    }
    // The span is passed over even when it was refused, and so are tokens starting within long
    // marks taken into it, which keeps the replacements ascending and apart.
    n = *last + 1;
    while (n < tokens.size() && tokens[n].begin < spanEnd) ++n;
  }
  return replacedBackToFront(text, replacements, surface);
}

std::size_t characterCount(const std::string& s) { return text::graphemeCount(s); }

constexpr std::size_t kKeyLetters = 4;

// Packs four letters into one integer, first letter highest: "toky" becomes 0x746F6B79. There is
// no length check, so `at` + 4 must not exceed the reading's size.
std::uint32_t keyAt(std::string_view reading, std::size_t at) {
  std::uint32_t key = 0;
  for (std::size_t i = at; i < at + kKeyLetters; ++i) key = (key << 8) | static_cast<unsigned char>(reading[i]);
  return key;
}

}  // namespace

// The readings made here are later compared with those from the tokenizer given to apply, so both
// need to read words alike.
PhoneticDictionary::PhoneticDictionary(const std::vector<VocabularyTerm>& vocabulary,
                                       const text::JapaneseTokenizer& tokenizer) {
  for (const auto& entry : vocabulary) {
    const std::string surface = text::trimmed(entry.surface);
    // An entry with a blank surface is dropped together with its aliases, as there would be
    // nothing to insert.
    if (surface.empty()) continue;
    // The surface is a spelling of its own, so a stretch that merely sounds like the term is
    // replaced even when the entry has no aliases.
    std::vector<std::string> spellings = {surface};
    for (const auto& alias : entry.aliases) spellings.push_back(text::trimmed(alias));
    for (const auto& spelling : spellings) {
      if (spelling.empty()) continue;
      if (spelling != surface) literalAliases_.push_back({spelling, surface});
      std::string spellingReading = reading(spelling, tokenizer);
      // "tokyo" has 5 letters and makes no term; a short alias still works through
      // literalAliases_.
      if (spellingReading.size() >= minimumExactLength) {
        terms_.push_back({surface, std::move(spellingReading), spelling});
      }
    }
  }
  // With the longest first, a long term takes its stretch before a shorter one can replace part of
  // it.
  std::stable_sort(terms_.begin(), terms_.end(),
                   [](const Term& a, const Term& b) { return a.reading.size() > b.reading.size(); });
  std::stable_sort(literalAliases_.begin(), literalAliases_.end(),
                   [](const LiteralAlias& a, const LiteralAlias& b) {
                     // Counts characters rather than bytes, since a kana takes three bytes in
                     // UTF-8 and a Latin letter one.
                     return characterCount(a.alias) > characterCount(b.alias);
                   });
  // Has to follow the sorts: preparedTerms_ and both indexes refer to terms by their final
  // position in terms_.
  for (const Term& term : terms_) {
    preparedTerms_.push_back({text::toUnicodeString(term.surface), text::toUtf16(term.spelling)});
  }
  for (const LiteralAlias& literal : literalAliases_) {
    const UnicodeString alias = text::toUnicodeString(literal.alias);
    // Latin aliases are left to the reading pass, where the script check guards them.
    if (text::containsKanaOrKanji(text::view(alias))) {
      kanaAliases_.push_back({alias, text::toUnicodeString(literal.surface)});
    }
  }
  static_assert(minimumExactLength >= kKeyLetters);
  for (std::size_t i = 0; i < terms_.size(); ++i) {
    const std::string& r = terms_[i].reading;
    longestReading_ = std::max(longestReading_, r.size());
    byHead_[keyAt(r, 0)].push_back(i);
    // In a 10-letter reading the keys cover letters 0 to 3 and 6 to 9, so one edit cannot spoil
    // both. Counting the tail from the end keeps it in place when an edit near the front shifts
    // the rest.
    if (r.size() >= minimumFuzzyLength) byTail_[keyAt(r, r.size() - kKeyLetters)].push_back(i);
  }
}

// Walks the same spans as replaceSpans but checks them against all terms at once through the
// indexes. It compares readings alone, so a term returned here may still be refused by the script
// and surface checks.
std::vector<std::size_t> PhoneticDictionary::candidates(std::u16string_view all, const std::vector<Token>& tokens,
                                                        std::size_t first) const {
  std::vector<char> matched(terms_.size(), 0);
  const auto mark = [&](const auto& index, std::uint32_t key, const std::string& spanReading) {
    const auto found = index.find(key);
    if (found == index.end()) return;
    for (std::size_t t : found->second) {
      if (t >= first && !matched[t] && readingMatches(spanReading, terms_[t].reading)) matched[t] = 1;
    }
  };
  std::string accumulated;
  for (std::size_t n = 0; n < tokens.size(); ++n) {
    accumulated.clear();
    for (std::size_t k = n; k < tokens.size() && k < n + maximumSpanTokens; ++k) {
      // This gap rule and the token limit must stay in step with replaceSpans; a stricter rule
      // here would skip terms that could change the text.
      if (k > n && !onlyWhiteSpace(slice(all, tokens[k - 1].end, tokens[k].begin))) break;
      accumulated += tokens[k].reading;
      if (accumulated.size() > longestReading_ + 1) break;
      // Shorter spans match no term: exact readings have at least 8 letters, near ones at least 9.
      if (accumulated.size() < minimumExactLength) continue;
      mark(byHead_, keyAt(accumulated, 0), accumulated);
      // From 9 letters on a span can be a near match of a 10-letter term, so the tail index is
      // asked as well.
      if (accumulated.size() + 1 >= minimumFuzzyLength) {
        mark(byTail_, keyAt(accumulated, accumulated.size() - kKeyLetters), accumulated);
      }
    }
  }
  std::vector<std::size_t> out;
  // Collecting by position gives each term once and in the longest-first order of terms_.
  for (std::size_t t = first; t < terms_.size(); ++t) {
    if (matched[t]) out.push_back(t);
  }
  return out;
}

std::string PhoneticDictionary::reading(std::string_view text, const text::JapaneseTokenizer& tokenizer) {
  return text::romajiKey(text, tokenizer);
}

std::string PhoneticDictionary::apply(std::string_view source,
                                      const text::JapaneseTokenizer& tokenizer) const {
  if (source.empty()) return std::string(source);
  UnicodeString text = text::toUnicodeString(source);
  // Tokenising is the costly step: the tokens of the text are kept until a replacement changes it.
  std::optional<std::vector<text::JapaneseToken>> tokenized;
  const std::function<const std::vector<text::JapaneseToken>&()> tokensOfText =
      [&]() -> const std::vector<text::JapaneseToken>& {
    // Reads `text` by reference as it stands at the call, so every change to `text` must reset
    // `tokenized`, or old offsets would be applied to new text.
    if (!tokenized) tokenized = tokenizer.tokenize(text::view(text));
    return *tokenized;
  };
  for (const PreparedAlias& literal : kanaAliases_) {
    // Each alias works on what the aliases before it left, so a surface just inserted can itself
    // be matched by a later, shorter alias.
    UnicodeString next = replaceWholeWords(text, literal.alias, literal.surface, tokensOfText);
    if (next != text) {
      text = std::move(next);
      tokenized.reset();
    }
  }
  if (terms_.empty()) return text::toUtf8(text);
  // Uses the kept tokens when the alias pass left any that still fit the text.
  std::vector<text::ReadingToken> tokens = text::kanaToRomaji(text::view(text), tokensOfText());
  // Terms are tried in order, each on the text the terms before it left; only those with a matching
  // span can change it, so the others are skipped.
  std::size_t from = 0;
  // After a change the tokens and the candidate list are both out of date, so the inner loop is
  // left and both are made again. `from` rises with every change and earlier terms are not
  // retried, so the loop ends.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t t : candidates(text::view(text), tokens, from)) {
      UnicodeString next = replaceSpans(text, tokens, terms_[t], preparedTerms_[t].surface,
                                        preparedTerms_[t].spelling);
      if (next != text) {
        text = std::move(next);
        tokens = text::kanaToRomaji(text::view(text), tokenizer);
        from = t + 1;
        changed = true;
        break;
      }
    }
  }
  return text::toUtf8(text);
}

}  // namespace koravo
