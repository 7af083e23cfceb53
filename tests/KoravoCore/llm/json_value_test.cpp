/*
 * Checks JSONValue as reader, writer and tree. Text goes through parse, which throws JSONError, or
 * fromJSONData, which gives no value on the same bad input, and encoded writes it back as compact
 * text with sorted keys. The remaining tests cover equality and the accessors used to walk a
 * parsed tree. Reading and writing treat broken UTF-8 differently: the reader refuses it, the
 * writer replaces it.
 */
#include "KoravoCore/llm/json_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace koravo {
namespace {

using Object = JSONValue::Object;
using Array = JSONValue::Array;

TEST(JSONValue, RoundTripKeepsEveryKindAndWritesSortedCompactText) {
  // Numbers are held as doubles, which explains the rows that change: 1.0 is written as 1, and
  // 9007199254740993, which is 2^53 + 1, has no exact double and becomes 9007199254740992.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"b":1,"a":[true,false,null]})", R"({"a":[true,false,null],"b":1})"},
      {R"("a/b")", R"("a/b")"},
      {R"("\/")", R"("/")"},
      {R"({"s":"日本語 \"q\" \\ \n\t\u0001"})", R"({"s":"日本語 \"q\" \\ \n\t\u0001"})"},
      {"[0.3, -2, 1.0, 1e3, -0.5e-7]", "[0.3,-2,1,1000,-5e-08]"},
      {"  {}  ", "{}"},
      {"[]", "[]"},
      {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {"9007199254740993", "9007199254740992"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
  };
  for (const auto& [input, written] : cases) {
    SCOPED_TRACE(input);
    const JSONValue value = JSONValue::parse(input);
    const std::string text = value.encoded();
    EXPECT_EQ(text, written);
    // Spelling and precision may change on the first pass, but the written text must read back as
    // the same value.
    EXPECT_EQ(JSONValue::parse(text), value);
  }
}

TEST(JSONValue, MalformedInputGivesAClearError) {
  // One bracket more than the limit, with none closed. The depth error is expected, so depth has
  // to be checked while reading, before the missing end is noticed.
  const std::string deep(JSONValue::kMaxDepth + 1, '[');
  std::string deepObjects;
  // Without a depth limit, nesting this deep could exhaust the stack of a recursive reader.
  for (int i = 0; i < 100000; ++i) deepObjects += R"({"a":)";
  // Duplicate keys are refused at any depth shown, top level or nested, and even when their values
  // differ in kind. A number such as 1e400 does not fit a double and is an error rather than
  // infinity.
  const std::pair<std::string, std::string> cases[] = {
      {"", "parse error"},
      {"{", "parse error"},
      {"[1,]", "parse error"},
      {"tru", "parse error"},
      {"1 2", "parse error"},
      {"NaN", "parse error"},
      {"{'a':1}", "parse error"},
      {"\"\xff\"", "ill-formed UTF-8"},
      {"\"\xC3\"", "ill-formed UTF-8"},
      {"[\"ok\", \"\xE6\x97\"]", "ill-formed UTF-8"},
      {R"("\ud800")", "surrogate"},
      {"\"a\nb\"", "control character"},
      {"1e400", "number overflow"},
      {"-1e400", "number overflow"},
      {R"({"a":1,"a":2})", "duplicate key \"a\""},
      {R"({"x":{"k":[],"k":{}}})", "duplicate key \"k\""},
      {deep, "nesting deeper than 512 levels"},
      {deepObjects, "nesting deeper than 512 levels"},
  };
  for (const auto& [input, message] : cases) {
    // The trace is cut to 40 bytes because the deep inputs would flood the output.
    SCOPED_TRACE(input.substr(0, 40));
    try {
      JSONValue::parse(input);
      ADD_FAILURE() << "parsed";
    } catch (const JSONError& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
    EXPECT_EQ(JSONValue::fromJSONData(input), std::nullopt);
  }
}

TEST(JSONValue, NestingUpToTheLimitIsRead) {
  // Exactly kMaxDepth levels must pass, which with the test above fixes the limit on both sides.
  const std::string deep = std::string(JSONValue::kMaxDepth, '[') + std::string(JSONValue::kMaxDepth, ']');
  const JSONValue value = JSONValue::parse(deep);
  EXPECT_EQ(value.encoded(), deep);
}

TEST(JSONValue, EqualityFollowsKindAndCanonicalEquivalence) {
  EXPECT_EQ(JSONValue::parse("1"), JSONValue::parse("1.0"));
  EXPECT_NE(JSONValue::parse(R"("1")"), JSONValue(1));
  // Booleans, numbers and null stay distinct kinds, although C++ itself would convert true to 1.
  EXPECT_NE(JSONValue(true), JSONValue(1));
  EXPECT_NE(JSONValue(false), JSONValue(0));
  EXPECT_NE(JSONValue(nullptr), JSONValue(false));
  EXPECT_EQ(JSONValue::parse(R"({"a":1,"b":[2]})"), JSONValue::parse(R"({"b":[2],"a":1})"));
  EXPECT_NE(JSONValue::parse(R"({"a":1})"), JSONValue::parse(R"({"a":1,"b":2})"));
  EXPECT_NE(JSONValue::parse("[1,2]"), JSONValue::parse("[2,1]"));
  // "が" composed (U+304C) and decomposed (U+304B U+3099), as a value and as a key.
  EXPECT_EQ(JSONValue("\xE3\x81\x8C"), JSONValue("\xE3\x81\x8B\xE3\x82\x99"));
  // Keys need the same canonical comparison as values, or objects with equal-looking keys would
  // differ.
  EXPECT_EQ(JSONValue(Object{{"\xE3\x81\x8C", 1}}), JSONValue(Object{{"\xE3\x81\x8B\xE3\x82\x99", 1}}));
  EXPECT_NE(JSONValue("a"), JSONValue("A"));
}

TEST(JSONValue, AccessorsGiveNoneForOtherKindsAndPositions) {
  const JSONValue array = JSONValue::parse(R"([10, "x"])");
  const JSONValue object = JSONValue::parse(R"({"k": {"n": 3}})");
  EXPECT_EQ(*array.element(0), JSONValue(10));
  EXPECT_EQ(*array.element(1)->stringValue(), "x");
  // Positions are not counted from the end, so -1 is out of range just like 2 in this list of two.
  EXPECT_EQ(array.element(-1), nullptr);
  EXPECT_EQ(array.element(2), nullptr);
  EXPECT_EQ(object.element(0), nullptr);
  EXPECT_EQ(object.member("k")->member("n")->numberValue(), 3.0);
  EXPECT_EQ(object.member("missing"), nullptr);
  for (const JSONValue& other : {array, JSONValue("k"), JSONValue(nullptr), JSONValue(1)}) {
    EXPECT_EQ(other.member("k"), nullptr);
  }
  // No accessor converts between kinds: a boolean is not read as a number, nor a number as a
  // boolean or text.
  EXPECT_EQ(JSONValue(true).numberValue(), std::nullopt);
  EXPECT_EQ(JSONValue(1).boolValue(), std::nullopt);
  EXPECT_EQ(JSONValue(1).stringValue(), nullptr);
  EXPECT_EQ(JSONValue("s").arrayValue(), nullptr);
  EXPECT_EQ(array.objectValue(), nullptr);
}

TEST(JSONValue, WritingRefusesNonFiniteNumbersAndRepairsBytesThatAreNotUTF8) {
  // JSON has no spelling for infinity or NaN, so writing must throw, here for a number inside an
  // array.
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_THROW(JSONValue(Array{JSONValue(bad)}).encoded(), JSONError);
  }
  const std::string written = JSONValue(Object{{"k\xff", "a\xC3"}}).encoded();
  // The bytes EF BF BD are U+FFFD, the replacement character. It stands in for the stray byte in
  // the key and for the cut-off sequence in the value.
  EXPECT_EQ(written, "{\"k\xEF\xBF\xBD\":\"a\xEF\xBF\xBD\"}");
  EXPECT_TRUE(JSONValue::fromJSONData(written).has_value());
}

}  // namespace
}  // namespace koravo
