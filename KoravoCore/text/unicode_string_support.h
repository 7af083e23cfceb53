// Bridges between UTF-8 std::string and ICU's UTF-16 UnicodeString, on which the regular-expression
// text rules work, with grapheme (user-perceived character) positions over UTF-16 text.
#pragma once

#include <unicode/unistr.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::text {

icu::UnicodeString toUnicodeString(std::string_view utf8);
std::string toUtf8(const icu::UnicodeString& text);
std::u16string_view view(const icu::UnicodeString& text);

// UTF-16 offsets where each grapheme cluster of the text starts, in order.
std::vector<int32_t> graphemeStarts(const icu::UnicodeString& text);
// The start of the grapheme cluster that ends at `offset` (0 when offset is 0).
int32_t previousGraphemeStart(const icu::UnicodeString& text, int32_t offset);

// Leading and trailing White_Space (line breaks included) removed.
icu::UnicodeString trimmedWhiteSpace(const icu::UnicodeString& text);

}  // namespace koravo::text
