/*
 * Cleans a raw transcript by rule and judges whether a reformatted text still resembles its
 * source. removeFillers takes out one filler phrase after another, then repairs the commas around
 * the gaps and trims the ends. divergedTooMuch checks the length first and, for sources long
 * enough, compares the two texts' character pairs through similarity. The patterns and the
 * converted filler list are built once, on first use.
 */
#include "KoravoCore/formatting/transcript_cleaner.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <set>
#include <vector>

#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/unicode_string_support.h"

namespace koravo {
namespace {

using text::FixedPattern;

bool isComma(char16_t c) { return c == u'、' || c == u','; }
bool isClauseBreak(char16_t c) {
  return c == u'。' || c == u'、' || c == u'！' || c == u'？' || c == u'!' || c == u'?' || c == u'\n';
}

int32_t afterWhiteSpace(const icu::UnicodeString& text, int32_t at) {
  while (at < text.length()) {
    const UChar32 c = text.char32At(at);
    if (!u_isUWhiteSpace(c)) break;
    at += U16_LENGTH(c);
  }
  return at;
}

// Where the filler `phrase` starting at `at`, its comma and the white space after them end; -1 when the
// phrase is not there or no comma follows it.
int32_t fillerEnd(const icu::UnicodeString& text, int32_t at, const icu::UnicodeString& phrase) {
  if (text.compare(at, phrase.length(), phrase) != 0) return -1;
  const int32_t comma = at + phrase.length();
  // The comma is what marks a filler: "あの、" goes, while the "あの" of "あの人" stays.
  if (comma >= text.length() || !isComma(text.charAt(comma))) return -1;
  return afterWhiteSpace(text, comma + 1);
}

// The filler with its comma and trailing white space taken out at the start of the text, then,
// scanning on, wherever it follows a clause break (with any white space between them).
icu::UnicodeString withoutFiller(icu::UnicodeString text, const icu::UnicodeString& phrase) {
  if (const int32_t end = fillerEnd(text, 0, phrase); end >= 0) text.remove(0, end);
  icu::UnicodeString out;
  int32_t copied = 0;
  // `copied` marks the end of the last part removed. In "はい、えーと、10時" the filler is found at 3 and
  // ends at 7, so "はい、" is copied and the scan goes on at "10時".
  for (int32_t at = 1; at < text.length();) {
    if (isClauseBreak(text.charAt(at - 1))) {
      if (const int32_t end = fillerEnd(text, afterWhiteSpace(text, at), phrase); end >= 0) {
        out.append(text, copied, at - copied);
        copied = at = end;
        continue;
      }
    }
    ++at;
  }
  // A removal always sets `copied` above 0, so 0 means nothing was found and the text goes back as
  // it is.
  if (copied == 0) return text;
  out.append(text, copied, text.length() - copied);
  return out;
}

// Bigrams of the text's characters once white space and sentence punctuation are gone.
std::set<icu::UnicodeString> bigrams(std::string_view source) {
  static const FixedPattern ignored(uR"([\s、。,.!?！？])");
  const icu::UnicodeString text = ignored.replaceAll(text::toUnicodeString(source), u"");
  std::vector<int32_t> starts = text::graphemeStarts(text);
  std::set<icu::UnicodeString> out;
  // A single character has no pair, so it stands for itself; otherwise two equal one-character
  // texts would score 0.
  if (starts.size() == 1) {
    out.insert(text);
    return out;
  }
  // The text's end serves as a last start, so the final pair has an end offset: "東京都" gives "東京"
  // and "京都".
  starts.push_back(text.length());
  for (std::size_t i = 0; i + 2 < starts.size(); ++i) {
    out.insert(icu::UnicodeString(text, starts[i], starts[i + 2] - starts[i]));
  }
  return out;
}

std::size_t characterCount(const icu::UnicodeString& text) { return text::graphemeStarts(text).size(); }

}  // namespace

// As the comma must follow directly, "えー" cannot take a piece out of "えーと、".
const std::array<std::string_view, 16> TranscriptCleaner::fillerPhrases = {
    "えーと", "えっと", "ええと",       "えー", "あのー", "あの", "まあ", "まぁ",
    "そのー", "なんか", "なんていうか", "こう", "um",     "uh",   "er",   "like",
};

std::string TranscriptCleaner::removeFillers(std::string_view source) {
  static const FixedPattern repeatedCommas(u"[、,]{2,}");
  static const FixedPattern leadingComma(uR"((?<=^)[、,]\s*)");
  static const FixedPattern commaAfterSentenceEnd(uR"((?<=[。！？!?])\s*[、,])");

  static const std::vector<icu::UnicodeString> fillers = [] {
    std::vector<icu::UnicodeString> out;
    for (std::string_view phrase : fillerPhrases) out.push_back(text::toUnicodeString(phrase));
    return out;
  }();

  icu::UnicodeString text = text::toUnicodeString(source);
  for (const icu::UnicodeString& filler : fillers) {
    if (text.indexOf(filler) >= 0) text = withoutFiller(std::move(text), filler);
  }
  // Each comma pattern is run only where it can match: most transcripts pass all three untouched.
  bool anyComma = false;
  bool adjacentCommas = false;
  // The flags are taken before the replacements, which add no new places for commas, so they stay
  // good for all three steps.
  for (int32_t i = 0; i < text.length(); ++i) {
    if (!isComma(text.charAt(i))) continue;
    anyComma = true;
    if (i > 0 && isComma(text.charAt(i - 1))) adjacentCommas = true;
  }
  // Runs are merged first, so at most one comma is left for each of the next two patterns to
  // remove.
  if (adjacentCommas) text = repeatedCommas.replaceAll(text, u"、");
  if (!text.isEmpty() && isComma(text.charAt(0))) text = leadingComma.replaceAll(text, u"");
  // Turns "はい。、次" into "はい。次".
  if (anyComma) text = commaAfterSentenceEnd.replaceAll(text, u"");
  return text::toUtf8(text::trimmedWhiteSpace(text));
}

bool TranscriptCleaner::divergedTooMuch(std::string_view output, std::string_view input) {
  const icu::UnicodeString formatted = text::trimmedWhiteSpace(text::toUnicodeString(output));
  const icu::UnicodeString source = text::trimmedWhiteSpace(text::toUnicodeString(input));
  if (formatted.isEmpty()) return true;
  const std::size_t f = characterCount(formatted);
  const std::size_t o = characterCount(source);
  // The larger of 60 and twice the source length: 10 characters allow 60, 40 allow 80.
  const std::size_t limit = 2 * o <= 59 ? 60 : 2 * o;
  if (f > limit) return true;
  // Below 8 characters the length check alone decides, as so few pairs would make the score jump.
  if (o < 8) return false;
  return similarity(text::toUtf8(formatted), text::toUtf8(source)) < 0.25;
}

double TranscriptCleaner::similarity(std::string_view a, std::string_view b) {
  const auto left = bigrams(a);
  const auto right = bigrams(b);
  // Also keeps the division below from having a zero divisor when both sets are empty.
  if (left.empty() || right.empty()) return 0.0;
  std::size_t shared = 0;
  for (const auto& g : left) shared += right.count(g);
  // Shared pairs are in both sets, so they are taken off once. "東京都" and "東京" share 1 of 2 pairs,
  // which gives 0.5.
  const std::size_t unionSize = left.size() + right.size() - shared;
  return static_cast<double>(shared) / static_cast<double>(unionSize);
}

}  // namespace koravo
