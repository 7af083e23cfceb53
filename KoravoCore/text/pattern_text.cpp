/*
 * Joins FixedPattern to rule code that works on UTF-8 or ICU strings. The UTF-8 functions convert,
 * search and convert back, while the others take an icu::UnicodeString directly and count offsets
 * in UTF-16 units.
 */
#include "KoravoCore/text/pattern_text.h"

#include "KoravoCore/text/unicode_string_support.h"

#include <unicode/uchar.h>

namespace koravo::text {
namespace {

// A tab is a control character, not a space separator, so it is named apart; the ideographic space
// is covered by the category.
bool isSpaceOrTab(UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; }

bool isLineBreak(char16_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

bool found(const FixedPattern& pattern, std::string_view utf8) { return pattern.found(toUnicodeString(utf8)); }

std::string replacedAll(const FixedPattern& pattern, std::string_view utf8, std::u16string_view replacement) {
  return toUtf8(pattern.replaceAll(toUnicodeString(utf8),
                                   icu::UnicodeString(replacement.data(), static_cast<int32_t>(replacement.size()))));
}

std::optional<PatternMatch> firstMatch(const FixedPattern& pattern, const icu::UnicodeString& text) {
  auto m = pattern.matcher(text);
  UErrorCode status = U_ZERO_ERROR;
  if (!m->find(0, status) || U_FAILURE(status)) return std::nullopt;
  PatternMatch out;
  out.start = m->start(status);
  out.end = m->end(status);
  for (int32_t g = 0; g <= m->groupCount(); ++g) {
    // A group that took no part starts at -1 and is kept apart from one that matched empty text:
    // (a)|(b) on "b" gives "b", nothing, "b".
    if (m->start(g, status) < 0) {
      out.groups.emplace_back(std::nullopt);
    } else {
      out.groups.emplace_back(m->group(g, status));
    }
  }
  // ICU calls do nothing once the status holds an error, so one check after the loop is enough.
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

std::vector<icu::UnicodeString> allMatches(const FixedPattern& pattern, const icu::UnicodeString& text) {
  std::vector<icu::UnicodeString> out;
  auto m = pattern.matcher(text);
  UErrorCode status = U_ZERO_ERROR;
  while (m->find() && U_SUCCESS(status)) out.push_back(m->group(status));
  return out;
}

icu::UnicodeString trimmedSpacesAndTabs(const icu::UnicodeString& text) {
  int32_t begin = 0;
  int32_t end = text.length();
  while (begin < end && isSpaceOrTab(text.char32At(begin))) begin = text.moveIndex32(begin, 1);
  // Steps by code point, so a surrogate pair is never cut. Text of spaces alone stops at begin and
  // gives an empty string.
  while (end > begin) {
    const int32_t prev = text.moveIndex32(end, -1);
    if (!isSpaceOrTab(text.char32At(prev))) break;
    end = prev;
  }
  return icu::UnicodeString(text, begin, end - begin);
}

std::vector<icu::UnicodeString> splitLines(const icu::UnicodeString& text) {
  std::vector<icu::UnicodeString> out;
  int32_t start = 0;
  // Each break character cuts by itself: "a\r\nb" gives "a", "" and "b". A final break leaves an
  // empty last line, and empty text gives one empty line.
  for (int32_t i = 0; i < text.length(); ++i) {
    if (!isLineBreak(text.charAt(i))) continue;
    out.emplace_back(text, start, i - start);
    start = i + 1;
  }
  out.emplace_back(text, start, text.length() - start);
  return out;
}

std::size_t characterCount(const icu::UnicodeString& text) { return graphemeStarts(text).size(); }

}  // namespace koravo::text
