/*
 * Takes fillers out one at a time. nextRemoval finds the leftmost word or aside to cut,
 * removeRange cuts it and mends the commas, spacing and capital around the gap, and remove repeats
 * this until nothing is found or the limit is reached. A range holds UTF-16 offsets into the very
 * string it was found in, so each cut calls for a new search. The patterns and the word set are
 * built on first use and then kept.
 */
#include "KoravoCore/formatting/english_fillers.h"

#include <unicode/uchar.h>

#include <optional>
#include <unordered_set>

#include "KoravoCore/formatting/english_text_support.h"
#include "KoravoCore/text/utf8.h"

namespace koravo {

// Entries must be lower-case: the word before the comma is lower-cased before it is looked up.
const std::array<std::string_view, 58> EnglishFillers::functionWords = {
    "a",    "an",   "the",  "to",    "of",    "in",     "on",    "at",   "for",  "with", "by",   "from",
    "as",   "and",  "but",  "or",    "so",    "if",     "that",  "than", "then", "is",   "are",  "was",
    "were", "be",   "been", "am",    "it's",  "i'm",    "i",     "we",   "you",  "they", "he",   "she",
    "it",   "my",   "your", "our",   "their", "his",    "her",   "its",  "this", "there", "not", "have",
    "has",  "had",  "will", "would", "can",   "could",  "should", "do",  "does", "did"};

namespace {

using english_detail::FixedPattern;
using icu::UnicodeString;

// Each removal searches the text again from its start, so this bounds the work on a long
// transcript.
constexpr int kMaximumRemovals = 64;

// The tests on both sides keep letters inside a word or compound: "umbrella" and "uh-huh" stay,
// while a hyphen with no letter or digit after it, as in "um- well", does not save the filler.
const FixedPattern& fillerWordPattern() {
  static const FixedPattern pattern(
      uR"re((?<![\p{L}\p{N}'’\-])(?:um{1,3}|uh{1,3}|uhm{1,2}|erm|ehm|hm{1,3}|er)(?![\p{L}\p{N}'’])(?!-[\p{L}\p{N}]))re",
      UREGEX_CASE_INSENSITIVE);
  return pattern;
}

const FixedPattern& asidePattern() {
  static const FixedPattern pattern(uR"re((?<=,)\s+(?:like|you know)(?=\s*,))re", UREGEX_CASE_INSENSITIVE);
  return pattern;
}

// A single full stop is not taken, since it ends the sentence.
const FixedPattern& leadInPattern() {
  static const FixedPattern pattern(uR"re(^(?:\.{2,}|…|\s*[—–]+))re");
  return pattern;
}

const FixedPattern& commaPattern() {
  static const FixedPattern pattern(uR"re(^\s*,)re");
  return pattern;
}

const FixedPattern& sentenceEndPattern() {
  static const FixedPattern pattern(uR"re([.!?]["')\]]?$)re");
  return pattern;
}

const FixedPattern& closingMarkPattern() {
  static const FixedPattern pattern(uR"re(^[.!?;:)\]"'’”])re");
  return pattern;
}

const std::unordered_set<std::u16string>& functionWordSet() {
  static const std::unordered_set<std::u16string> words = [] {
    std::unordered_set<std::u16string> set;
    for (std::string_view word : EnglishFillers::functionWords) set.insert(text::toUtf16(word));
    return set;
  }();
  return words;
}

struct Range {
  int32_t start;
  int32_t end;
};

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Every filler opens with um, uh, er, eh or hm, after no letter, digit, apostrophe or hyphen: the pattern
// is tried only where that may hold, and wherever a character outside ASCII leaves it open.
bool mayStartFiller(const char16_t* text, int32_t length, int32_t at) {
  if (at + 1 >= length) return text[at] >= 0x80;
  const char16_t first = text[at];
  const char16_t second = text[at + 1];
  if (first < 0x80 && second < 0x80) {
    const char16_t a = asciiLower(first);
    const char16_t b = asciiLower(second);
    const bool opens = (a == u'u' && (b == u'm' || b == u'h')) || (a == u'e' && (b == u'r' || b == u'h')) ||
                       (a == u'h' && b == u'm');
    if (!opens) return false;
  }
  if (at == 0) return true;
  const char16_t before = text[at - 1];
  if (U16_IS_LEAD(before) && U16_IS_TRAIL(first)) return false;
  return !(before < 0x80 && (u_isalnum(before) || before == u'\'' || before == u'-'));
}

std::optional<Range> nextRemoval(const UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::optional<Range> filler;
  auto fillers = fillerWordPattern().matcher(text);
  for (int32_t at = 0; at < text.length(); ++at) {
    if (!mayStartFiller(text.getBuffer(), text.length(), at) || !FixedPattern::matchesAt(*fillers, at)) continue;
    const int32_t start = fillers->start(status);
    const int32_t end = fillers->end(status);
    const UnicodeString word(text, start, end - start);
    // A filler written wholly in capitals ("ER", "UM") is taken for an abbreviation.
    if (word != english_detail::upperCased(word)) {
      filler = Range{start, end};
      break;
    }
    // The loop's own increment then resumes the search right after the rejected word.
    at = end - 1;
  }

  // An aside always follows a comma.
  std::optional<Range> aside;
  auto asides = asidePattern().matcher(text);
  for (int32_t comma = text.indexOf(u','); comma >= 0; comma = text.indexOf(u',', comma + 1)) {
    if (!FixedPattern::matchesAt(*asides, comma + 1)) continue;
    // The match opens with the white space after the comma. The range has to start on the word
    // itself, since removeRange looks at its first character for a capital.
    int32_t start = asides->start(status);
    const int32_t end = asides->end(status);
    while (start < end && u_isUWhiteSpace(text.char32At(start))) start = text.moveIndex32(start, 1);
    aside = Range{start, end};
    break;
  }

  if (filler && aside) return aside->start < filler->start ? aside : filler;
  return filler ? filler : aside;
}

bool isWordCharacter(UChar32 c) { return u_isUAlphabetic(c) || c == u'\'' || c == u'’'; }

// The last run of letters and apostrophes in `before` without its final character, lower-cased.
UnicodeString lastWordBeforeComma(const UnicodeString& before) {
  // The caller has seen that the text ends in a comma, which this step leaves out. With no word
  // before it both indexes reach 0 and the result is empty, which isFunctionWord rejects.
  int32_t end = before.moveIndex32(before.length(), -1);
  while (end > 0 && !isWordCharacter(before.char32At(before.moveIndex32(end, -1)))) end = before.moveIndex32(end, -1);
  int32_t start = end;
  while (start > 0 && isWordCharacter(before.char32At(before.moveIndex32(start, -1)))) start = before.moveIndex32(start, -1);
  return english_detail::lowerCased(UnicodeString(before, start, end - start));
}

bool isFunctionWord(const UnicodeString& word) {
  return !word.isEmpty() && functionWordSet().contains(std::u16string(word.getBuffer(), static_cast<std::size_t>(word.length())));
}

// In "the, um, cat" the text splits into "the, " and ", cat"; the second comma is dropped with the
// filler, and the first too because "the" is a function word, giving "the cat". "Paris, um,
// France" keeps the first: "Paris, France".
UnicodeString removeRange(const UnicodeString& text, Range range) {
  const UnicodeString removed(text, range.start, range.end - range.start);
  UnicodeString before(text, 0, range.start);
  UnicodeString after(text, range.end);

  // An ellipsis or a dash that trailed the filler goes with it.
  if (const int32_t leadIn = english_detail::matchEnd(leadInPattern(), after); leadIn >= 0) after.remove(0, leadIn);
  bool commaFollowed = false;
  // Looked for once the ellipsis or dash is gone, so "um..., so" loses both.
  if (const int32_t comma = english_detail::matchEnd(commaPattern(), after); comma >= 0) {
    after.remove(0, comma);
    commaFollowed = true;
  }
  const UnicodeString rest = english_detail::withoutLeadingSpacesAndTabs(after);
  before = english_detail::withoutTrailingSpacesAndTabs(before);

  const bool beforeEndsWithLineFeed = before.endsWith(u"\n");
  // The start of the text, of a line, or the place after a closed sentence: "It ended. Um, then"
  // becomes "It ended. Then".
  const bool atSentenceStart = before.isEmpty() || beforeEndsWithLineFeed || sentenceEndPattern().found(before);
  if (atSentenceStart) {
    // A capitalised filler passes its capital on to the word that now opens the sentence.
    const UnicodeString opened = english_detail::isUpperCaseAt(removed, 0) && !rest.isEmpty()
                                     ? english_detail::withUpperCasedFirstCharacter(rest)
                                     : rest;
    if (before.isEmpty()) return opened;
    if (opened.isEmpty()) return before;
    return beforeEndsWithLineFeed ? before + opened : before + u" " + opened;
  }

  if (before.endsWith(u",")) {
    // "We left, um." would otherwise keep its comma in front of the full stop; it becomes "We
    // left."
    if (rest.isEmpty() || closingMarkPattern().found(rest)) {
      before.truncate(before.length() - 1);
      return before + rest;
    }
    if (commaFollowed && isFunctionWord(lastWordBeforeComma(before))) before.truncate(before.length() - 1);
    return before + u" " + rest;
  }

  if (rest.isEmpty()) return before;
  if (closingMarkPattern().found(rest)) return before + rest;
  // No comma stood before the filler, so one that followed it is not put back: "We um, left"
  // becomes "We left".
  return before + u" " + rest;
}

}  // namespace

std::string EnglishFillers::remove(std::string_view input) {
  UnicodeString current = english_detail::toUnicode(input);
  for (int removals = 0; removals < kMaximumRemovals; ++removals) {
    const std::optional<Range> range = nextRemoval(current);
    if (!range) break;
    current = removeRange(current, *range);
  }
  return text::trimmed(english_detail::toUtf8(current));
}

}  // namespace koravo
