#include "KoravoCore/formatting/transcript_cleaner.h"

#include <memory>
#include <set>
#include <vector>

#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/unicode_string_support.h"

namespace koravo {
namespace {

using text::FixedPattern;

std::u16string escapedLiteral(std::u16string_view phrase) {
  static constexpr std::u16string_view special = u"\\*?+[](){}^$|./";
  std::u16string out;
  for (char16_t c : phrase) {
    if (special.find(c) != std::u16string_view::npos) out.push_back(u'\\');
    out.push_back(c);
  }
  return out;
}

struct FillerPatterns {
  // Both patterns need the phrase right before a comma: where neither form occurs, neither matches.
  icu::UnicodeString beforeComma;
  icu::UnicodeString beforeWideComma;
  std::unique_ptr<FixedPattern> atStart;
  std::unique_ptr<FixedPattern> afterBreak;
};

const std::vector<FillerPatterns>& fillerPatterns() {
  static const std::vector<FillerPatterns> patterns = [] {
    std::vector<FillerPatterns> out;
    for (std::string_view phrase : TranscriptCleaner::fillerPhrases) {
      const std::u16string p = escapedLiteral(text::view(text::toUnicodeString(phrase)));
      const std::u16string atStart = u"(?<=^)" + p + u"[、,]\\s*";
      const std::u16string afterBreak = u"(?<=[。、！？!?\\n])\\s*" + p + u"[、,]\\s*";
      const icu::UnicodeString literal = text::toUnicodeString(phrase);
      out.push_back({literal + u",", literal + u"、", std::make_unique<FixedPattern>(atStart.c_str()),
                     std::make_unique<FixedPattern>(afterBreak.c_str())});
    }
    return out;
  }();
  return patterns;
}

// Bigrams of the text's characters once white space and sentence punctuation are gone.
std::set<icu::UnicodeString> bigrams(std::string_view source) {
  static const FixedPattern ignored(uR"([\s、。,.!?！？])");
  const icu::UnicodeString text = ignored.replaceAll(text::toUnicodeString(source), u"");
  std::vector<int32_t> starts = text::graphemeStarts(text);
  std::set<icu::UnicodeString> out;
  if (starts.size() == 1) {
    out.insert(text);
    return out;
  }
  starts.push_back(text.length());
  for (std::size_t i = 0; i + 2 < starts.size(); ++i) {
    out.insert(icu::UnicodeString(text, starts[i], starts[i + 2] - starts[i]));
  }
  return out;
}

std::size_t characterCount(const icu::UnicodeString& text) { return text::graphemeStarts(text).size(); }

bool isComma(char16_t c) { return c == u'、' || c == u','; }

}  // namespace

const std::array<std::string_view, 16> TranscriptCleaner::fillerPhrases = {
    "えーと", "えっと", "ええと",       "えー", "あのー", "あの", "まあ", "まぁ",
    "そのー", "なんか", "なんていうか", "こう", "um",     "uh",   "er",   "like",
};

std::string TranscriptCleaner::removeFillers(std::string_view source) {
  static const FixedPattern repeatedCommas(u"[、,]{2,}");
  static const FixedPattern leadingComma(uR"((?<=^)[、,]\s*)");
  static const FixedPattern commaAfterSentenceEnd(uR"((?<=[。！？!?])\s*[、,])");

  icu::UnicodeString text = text::toUnicodeString(source);
  for (const auto& filler : fillerPatterns()) {
    // Most transcripts hold few of the fillers.
    if (text.indexOf(filler.beforeComma) < 0 && text.indexOf(filler.beforeWideComma) < 0) continue;
    text = filler.atStart->replaceAll(text, u"");
    text = filler.afterBreak->replaceAll(text, u"");
  }
  // Each comma pattern is run only where it can match: most transcripts pass all three untouched.
  bool anyComma = false;
  bool adjacentCommas = false;
  for (int32_t i = 0; i < text.length(); ++i) {
    if (!isComma(text.charAt(i))) continue;
    anyComma = true;
    if (i > 0 && isComma(text.charAt(i - 1))) adjacentCommas = true;
  }
  if (adjacentCommas) text = repeatedCommas.replaceAll(text, u"、");
  if (!text.isEmpty() && isComma(text.charAt(0))) text = leadingComma.replaceAll(text, u"");
  if (anyComma) text = commaAfterSentenceEnd.replaceAll(text, u"");
  return text::toUtf8(text::trimmedWhiteSpace(text));
}

bool TranscriptCleaner::divergedTooMuch(std::string_view output, std::string_view input) {
  const icu::UnicodeString formatted = text::trimmedWhiteSpace(text::toUnicodeString(output));
  const icu::UnicodeString source = text::trimmedWhiteSpace(text::toUnicodeString(input));
  if (formatted.isEmpty()) return true;
  const std::size_t f = characterCount(formatted);
  const std::size_t o = characterCount(source);
  const std::size_t limit = 2 * o <= 59 ? 60 : 2 * o;
  if (f > limit) return true;
  if (o < 8) return false;
  return similarity(text::toUtf8(formatted), text::toUtf8(source)) < 0.25;
}

double TranscriptCleaner::similarity(std::string_view a, std::string_view b) {
  const auto left = bigrams(a);
  const auto right = bigrams(b);
  if (left.empty() || right.empty()) return 0.0;
  std::size_t shared = 0;
  for (const auto& g : left) shared += right.count(g);
  const std::size_t unionSize = left.size() + right.size() - shared;
  return static_cast<double>(shared) / static_cast<double>(unionSize);
}

}  // namespace koravo
