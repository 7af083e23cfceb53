// UTF-8 helpers: conversions to UTF-16 and code points, and counting in the unit a behaviour names
// (user-perceived characters = grapheme clusters, UTF-16 code units, bytes).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::text {

// Invalid UTF-8 sequences become U+FFFD.
std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view utf16);
std::u32string toCodePoints(std::string_view utf8);
std::string fromCodePoints(std::u32string_view codePoints);

// `utf8` without the code points at either end for which `drop` holds.
template <typename Pred>
std::string trimmedBy(std::string_view utf8, Pred drop) {
  const std::u32string cps = toCodePoints(utf8);
  std::size_t begin = 0;
  std::size_t end = cps.size();
  while (begin < end && drop(cps[begin])) ++begin;
  while (end > begin && drop(cps[end - 1])) --end;
  return fromCodePoints(std::u32string_view(cps).substr(begin, end - begin));
}
std::string fromCodePoint(char32_t codePoint);

bool isValidUtf8(std::string_view bytes);

// User-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view utf8);
// The text split into grapheme clusters, in order.
std::vector<std::string> graphemes(std::string_view utf8);
// The first `count` grapheme clusters (all of them when there are fewer).
std::string graphemePrefix(std::string_view utf8, std::size_t count);

std::size_t utf16Length(std::string_view utf8);
// Byte offset in `utf8` of the given UTF-16 offset; clamps to the end, and rounds a split surrogate pair
// forward to the next whole code point.
std::size_t byteOffsetForUtf16Offset(std::string_view utf8, std::size_t utf16Offset);
std::size_t utf16OffsetForByteOffset(std::string_view utf8, std::size_t byteOffset);

// Leading and trailing white space and newlines (Unicode White_Space) removed.
std::string trimmed(std::string_view utf8);
// Leading and trailing spaces (Unicode space separators, the ideographic space included) and tabs
// removed; line breaks stay.
std::string trimmedSpacesAndTabs(std::string_view utf8);

// `parts` in order with `separator` between each two.
std::string joined(std::span<const std::string> parts, std::string_view separator);

}  // namespace koravo::text
