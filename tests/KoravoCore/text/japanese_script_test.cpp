/*
 * Pins containsKanji to the range U+4E00 to U+9FFF, both ends included, by testing the code points
 * on either side. One such character anywhere in the text is enough.
 */
#include "KoravoCore/text/japanese_script.h"

#include <gtest/gtest.h>

namespace koravo::text {
namespace {

TEST(ContainsKanji, LooksForUnifiedIdeographsOnly) {
  const std::pair<std::string, bool> cases[] = {
      {"ひらがなカタカナ", false},
      {"abc", false},
      {"", false},
      {"漢", true},
      {"a字", true},
      {"\u4E00", true},
      {"\u9FFF", true},
      {"\u4DFF", false},  // just below the block
      {"\u3400", false},  // extension A is not counted
      {"\uA000", false},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(containsKanji(std::string_view(text)), expected);
  }
}

}  // namespace
}  // namespace koravo::text
