#include "KoravoCore/support/bounded_json.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

TEST(BoundedJson, CountsOnlyBracketsOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool exceeds;
  };
  const Case cases[] = {
      {"[[[]]]", 3, false},
      {"[[[[]]]]", 3, true},
      {R"({"a":{"b":[1]}})", 3, false},
      {R"({"a":{"b":[[1]]}})", 3, true},
      {R"(["[[[[[[", "{{{{"])", 1, false},
      {R"(["\"[[[[[[", "\\", [[]]])", 2, true},
      {R"(["\\"], [[]])", 2, false},
      {"]]]][[[", 3, false},  // stray closers never lower the count below zero
      {"]]]][[[[", 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(exceedsJsonNesting(c.text, c.limit), c.exceeds);
  }
}

TEST(BoundedJson, RefusesDeepDocumentsAndParsesTheRest) {
  EXPECT_TRUE(parseBoundedJson(std::string(100'000, '[') + std::string(100'000, ']')).is_discarded());
  EXPECT_TRUE(parseBoundedJson("{\"a\":").is_discarded());
  const std::string fine = std::string(kMaxJsonNesting, '[') + std::string(kMaxJsonNesting, ']');
  EXPECT_EQ(parseBoundedJson(fine).dump(), fine);
  EXPECT_EQ(parseBoundedJson(R"({"x":"[[["})"), (nlohmann::json{{"x", "[[["}}));
}

TEST(BoundedJson, ANulByteAnywhereIsNoJson) {
  using namespace std::string_literals;
  for (const std::string& text : {"{}\0{\"a\":1}"s, "{\"a\":\"x\0y\"}"s, "\0"s, "[1]\0"s}) {
    EXPECT_TRUE(parseBoundedJson(text).is_discarded()) << text.size();
  }
}

}  // namespace
}  // namespace koravo
