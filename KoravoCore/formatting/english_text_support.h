// ICU plumbing shared by the English clean-up rules: their fixed patterns, UTF-16 text, and the
// user-perceived characters (grapheme clusters) that their positions and counts are given in.
#pragma once

#include <unicode/umachine.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/transliteration.h"
#include "KoravoCore/text/unicode_string_support.h"

namespace koravo::english_detail {

using text::FixedPattern;
using text::lowerCased;
using text::toUtf8;
using text::upperCased;
inline icu::UnicodeString toUnicode(std::string_view utf8) { return text::toUnicodeString(utf8); }

// The end of the first match of `pattern` in `text` (for a "^" pattern, the match at the start), or -1.
int32_t matchEnd(const FixedPattern& pattern, const icu::UnicodeString& text);

// The UTF-16 offset of the grapheme boundary that follows `offset` (the text's length at the end).
int32_t nextCharacterBoundary(const icu::UnicodeString& text, int32_t offset);
// The UTF-16 offset `count` characters after `offset`, clamped to the end of the text.
int32_t offsetAfterCharacters(const icu::UnicodeString& text, int32_t offset, int32_t count);
// The number of characters between two UTF-16 offsets on grapheme boundaries.
int32_t characterCount(const icu::UnicodeString& text, int32_t start, int32_t end);
inline int32_t characterCount(const icu::UnicodeString& text) { return characterCount(text, 0, text.length()); }

// Whether the character at `offset` is upper-case (Unicode property of its first scalar).
bool isUpperCaseAt(const icu::UnicodeString& text, int32_t offset);
// `text` with its first character replaced by that character's upper-case form.
icu::UnicodeString withUpperCasedFirstCharacter(const icu::UnicodeString& text);

// Every byte is ASCII: the rules take their plain-byte paths for such text.
bool isAscii(std::string_view text);
// Alphabetic, or of any Numeric_Type.
bool isLetterOrNumber(UChar32 c);

// Removes U+0020 and U+0009 only; the rules keep every other white space.
icu::UnicodeString withoutLeadingSpacesAndTabs(const icu::UnicodeString& text);
icu::UnicodeString withoutTrailingSpacesAndTabs(const icu::UnicodeString& text);
icu::UnicodeString trimmedSpacesAndTabs(const icu::UnicodeString& text);

}  // namespace koravo::english_detail
