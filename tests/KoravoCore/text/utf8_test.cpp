/*
 * Tests the UTF-8 helpers: counting in graphemes and UTF-16 units, converting offsets, decoding
 * damaged input, trimming and joining. The three units differ for the same text, so mixing them up
 * would cut characters apart.
 */
#include "KoravoCore/text/utf8.h"

#include <gtest/gtest.h>

namespace koravo::text {
namespace {

struct CountCase {
  const char* name;
  std::string text;
  std::size_t graphemes;
  std::size_t utf16;
};

TEST(Utf8Counting, CountsEachUnitAsNamed) {
  // The family is three emoji of two units each plus two joiners, 8 units in one grapheme. In
  // "a\r\r\n\nb" only the middle CR and LF pair up, giving 5 graphemes from 6 units.
  const CountCase cases[] = {
      {"empty", "", 0, 0},
      {"ascii", "abc", 3, 3},
      {"kana", "こんにちは", 5, 5},
      {"astral emoji", "👍", 1, 2},
      {"emoji with skin tone", "👍🏽", 1, 4},
      {"family zwj sequence", "👨‍👩‍👧", 1, 8},
      {"combining mark", "e\u0301", 1, 2},
      {"crlf is one character", "\r\n", 1, 2},
      {"lone cr and lf around crlf", "a\r\r\n\nb", 5, 6},
      {"flag", "🇯🇵", 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(graphemeCount(c.text), c.graphemes);
    EXPECT_EQ(utf16Length(c.text), c.utf16);
    EXPECT_EQ(toUtf16(c.text).size(), c.utf16);
    EXPECT_EQ(fromUtf16(toUtf16(c.text)), c.text);
  }
}

TEST(Utf8Counting, GraphemePrefixNeverSplitsACluster) {
  EXPECT_EQ(graphemePrefix("a👍🏽b", 2), "a👍🏽");
  EXPECT_EQ(graphemePrefix("abc", 10), "abc");
  EXPECT_EQ(graphemePrefix("abc", 0), "");
}

TEST(Utf8Offsets, MapsBetweenUtf16AndBytes) {
  const std::string s = "a👍b";  // bytes: a(1) 👍(4) b(1); UTF-16: 1 + 2 + 1
  EXPECT_EQ(byteOffsetForUtf16Offset(s, 1), 1u);
  EXPECT_EQ(byteOffsetForUtf16Offset(s, 3), 5u);
  EXPECT_EQ(byteOffsetForUtf16Offset(s, 2), 5u) << "a split surrogate pair rounds forward";
  // An offset past the end is clamped to the length in bytes.
  EXPECT_EQ(byteOffsetForUtf16Offset(s, 99), s.size());
  EXPECT_EQ(utf16OffsetForByteOffset(s, 5), 3u);
}

TEST(Utf8Decoding, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_FALSE(isValidUtf8("\xff"));
  EXPECT_TRUE(isValidUtf8("日本"));
  // The literal is split because "\xffb" would be read as one longer hex escape.
  EXPECT_EQ(toCodePoints("a\xff" "b"), std::u32string(U"a\uFFFDb"));
  // A surrogate without its partner is replaced alone; the x after it survives.
  EXPECT_EQ(fromUtf16(u"\xD800x"), "\uFFFDx");
}

TEST(Utf8Trim, RemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trimmed("\u3000 こんにちは\n"), "こんにちは");
  EXPECT_EQ(trimmed(" a b "), "a b");
  EXPECT_EQ(trimmed("   "), "");
}

TEST(Utf8Join, PutsTheSeparatorOnlyBetweenParts) {
  struct Case {
    std::vector<std::string> parts;
    const char* separator;
    const char* joined;
  };
  const Case cases[] = {
      {{}, ", ", ""},
      {{"one"}, ", ", "one"},
      {{"a", "", "b"}, ",", "a,,b"},
      {{"田中", "鈴木"}, "、", "田中、鈴木"},
      {{"send", "it", "now"}, "", "senditnow"},
  };
  // An empty part still gets its separators, so "a", "", "b" gives "a,,b".
  for (const auto& c : cases) EXPECT_EQ(joined(c.parts, c.separator), c.joined) << c.joined;
  const std::vector<std::string> words{"reply", "to", "Anna", "soon"};
  EXPECT_EQ(joined(std::span(words).subspan(1, 2), " "), "to Anna");
}

}  // namespace
}  // namespace koravo::text
