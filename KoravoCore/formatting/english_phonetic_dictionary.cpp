/*
 * Writes dictionary terms in place of the words they were heard as. The constructor turns terms
 * and aliases into entries, longest first, and indexes them by compact form and by sound skeleton;
 * apply, which changes no member, walks the transcript's words and at each one tries windows of
 * one word and more against both indexes. An entry's position is its rank: the lowest position
 * that fits wins, and its widest window is replaced. The search then goes on after that window, so
 * replacements do not overlap.
 */
#include "KoravoCore/formatting/english_phonetic_dictionary.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

#include "KoravoCore/formatting/english_sound.h"
#include "KoravoCore/formatting/english_text_support.h"
#include "KoravoCore/text/utf8.h"

namespace koravo {
namespace {

using english_detail::FixedPattern;
using english_detail::isLetterOrNumber;
using icu::UnicodeString;

// An apostrophe ending such as 's belongs to the word before it, so "Sunrise's" is one match.
const FixedPattern& wordPattern() {
  static const FixedPattern pattern(uR"re([A-Za-z0-9]+(?:['’][A-Za-z]+)?)re");
  return pattern;
}

const FixedPattern& termPattern() {
  static const FixedPattern pattern(uR"re(^[A-Za-z0-9][A-Za-z0-9 .'’\-]*$)re");
  return pattern;
}

constexpr std::array<std::string_view, 16> kStopWords = {"a",  "an", "the", "of", "to",  "in", "on", "is",
                                                         "it", "and", "or", "for", "i", "at", "as", "by"};

bool isStopWord(std::string_view lowerWord) {
  return std::find(kStopWords.begin(), kStopWords.end(), lowerWord) != kStopWords.end();
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool hasLetter(std::string_view text) { return std::any_of(text.begin(), text.end(), isAsciiLetter); }
bool hasDigit(std::string_view text) { return std::any_of(text.begin(), text.end(), isAsciiDigit); }
bool hasUpperCase(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Pieces between spaces and hyphens, empty pieces ignored; at least 1.
int wordCountOf(std::string_view form) {
  int count = 0;
  bool inPiece = false;
  for (char c : form) {
    const bool separator = c == ' ' || c == '-';
    if (!separator && !inPiece) ++count;
    inPiece = !separator;
  }
  return std::max(count, 1);
}

// Offsets are UTF-16 units. For "Sunrise's" at 0, coreEnd is 7 and end 9; text holds "Sunrise".
// Replacing only up to coreEnd keeps the ending. hasPossessive is set by any apostrophe ending,
// "don't" included.
struct TextWord {
  int32_t start;
  int32_t coreEnd;
  int32_t end;
  std::string text;  // ASCII letters and digits only, by the word pattern
  bool hasPossessive;
};

std::vector<TextWord> collectWords(const UnicodeString& text) {
  std::vector<TextWord> words;
  auto matcher = wordPattern().matcher(text);
  UErrorCode status = U_ZERO_ERROR;
  while (matcher->find()) {
    const int32_t start = matcher->start(status);
    const int32_t end = matcher->end(status);
    int32_t coreEnd = start;
    while (coreEnd < end && text.charAt(coreEnd) != u'\'' && text.charAt(coreEnd) != u'’') ++coreEnd;
    words.push_back(TextWord{start, coreEnd, end, english_detail::toUtf8(UnicodeString(text, start, coreEnd - start)),
                             coreEnd < end});
  }
  return words;
}

// A term inside a handle, path, identifier, address or file name ('@figma', 'figma.com') is not a word.
bool standsAlone(const UnicodeString& text, int32_t start, int32_t end) {
  if (start > 0) {
    const int32_t at = text.moveIndex32(start, -1);
    const UChar32 c = text.char32At(at);
    if (c == u'@' || c == u'/' || c == u'_' || c == u'#' || c == u'\\') return false;
    if ((c == u'.' || c == u'-') && at > 0 && isLetterOrNumber(text.char32At(text.moveIndex32(at, -1)))) return false;
  }
  if (end < text.length()) {
    const UChar32 c = text.char32At(end);
    if (c == u'@' || c == u'/' || c == u'_' || c == u'\\') return false;
    // A full stop or hyphen counts only with a letter or digit after it, so a term at the end of a
    // sentence still matches.
    if (c == u'.' || c == u'-') {
      const int32_t next = text.moveIndex32(end, 1);
      if (next < text.length() && isLetterOrNumber(text.char32At(next))) return false;
    }
  }
  return true;
}

}  // namespace

// Short sounds leave no room for error: fewer than 5 characters allow a distance of 0, 5 to 8
// allow 1, and 9 or more allow 2.
double EnglishPhoneticDictionary::allowedDistance(std::size_t soundLength) {
  if (soundLength < 5) return 0;
  if (soundLength <= 8) return 1;
  return 2;
}

EnglishPhoneticDictionary::EnglishPhoneticDictionary(const std::vector<VocabularyTerm>& terms) {
  // The pattern alone would admit "365"; a form also needs a letter.
  const auto isTermForm = [](const std::string& form) {
    return !form.empty() && termPattern().found(english_detail::toUnicode(form)) && hasLetter(form);
  };
  for (const VocabularyTerm& term : terms) {
    const std::string surface = text::trimmed(term.surface);
    // A term that is not written in Latin letters is left to the Japanese rules, aliases and all.
    if (!isTermForm(surface)) continue;
    Entry own{surface, EnglishSound::compact(surface), std::nullopt, std::nullopt, wordCountOf(surface)};
    // A term with a digit gets no sound and is matched by its compact form alone.
    if (!hasDigit(own.compact)) {
      own.sound = EnglishSound::fold(own.compact);
      own.skeleton = EnglishSound::skeleton(*own.sound);
    }
    entries_.push_back(std::move(own));
    for (const std::string& rawAlias : term.aliases) {
      const std::string alias = text::trimmed(rawAlias);
      if (!isTermForm(alias)) continue;
      // Aliases are ways the term is heard, matched by their letters, never by sound.
      entries_.push_back(Entry{surface, EnglishSound::compact(alias), std::nullopt, std::nullopt, wordCountOf(alias)});
    }
  }
  // Must come before the indexes below, which store positions in this order. Longer forms rank
  // first, so where "Red Maple Tree" and "Red Maple" both fit, the longer is written; equal
  // lengths keep the order of the list.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.compact.size() > b.compact.size(); });
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // One word more than the form has, so that a term heard in pieces still fits: "Sunrise" is one
    // word and may be heard as "sun rise".
    const std::size_t widest = static_cast<std::size_t>(entries_[i].wordCount) + 1;
    // Positions are added in rising order, and apply relies on that to stop early.
    byCompact_[entries_[i].compact].push_back(i);
    widestWindow_ = std::max(widestWindow_, widest);
    if (entries_[i].skeleton) {
      bySkeleton_[*entries_[i].skeleton].push_back(i);
      widestSoundWindow_ = std::max(widestSoundWindow_, widest);
    }
  }
}

std::string EnglishPhoneticDictionary::apply(std::string_view input, const OrdinaryWordCheck& isOrdinaryWord) const {
  if (entries_.empty() || input.empty()) return std::string(input);
  const UnicodeString text = english_detail::toUnicode(input);
  const std::vector<TextWord> words = collectWords(text);

  // The check may be a spell checker: ask it at most once per word, and only when a match depends on it.
  std::vector<signed char> ordinary(words.size(), -1);
  // Answers are cached as 0 or 1, with -1 for not yet asked. Callers first test that a check was
  // given.
  const auto isOrdinary = [&](std::size_t k) {
    if (ordinary[k] < 0) ordinary[k] = isOrdinaryWord(words[k].text) ? 1 : 0;
    return ordinary[k] == 1;
  };

  UnicodeString out;
  int32_t copied = 0;
  bool replaced = false;
  std::size_t i = 0;
  while (i < words.size()) {
    const std::size_t left = words.size() - i;
    const std::size_t widest = std::min({left, maximumWindowWords, widestWindow_});
    // The first entry in dictionary order that takes any window wins, with its widest window.
    std::size_t bestEntry = SIZE_MAX;
    std::size_t bestWidth = 0;
    const auto consider = [&](std::size_t entry, std::size_t width) {
      if (entry < bestEntry || (entry == bestEntry && width > bestWidth)) {
        bestEntry = entry;
        bestWidth = width;
      }
    };
    // The loop runs as wide as the widest entry allows, so each entry's own limit is tested here.
    const auto fitsEntry = [&](const Entry& entry, std::size_t width) {
      return width <= std::min<std::size_t>(static_cast<std::size_t>(entry.wordCount) + 1, widest);
    };

    std::string heard;
    for (std::size_t width = 1; width <= widest; ++width) {
      const TextWord& last = words[i + width - 1];
      if (width > 1) {
        const TextWord& previous = words[i + width - 2];
        // Words join only across exactly one space: "sun, rise" and "sun  rise" are not tried as
        // one term.
        const bool oneSpace = last.start == previous.end + 1 && text.charAt(previous.end) == u' ';
        // A wider window holds this one, so it cannot be well formed either.
        if (previous.hasPossessive || !oneSpace) break;
      }
      heard += EnglishSound::compact(last.text);
      if (!standsAlone(text, words[i].start, last.coreEnd)) continue;

      if (const auto exact = byCompact_.find(heard); exact != byCompact_.end()) {
        for (std::size_t entry : exact->second) {
          // Positions rise along the list, so nothing further on can win. An equal position goes
          // on, since a wider window of the same entry is preferred.
          if (entry > bestEntry) break;
          const Entry& candidate = entries_[entry];
          if (!fitsEntry(candidate, width)) continue;
          // A lower-case ordinary word ('notion') is not the term ("Notion") it happens to spell.
          if (width == 1 && candidate.sound && isOrdinaryWord && !hasUpperCase(words[i].text) && isOrdinary(i)) {
            continue;
          }
          consider(entry, width);
          break;
        }
      }

      // Not a break: a wider window can still match an alias or a term with digits by its compact
      // form.
      if (width > widestSoundWindow_ || hasDigit(heard)) continue;
      const std::string key = EnglishSound::fold(heard);
      const auto similar = bySkeleton_.find(EnglishSound::skeleton(key));
      // The empty key is ruled out here because front() is called on it below.
      if (key.empty() || similar == bySkeleton_.end()) continue;
      for (std::size_t entry : similar->second) {
        if (entry > bestEntry) break;
        const Entry& candidate = entries_[entry];
        // An entry with the same compact form was already judged by the exact lookup above.
        if (!fitsEntry(candidate, width) || candidate.compact == heard) continue;
        if (key.front() != candidate.sound->front()) continue;
        if (EnglishSound::distance(key, *candidate.sound) > allowedDistance(candidate.sound->size())) continue;
        bool wordsQualify = true;
        if (width == 1) {
          // Without a check nothing tells a misheard term from a real word, so single words need one.
          wordsQualify = isOrdinaryWord && !isOrdinary(i);
        } else {
          for (std::size_t k = i; k < i + width && wordsQualify; ++k) {
            // Each word must look like a misheard piece. If one already is the term, as in
            // "sunrise app" for "Sunrise", a match would swallow its neighbour.
            const std::string lower = EnglishSound::compact(words[k].text);
            wordsQualify = words[k].text.size() >= 2 && !isStopWord(lower) && lower != candidate.compact;
          }
        }
        if (!wordsQualify) continue;
        consider(entry, width);
        break;
      }
    }

    if (bestEntry == SIZE_MAX) {
      ++i;
      continue;
    }
    const int32_t start = words[i].start;
    const int32_t end = words[i + bestWidth - 1].coreEnd;
    const UnicodeString surface = english_detail::toUnicode(entries_[bestEntry].surface);
    // A window already spelled right is left alone but still passed over as a whole.
    if (UnicodeString(text, start, end - start) != surface) {
      out.append(text, copied, start - copied).append(surface);
      copied = end;
      replaced = true;
    }
    i += bestWidth;
  }
  // Without a replacement the input comes back byte for byte, not through a round trip to UTF-16.
  if (!replaced) return std::string(input);
  out.append(text, copied, text.length() - copied);
  return english_detail::toUtf8(out);
}

}  // namespace koravo
