#include "platform/linux/atspi/atspi_text_offsets.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using Unit = AtspiTextOffsets::Unit;

TEST(AtspiTextOffsets, ToolkitDecidesTheUnit) {
  EXPECT_EQ(AtspiTextOffsets::unitForToolkit("Qt"), Unit::utf16);
  EXPECT_EQ(AtspiTextOffsets::unitForToolkit("QT"), Unit::utf16);
  EXPECT_EQ(AtspiTextOffsets::unitForToolkit("GTK"), Unit::codePoints);
  EXPECT_EQ(AtspiTextOffsets::unitForToolkit("Gecko"), Unit::codePoints);
  EXPECT_EQ(AtspiTextOffsets::unitForToolkit(""), Unit::codePoints);
}

struct OffsetCase {
  const char* name;
  Unit unit;
  std::size_t start;
  std::size_t end;
  std::size_t utf16Start;
  std::size_t utf16End;
  const char* slice;
};

TEST(AtspiTextOffsets, ConvertsToUtf16AndSlicesByTheToolkitsUnit) {
  const std::string text = "a👍é字z";  // code points a 👍 é 字 z; UTF-16 1 + 2 + 1 + 1 + 1
  const OffsetCase cases[] = {
      {"code points around the emoji", Unit::codePoints, 1, 2, 1, 3, "👍"},
      {"code points after the emoji", Unit::codePoints, 2, 4, 3, 5, "é字"},
      {"code points past the end clamp", Unit::codePoints, 4, 99, 5, 6, "z"},
      {"utf16 around the emoji", Unit::utf16, 1, 3, 1, 3, "👍"},
      {"utf16 after the emoji", Unit::utf16, 3, 5, 3, 5, "é字"},
      {"utf16 inside the pair rounds forward", Unit::utf16, 2, 4, 3, 4, "é"},
      {"empty range", Unit::codePoints, 3, 3, 4, 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AtspiTextOffsets offsets(text, c.unit);
    EXPECT_EQ(offsets.utf16Offset(c.start), c.utf16Start);
    EXPECT_EQ(offsets.utf16Offset(c.end), c.utf16End);
    EXPECT_EQ(offsets.slice(c.start, c.end), c.slice);
  }
}

TEST(AtspiTextOffsets, Utf16OffsetsGoBackToTheToolkitsUnitOnlyAtCharacterBoundaries) {
  const std::string text = "a👍é字z";
  struct Case {
    std::size_t utf16;
    std::optional<std::size_t> codePoints;
    std::optional<std::size_t> utf16Units;
  };
  const Case cases[] = {
      {0, 0, 0}, {1, 1, 1}, {2, std::nullopt, std::nullopt}, {3, 2, 3}, {6, 5, 6},
      {7, std::nullopt, std::nullopt}, {1000, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf16);
    EXPECT_EQ(AtspiTextOffsets(text, Unit::codePoints).nativeOffset(c.utf16), c.codePoints);
    EXPECT_EQ(AtspiTextOffsets(text, Unit::utf16).nativeOffset(c.utf16), c.utf16Units);
  }
}

}  // namespace
}  // namespace koravo
