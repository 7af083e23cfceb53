/*
 * Holds one text as UTF-8 and as code points: toolkit offsets become UTF-16 offsets or slices by
 * way of a byte offset, while the way back walks the code points.
 */
#include "platform/linux/atspi/atspi_text_offsets.h"

#include "KoravoCore/text/utf8.h"

#include <algorithm>

namespace koravo {

AtspiTextOffsets::Unit AtspiTextOffsets::unitForToolkit(std::string_view toolkitName) {
  std::string lower(toolkitName);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // An empty or unknown name counts as code points.
  return lower == "qt" ? Unit::utf16 : Unit::codePoints;
}

// codePoints_ is built from text_, so text_ must stay declared before it.
AtspiTextOffsets::AtspiTextOffsets(std::string text, Unit unit)
    : text_(std::move(text)), codePoints_(text::toCodePoints(text_)), unit_(unit) {}

std::size_t AtspiTextOffsets::byteOffset(std::size_t offset) const {
  if (unit_ == Unit::utf16) return text::byteOffsetForUtf16Offset(text_, offset);
  const std::size_t n = std::min(offset, codePoints_.size());
  return text::fromCodePoints(std::u32string_view(codePoints_).substr(0, n)).size();
}

std::size_t AtspiTextOffsets::utf16Offset(std::size_t offset) const {
  return text::utf16OffsetForByteOffset(text_, byteOffset(offset));
}

std::optional<std::size_t> AtspiTextOffsets::nativeOffset(std::size_t utf16Offset) const {
  std::size_t units = 0;
  std::size_t points = 0;
  for (char32_t cp : codePoints_) {
    if (units == utf16Offset) break;
    units += cp > 0xFFFF ? 2 : 1;
    ++points;
  }
  // With "a😀b", 3 stops the walk at two points; 2 is stepped over (1, 3, 4) and ends here.
  if (units != utf16Offset) return std::nullopt;
  return unit_ == Unit::utf16 ? units : points;
}

std::string AtspiTextOffsets::slice(std::size_t start, std::size_t end) const {
  const std::size_t from = byteOffset(start);
  // A reversed range gives an empty string; without the max, to - from would wrap around.
  const std::size_t to = std::max(from, byteOffset(end));
  return text_.substr(from, to - from);
}

}  // namespace koravo
