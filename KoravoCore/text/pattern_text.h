// Small conveniences for rules written as fixed regular expressions over UTF-8 text: search, removal,
// the first match's groups, and trimming of spaces and tabs only.
#pragma once

#include "KoravoCore/text/fixed_pattern.h"

#include <unicode/unistr.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::text {

bool found(const FixedPattern& pattern, std::string_view utf8);
// Every match replaced by `replacement` (ICU replacement syntax).
std::string replacedAll(const FixedPattern& pattern, std::string_view utf8, std::u16string_view replacement = u"");

struct PatternMatch {
  int32_t start = 0;  // UTF-16 offsets of the whole match
  int32_t end = 0;
  std::vector<std::optional<icu::UnicodeString>> groups;  // [0] is the whole match
};
std::optional<PatternMatch> firstMatch(const FixedPattern& pattern, const icu::UnicodeString& text);
// Every match's whole text, in order.
std::vector<icu::UnicodeString> allMatches(const FixedPattern& pattern, const icu::UnicodeString& text);

// Leading and trailing spaces (category Zs) and tabs removed; line breaks stay.
icu::UnicodeString trimmedSpacesAndTabs(const icu::UnicodeString& text);

// The text cut at every line-break character (U+000A…U+000D, U+0085, U+2028, U+2029).
std::vector<icu::UnicodeString> splitLines(const icu::UnicodeString& text);

// User-perceived characters.
std::size_t characterCount(const icu::UnicodeString& text);

}  // namespace koravo::text
