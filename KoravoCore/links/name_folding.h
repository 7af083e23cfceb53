// The foldings voice launch compares names with: width folding (full-width Latin and half-width kana to
// their usual forms), case folding, and the removal of white space and punctuation.
#pragma once

#include <string>
#include <string_view>

namespace koravo {

struct NameFolding {
  // Characters whose compatibility form differs only in width (wide or narrow) take that form; the
  // result is in composed form (NFC), so a half-width kana with a sound mark becomes one character.
  static std::string widthFolded(std::string_view text);
  // Full Unicode case folding, then width folding. Diacritics stay.
  static std::string caseAndWidthFolded(std::string_view text);
  // White space, line breaks (tab, LF..CR, NEL, line and paragraph separators) and punctuation (P*).
  static bool isSeparator(char32_t c);
  // The text without separators.
  static std::string withoutSeparators(std::string_view text);
  // The text with separators removed from both ends only.
  static std::string trimmedOfSeparators(std::string_view text);
};

}  // namespace koravo
