// Text offsets as accessibility servers report them, turned into UTF-16 units. The AT-SPI protocol
// counts characters (code points), and GTK, Gecko and Chromium do; Qt's server reports its own UTF-16
// string positions instead, so the unit depends on the toolkit of the application.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

class AtspiTextOffsets {
 public:
  enum class Unit { codePoints, utf16 };

  static Unit unitForToolkit(std::string_view toolkitName);

  AtspiTextOffsets(std::string text, Unit unit);

  // Offsets past the end clamp to the end; one inside a surrogate pair rounds to the next whole character.
  std::size_t utf16Offset(std::size_t offset) const;
  // The toolkit's offset of a UTF-16 offset; none past the end or between the halves of a surrogate pair.
  std::optional<std::size_t> nativeOffset(std::size_t utf16Offset) const;
  // The text between two offsets.
  std::string slice(std::size_t start, std::size_t end) const;

 private:
  std::size_t byteOffset(std::size_t offset) const;

  std::string text_;
  std::u32string codePoints_;
  Unit unit_;
};

}  // namespace koravo
