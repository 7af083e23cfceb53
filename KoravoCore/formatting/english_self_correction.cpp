#include "KoravoCore/formatting/english_self_correction.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <unordered_set>

#include "KoravoCore/formatting/english_text_support.h"
#include "KoravoCore/text/utf8.h"

namespace koravo {

// classify looks here before functionWords, so "one", which stands in both lists, counts as a
// number.
const std::array<std::string_view, 30> EnglishSelfCorrection::numberWords = {
    "zero",      "one",      "two",     "three",   "four",    "five",   "six",     "seven",
    "eight",     "nine",     "ten",     "eleven",  "twelve",  "thirteen", "fourteen", "fifteen",
    "sixteen",   "seventeen", "eighteen", "nineteen", "twenty", "thirty", "forty",   "fifty",
    "sixty",     "seventy",  "eighty",  "ninety",  "hundred", "thousand"};

// "am" is also a function word, but units are looked up first, so "3 am" ends in a unit. The
// dotted forms carry their final full stop because the token pattern keeps it.
const std::array<std::string_view, 6> EnglishSelfCorrection::unitWords = {"a.m.", "p.m.", "am", "pm", "o'clock",
                                                                           "percent"};

const std::array<std::string_view, 7> EnglishSelfCorrection::weekdays = {
    "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

// "may" is in functionWords too: "May" becomes a month and "may" falls through to other. "march"
// in lower case is in no later list and ends up as content.
const std::array<std::string_view, 12> EnglishSelfCorrection::months = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};

const std::array<std::string_view, 19> EnglishSelfCorrection::determiners = {
    "the", "a",     "an",    "my",   "your", "his",  "her",   "our",  "their",  "its",
    "this", "that", "these", "those", "next", "last", "every", "each", "another"};

// Keeps plain words such as "because" from being classed as content, where they could be swapped
// for an unrelated neighbour of the cue.
const std::array<std::string_view, 156> EnglishSelfCorrection::functionWords = {
    "i",        "me",        "we",       "us",       "you",       "he",         "she",       "it",
    "they",     "them",      "him",      "who",      "what",      "which",      "when",      "where",
    "why",      "how",       "is",       "are",      "was",       "were",       "be",        "been",
    "am",       "do",        "does",     "did",      "have",      "has",        "had",       "will",
    "would",    "can",       "could",    "should",   "shall",     "may",        "might",     "must",
    "not",      "no",        "yes",      "to",       "of",        "in",         "on",        "at",
    "for",      "with",      "by",       "from",     "as",        "into",       "about",     "over",
    "under",    "and",       "but",      "or",       "so",        "if",         "than",      "then",
    "because",  "while",     "though",   "there",    "here",      "now",        "just",      "only",
    "also",     "too",       "even",     "still",    "very",      "really",     "maybe",     "probably",
    "perhaps",  "roughly",   "about",    "approximately", "around", "basically", "honestly",  "actually",
    "sorry",    "rather",    "mean",     "meant",    "like",      "well",       "okay",      "ok",
    "right",    "sure",      "more",     "most",     "less",      "much",       "many",      "some",
    "any",      "all",       "both",     "one",      "else",      "another",    "such",      "anyway",
    "anyone",   "anything",  "something", "someone", "everyone",  "everything", "today",     "tomorrow",
    "yesterday", "tonight",  "again",    "already",  "always",    "never",      "sometimes", "often",
    "soon",     "later",     "don't",    "doesn't",  "didn't",    "isn't",      "aren't",    "wasn't",
    "weren't",  "won't",     "can't",    "couldn't", "shouldn't", "wouldn't",   "i'm",       "i'll",
    "i've",     "i'd",       "it's",     "that's",   "there's",   "he's",       "she's",     "we're",
    "they're",  "you're",    "let's",    "what's"};

namespace {

using english_detail::FixedPattern;
using icu::UnicodeString;
using WordClass = EnglishSelfCorrection::WordClass;

// Also bounds how far back a repeated determiner is searched for: one standing six words ahead of
// the cue is not found.
constexpr std::size_t kMaximumTailRun = 5;
constexpr int32_t kAfterWindowCharacters = 80;

const FixedPattern& cuePattern() {
  static const FixedPattern pattern(
      uR"re((\s*,\s*|\s+)(i mean|or rather|actually|no|sorry)(?![\p{L}\p{N}'’])(\s*,\s*|\s*[—–]\s*|\s+))re",
      UREGEX_CASE_INSENSITIVE);
  return pattern;
}

// The "a.m." form comes first because the general form would stop at "a.m" and lose the last full
// stop, which unitWords expects. A comma joins only when a digit follows, so "3,000" is one token
// while "red, blue" gives two.
const FixedPattern& tokenPattern() {
  static const FixedPattern pattern(uR"re([ap]\.m\.|[\p{L}\p{N}$£€]+(?:(?:[:'’\-/.]|,(?=\d))[\p{L}\p{N}]+)*%?)re");
  return pattern;
}

// Expects a lower-cased token. The three forms take amounts and times such as "$3,000", "10:30"
// and "50%", ordinals such as "3rd", and clock times written together such as "10:30am".
const FixedPattern& numericPattern() {
  static const FixedPattern pattern(
      uR"re(^[$£€]?\d[\d,.:]*%?$|^\d+(?:st|nd|rd|th)$|^\d{1,2}(?::\d{2})?(?:am|pm)$)re");
  return pattern;
}

const FixedPattern& lettersPattern() {
  static const FixedPattern pattern(uR"re(^[\p{L}]+$)re");
  return pattern;
}

// Tested on text whose trailing spaces and tabs are already gone; a closing quote or bracket may
// follow the mark, and a line break also ends a sentence.
const FixedPattern& sentenceEndPattern() {
  static const FixedPattern pattern(uR"re((?:[.!?]["')\]]?|\n)$)re");
  return pattern;
}

// Holds UTF-16 copies of a word list, so a token can be looked up without converting it back to
// UTF-8. The lookup is exact: callers lower-case the word first.
class WordSet {
 public:
  template <std::size_t N>
  explicit WordSet(const std::array<std::string_view, N>& words) {
    for (std::string_view word : words) words_.insert(text::toUtf16(word));
  }
  bool contains(const UnicodeString& word) const {
    return words_.contains(std::u16string(word.getBuffer(), static_cast<std::size_t>(word.length())));
  }

 private:
  std::unordered_set<std::u16string> words_;
};

struct WordSets {
  WordSet numbers{EnglishSelfCorrection::numberWords};
  WordSet units{EnglishSelfCorrection::unitWords};
  WordSet weekdays{EnglishSelfCorrection::weekdays};
  WordSet months{EnglishSelfCorrection::months};
  WordSet determiners{EnglishSelfCorrection::determiners};
  WordSet functionWords{EnglishSelfCorrection::functionWords};
};

const WordSets& wordSets() {
  static const WordSets sets;
  return sets;
}

struct Span {
  int32_t start;
  int32_t end;
};

// Token ranges in text order, starting the search at `from` and stopping once `limit` are found.
// The first find(from) sets the position and the later find() calls go on from the previous match.
std::vector<Span> tokenSpans(const UnicodeString& text, std::size_t limit = SIZE_MAX, int32_t from = 0) {
  std::vector<Span> spans;
  auto matcher = tokenPattern().matcher(text);
  UErrorCode status = U_ZERO_ERROR;
  for (bool found = matcher->find(from, status); found && U_SUCCESS(status) && spans.size() < limit;
       found = matcher->find()) {
    spans.push_back({matcher->start(status), matcher->end(status)});
  }
  return spans;
}

bool isSpaceOrTab(char16_t c) { return c == u' ' || c == u'\t'; }

// Where the last `chunks` runs of characters other than spaces and tabs begin. No token spans a space or a
// tab and the token pattern looks at nothing behind its start, so tokenising from there finds the same
// tokens at the end of `text` as tokenising all of it; the tail run never reaches further back.
int32_t startOfLastChunks(const UnicodeString& text, std::size_t chunks) {
  int32_t at = text.length();
  // For "meet me at 3 p.m." and two chunks, the first round stops before "p.m." and the second
  // before "3", giving offset 11.
  for (std::size_t chunk = 0; chunk < chunks && at > 0; ++chunk) {
    while (at > 0 && isSpaceOrTab(text.charAt(at - 1))) --at;
    while (at > 0 && !isSpaceOrTab(text.charAt(at - 1))) --at;
  }
  return at;
}

UnicodeString spanText(const UnicodeString& text, Span span) {
  return UnicodeString(text, span.start, span.end - span.start);
}

// The order of the tests decides words that stand in several lists, so moving one changes results:
// number, unit, weekday, month, determiner, function word, then content.
WordClass classify(const UnicodeString& token) {
  UnicodeString stripped(token);
  // A possessive is judged by its base word: "Tuesday's" is a weekday like "Tuesday".
  if (stripped.endsWith(u"'s")) stripped.truncate(stripped.length() - 2);
  if (stripped.endsWith(u"’s")) stripped.truncate(stripped.length() - 2);
  const UnicodeString word = english_detail::lowerCased(stripped);
  const WordSets& sets = wordSets();

  if (numericPattern().found(word) || sets.numbers.contains(word)) return WordClass::number;
  if (sets.units.contains(word)) return WordClass::unit;
  if (sets.weekdays.contains(word)) return WordClass::weekday;
  // A lower-case "may" or "march" is more likely the verb than the month.
  if (sets.months.contains(word) && english_detail::isUpperCaseAt(stripped, 0)) return WordClass::month;
  if (sets.determiners.contains(word)) return WordClass::determiner;
  // The unstripped token is looked up as well because stripping can hide a listed contraction:
  // "let's" becomes "let", which is not in the list and would pass as content.
  if (sets.functionWords.contains(word) || sets.functionWords.contains(english_detail::lowerCased(token))) {
    return WordClass::other;
  }
  // Single letters and mixed tokens such as "B2B" or "well-known" are not content, and words in
  // "ly" are left out because they are mostly adverbs, like "quickly".
  if (english_detail::characterCount(word) >= 2 && lettersPattern().found(word)) {
    return word.endsWith(u"ly") ? WordClass::other : WordClass::content;
  }
  return WordClass::other;
}

bool onlySpacesAndTabs(const UnicodeString& text, int32_t start, int32_t end) {
  for (int32_t i = start; i < end; ++i) {
    const char16_t c = text.charAt(i);
    if (c != u' ' && c != u'\t') return false;
  }
  return true;
}

bool isNumericCharacter(UChar32 c) { return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE; }

// A value (number, weekday or month) may be replaced after each of the cues; a phrase also needs
// "i mean", "or rather" or a comma ahead of the cue, which applyOnceTo checks.
enum class CorrectionKind { value, phrase };

// `offset` is a UTF-16 index into the text before the cue; everything from there up to the end of
// the cue is dropped.
struct CorrectionStart {
  int32_t offset;
  CorrectionKind kind;
};

// Decides by the class of the first word after the cue, which must find a partner of a fitting
// class at the end of `before`. Returns nothing when there is no such partner, which leaves the
// text as it is at this cue.
std::optional<CorrectionStart> correctionStart(const UnicodeString& before, const UnicodeString& after,
                                               bool allowContentWord, const UnicodeString& cue) {
  // The run of words directly ahead of the cue, separated by nothing but spaces and tabs.
  // Each word of the run stands in a run of its own or shares one with its neighbour, so the run lies
  // within the last kMaximumTailRun such runs; a long text is not tokenised again for every cue.
  const std::vector<Span> beforeTokens = tokenSpans(before, SIZE_MAX, startOfLastChunks(before, kMaximumTailRun));
  std::vector<Span> run;
  int32_t boundary = before.length();
  for (auto it = beforeTokens.rbegin(); it != beforeTokens.rend() && run.size() < kMaximumTailRun; ++it) {
    // Punctuation ends the run, so a correction does not reach into an earlier sentence: in "Go
    // home. Meet Tuesday" the run is "Meet Tuesday". For the last word the gap measured is the one
    // up to the cue, so a mark there leaves the run empty.
    if (!onlySpacesAndTabs(before, it->end, boundary)) break;
    run.push_back(*it);
    boundary = it->start;
  }
  if (run.empty()) return std::nullopt;
  // Collected from the cue backwards; after the reversal run.back() is the word next to the cue,
  // which the cases below rely on.
  std::reverse(run.begin(), run.end());

  // The cases below look at two tokens at most, so a long remainder is neither copied nor
  // tokenised in full for each cue.
  const UnicodeString head(after, 0, english_detail::offsetAfterCharacters(after, 0, kAfterWindowCharacters));
  const std::vector<Span> afterTokens = tokenSpans(head, 2);
  // The corrected value must follow the cue at once; an opening quote or bracket in between rules
  // the correction out.
  if (afterTokens.empty() || afterTokens.front().start != 0) return std::nullopt;

  const UnicodeString first = spanText(head, afterTokens[0]);
  const UnicodeString last = spanText(before, run.back());
  const WordClass lastClass = classify(last);
  // Empty for a run of one word, and an empty optional equals no class, so the comparisons below
  // need no size check before they use run.size() - 2.
  const auto classBeforeLast = [&]() -> std::optional<WordClass> {
    if (run.size() < 2) return std::nullopt;
    return classify(spanText(before, run[run.size() - 2]));
  };
  const auto value = [](Span span) { return CorrectionStart{span.start, CorrectionKind::value}; };

  switch (classify(first)) {
    case WordClass::number:
      // After "no", "five" is too often the start of a new sentence; only digits count.
      if (cue == u"no" && !isNumericCharacter(first.char32At(0))) return std::nullopt;
      // The number goes together with its unit: in "at 3 p.m., no, 4 p.m." the cut starts at "3",
      // giving "at 4 p.m.". Cutting at "p.m." would leave "at 3 4 p.m.".
      if (lastClass == WordClass::unit && classBeforeLast() == WordClass::number) return value(run[run.size() - 2]);
      if (lastClass == WordClass::number) return value(run.back());
      return std::nullopt;
    case WordClass::weekday:
      if (lastClass == WordClass::weekday) return value(run.back());
      return std::nullopt;
    case WordClass::month:
      if (lastClass == WordClass::month) return value(run.back());
      // A date is replaced from its month on: "on March 3, actually, April 5" becomes "on April
      // 5".
      if (lastClass == WordClass::number && classBeforeLast() == WordClass::month) return value(run[run.size() - 2]);
      return std::nullopt;
    case WordClass::determiner: {
      if (afterTokens.size() < 2) return std::nullopt;
      const WordClass second = classify(spanText(head, afterTokens[1]));
      // The determiner must introduce something that can be replaced; "that is" fails here because
      // "is" classes as other.
      if (second != WordClass::content && second != WordClass::number && second != WordClass::weekday &&
          second != WordClass::month) {
        return std::nullopt;
      }
      const UnicodeString determiner = english_detail::lowerCased(first);
      for (std::size_t i = run.size() - 1; i-- > 0;) {
        if (english_detail::lowerCased(spanText(before, run[i])) == determiner) {
          return CorrectionStart{run[i].start, CorrectionKind::phrase};
        }
      }
      return std::nullopt;
    }
    case WordClass::content:
      if (allowContentWord && lastClass == WordClass::content &&
          english_detail::isUpperCaseAt(last, 0) == english_detail::isUpperCaseAt(first, 0)) {
        return CorrectionStart{run.back().start, CorrectionKind::phrase};
      }
      return std::nullopt;
    case WordClass::unit:
    case WordClass::other:
      return std::nullopt;
  }
  return std::nullopt;
}

// `offset` is where the kept text ends and the corrected words begin, in UTF-16 units of the new
// `text`.
struct UnicodeCorrection {
  UnicodeString text;
  int32_t offset;
};

bool isCueSeparator(UChar32 c) { return c == u',' || u_isUWhiteSpace(c); }

// Whether a cue word may begin at `at`: one of them in any case, or a character outside ASCII close
// enough that only the pattern can tell.
bool mayStartCueWord(const UnicodeString& text, int32_t at) {
  static constexpr std::array<std::u16string_view, 5> kCueWords{u"i mean", u"or rather", u"actually", u"no", u"sorry"};
  // The length of "or rather", the longest cue.
  static constexpr int32_t kLongest = 9;
  const int32_t end = std::min(text.length(), at + kLongest);
  for (int32_t i = at; i < end; ++i) {
    // Case-insensitive matching can equate such a character with an ASCII letter, as it does "ſ"
    // with "s", which the plain comparison below would miss.
    if (text.charAt(i) >= 0x80) return true;
  }
  for (std::u16string_view word : kCueWords) {
    if (end - at < static_cast<int32_t>(word.size())) continue;
    bool same = true;
    for (std::size_t i = 0; i < word.size() && same; ++i) {
      char16_t c = text.charAt(at + static_cast<int32_t>(i));
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      same = c == word[i];
    }
    // Just a prefix test: "nothing" passes because of "no", and the cue pattern then rejects it.
    if (same) return true;
  }
  return false;
}

// The next cue at or after `from`, as the cue pattern's find() would report it. A cue starts inside a run
// of white space and commas and its word right after the run, so only runs followed by something a cue
// word may begin with are tried.
bool findCue(icu::RegexMatcher& cues, const UnicodeString& text, int32_t from) {
  const int32_t length = text.length();
  int32_t at = from;
  while (at < length) {
    if (!isCueSeparator(text.char32At(at))) {
      at = text.moveIndex32(at, 1);
      continue;
    }
    int32_t runEnd = at;
    while (runEnd < length && isCueSeparator(text.char32At(runEnd))) runEnd = text.moveIndex32(runEnd, 1);
    if (runEnd < length && mayStartCueWord(text, runEnd)) {
      for (int32_t start = at; start < runEnd; start = text.moveIndex32(start, 1)) {
        if (FixedPattern::matchesAt(cues, start)) return true;
      }
    }
    at = runEnd;
  }
  return false;
}

// Returns the first cue whose surroundings give a correction; a cue that gives none is passed over
// and the search goes on after its match.
std::optional<UnicodeCorrection> applyOnceTo(const UnicodeString& text, int32_t from) {
  if (from > text.length()) return std::nullopt;
  auto cues = cuePattern().matcher(text);
  UErrorCode status = U_ZERO_ERROR;
  for (bool found = findCue(*cues, text, from); found && U_SUCCESS(status);
       found = findCue(*cues, text, cues->end(status))) {
    const UnicodeString cue = english_detail::lowerCased(cues->group(2, status));
    // These two are seldom said for another reason, so they justify looser replacements than "no",
    // "sorry" or "actually".
    const bool strong = cue == u"i mean" || cue == u"or rather";
    const bool leadComma = cues->group(1, status).indexOf(u',') >= 0;
    const bool trailComma = cues->group(3, status).indexOf(u',') >= 0;
    // Read-only views of `text`: a long text with many cues is not copied for each of them.
    const int32_t matchStart = cues->start(status);
    const int32_t matchEnd = cues->end(status);
    // These alias the buffer of `text`, which must stay unchanged and alive while they are in use.
    const UnicodeString before(false, text.getBuffer(), matchStart);
    const UnicodeString after(false, text.getBuffer() + matchEnd, text.length() - matchEnd);

    const std::optional<CorrectionStart> start =
        correctionStart(before, after, strong && leadComma && trailComma, cue);
    if (!start) continue;
    // "the car, no, the bus" is corrected to "the bus", while "the car no the bus" stays as it is.
    if (start->kind == CorrectionKind::phrase && !strong && !leadComma) continue;

    const UnicodeString kept(before, 0, start->offset);
    // Trimmed just for the sentence test; `kept` itself retains its trailing space, which
    // separates it from the corrected words.
    const UnicodeString keptTrimmed = english_detail::trimmedSpacesAndTabs(kept);
    const bool opensSentence = keptTrimmed.isEmpty() || sentenceEndPattern().found(keptTrimmed);
    // The correction inherits the capital of the word it replaces at a sentence start.
    const UnicodeString corrected = english_detail::isUpperCaseAt(before, start->offset) && opensSentence
                                        ? english_detail::withUpperCasedFirstCharacter(after)
                                        : after;
    // The position is the start of the corrected words, so a later pass can correct them again:
    // "Monday, no, Tuesday, no, Friday" becomes "Tuesday, no, Friday" and then "Friday".
    return UnicodeCorrection{kept + corrected, kept.length()};
  }
  return std::nullopt;
}

}  // namespace

std::optional<EnglishSelfCorrection::Correction> EnglishSelfCorrection::applyOnce(std::string_view text,
                                                                                   std::size_t from) {
  const UnicodeString unicode = english_detail::toUnicode(text);
  // Clamped before the cast because ICU offsets are 32-bit. A `from` past the last character ends
  // up at the text's length, where no cue is found.
  const int32_t offset =
      english_detail::offsetAfterCharacters(unicode, 0, static_cast<int32_t>(std::min<std::size_t>(from, INT32_MAX)));
  std::optional<UnicodeCorrection> corrected = applyOnceTo(unicode, offset);
  if (!corrected) return std::nullopt;
  return Correction{english_detail::toUtf8(corrected->text),
                    static_cast<std::size_t>(english_detail::characterCount(corrected->text, 0, corrected->offset))};
}

std::string EnglishSelfCorrection::apply(std::string_view text) {
  std::string current(text);
  std::size_t from = 0;
  // The limit bounds the work, since each pass converts the whole text again; cues left after the
  // last pass stay in the text. `from` counts characters of the new `current`, so the two must
  // change together.
  for (int pass = 0; pass < maximumPasses; ++pass) {
    std::optional<Correction> corrected = applyOnce(current, from);
    if (!corrected) break;
    current = std::move(corrected->text);
    from = corrected->position;
  }
  return current;
}

// For "meet at 10:30" the tokens span 0 to 4, 5 to 7 and 8 to 13.
std::vector<EnglishSelfCorrection::Token> EnglishSelfCorrection::tokens(std::string_view text) {
  const UnicodeString unicode = english_detail::toUnicode(text);
  std::vector<Token> result;
  int32_t counted = 0;
  std::size_t characters = 0;
  for (const Span& span : tokenSpans(unicode)) {
    // Adds just the gap since the previous token, so the text is not counted again from its start
    // for each token.
    characters += static_cast<std::size_t>(english_detail::characterCount(unicode, counted, span.start));
    const std::size_t start = characters;
    characters += static_cast<std::size_t>(english_detail::characterCount(unicode, span.start, span.end));
    counted = span.end;
    result.push_back(Token{start, characters, english_detail::toUtf8(spanText(unicode, span))});
  }
  return result;
}

// Takes one token as tokens() cuts it; the input is not split, so "red car" classes as other.
EnglishSelfCorrection::WordClass EnglishSelfCorrection::wordClass(std::string_view token) {
  return classify(english_detail::toUnicode(token));
}

}  // namespace koravo
