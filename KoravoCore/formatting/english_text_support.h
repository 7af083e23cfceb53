// ICU plumbing shared by the English clean-up rules: their fixed patterns, UTF-16 text, and the
// user-perceived characters (grapheme clusters) that their positions and counts are given in.
#pragma once

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace koravo::english_detail {

icu::UnicodeString toUnicode(std::string_view utf8);
std::string toUtf8(const icu::UnicodeString& text);

// One of the rules' fixed patterns, compiled once. A fixed pattern that does not compile is a
// programming error, so construction aborts rather than letting a rule silently do nothing.
class FixedPattern {
 public:
  explicit FixedPattern(const char16_t* pattern, uint32_t flags = 0);

  // A matcher over `text`; it refers to `text`, which must outlive it.
  std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& text) const;
  // Whether the pattern is found anywhere in `text`.
  bool foundIn(const icu::UnicodeString& text) const;
  // The end of a match found in `text` (with "^" the match at the start), or -1 without one.
  int32_t matchEnd(const icu::UnicodeString& text) const;

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
};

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
icu::UnicodeString lowerCased(const icu::UnicodeString& text);
icu::UnicodeString upperCased(const icu::UnicodeString& text);

// Removes U+0020 and U+0009 only; the rules keep every other white space.
icu::UnicodeString withoutLeadingSpacesAndTabs(const icu::UnicodeString& text);
icu::UnicodeString withoutTrailingSpacesAndTabs(const icu::UnicodeString& text);
icu::UnicodeString trimmedSpacesAndTabs(const icu::UnicodeString& text);

}  // namespace koravo::english_detail
