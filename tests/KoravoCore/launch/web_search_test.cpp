/*
 * Checks the path from recognised speech to a search address. Timed segments and pauses become a
 * query with spaces at word boundaries, spacing and ideographic punctuation are then folded, and
 * the result is percent-encoded into an address. The last step yields nothing when folding leaves
 * no text.
 */
#include "KoravoCore/links/web_search.h"

#include <gtest/gtest.h>

#include <limits>

namespace koravo::WebSearch {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct QueryCase {
  const char* name;
  std::vector<Segment> segments;
  std::vector<Pause> pauses;
  const char* expected;
};

TEST(WebSearchQuery, SpacesFollowPausesAndGapsBetweenTimedSegments) {
  // A gap of 0.95 - 0.5 = 0.45 s already gives a space. The pause from 1.0 to 2.0 has its middle
  // at 1.5, equally far from the starts of b and c, and the space goes before b. In the latest-end
  // case c starts 0.2 s after a ends at 2.0; measured from b's end at 0.9 the gap would be 1.3 s
  // and wrongly give a space.
  const QueryCase cases[] = {
      {"gap of 0.7 s", {{"東京", 0.0, 0.5}, {"天気", 1.2, 1.6}}, {}, "東京 天気"},
      {"gap of 0.3 s", {{"東京", 0.0, 0.5}, {"天気", 0.8, 1.2}}, {}, "東京天気"},
      {"gap of exactly the minimum", {{"a", 0.0, 0.5}, {"b", 0.95, 1.2}}, {}, "a b"},
      {"untimed segments are joined", {{"東京", {}, {}}, {"天気", {}, {}}}, {{0.5, 1.5}}, "東京天気"},
      {"a pause marks the nearest segment", {{"東京", 0.0, 1.0}, {"天気", 1.1, 1.5}, {"明日", 1.6, 2.0}},
       {{1.0, 1.5}}, "東京 天気明日"},
      {"ties keep the earlier segment", {{"a", 0.0, 1.0}, {"b", 1.0, 2.0}, {"c", 2.0, 2.1}}, {{1.0, 2.0}},
       "a bc"},
      {"a short pause is no boundary", {{"a", 0.0, 1.0}, {"b", 1.0, 1.5}}, {{0.8, 1.2}}, "ab"},
      {"a non-finite pause is ignored", {{"a", 0.0, 1.0}, {"b", 1.0, 1.5}}, {{kNaN, 1.2}}, "ab"},
      {"the first segment gets no leading space", {{"a", 0.0, 0.4}, {"b", 0.4, 0.8}}, {{-1.0, 0.2}}, "ab"},
      {"a later end never moves the latest end back", {{"a", 0.0, 2.0}, {"b", 0.5, 0.9}, {"c", 2.2, 2.5}}, {}, "abc"},
      {"both rules on one segment give one space", {{"a", 0.0, 0.5}, {"b", 2.0, 2.5}}, {{0.5, 2.0}}, "a b"},
      {"ideographic punctuation and runs of spaces", {{"東京、 天気。  明日", {}, {}}}, {}, "東京 天気 明日"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(query(c.segments, c.pauses), c.expected);
  }
}

TEST(WebSearchNormalizeQuery, CollapsesSpacesAndIdeographicPunctuation) {
  EXPECT_EQ(normalizeQuery("  天気、東京。\t明日\u3000晴れ  "), "天気 東京 明日 晴れ");
  EXPECT_EQ(normalizeQuery("C++ は？"), "C++ は？");
  EXPECT_EQ(normalizeQuery("、。 \n"), "");
}

TEST(WebSearchSearchURL, BuildsAnEncodedResultsAddressOrNothing) {
  // Spaces must become %20 and a literal plus %2B, or "c++" would read back as "c" and spaces.
  const std::pair<const char*, const char*> cases[] = {
      {"東京 天気", "https://www.google.com/search?q=%E6%9D%B1%E4%BA%AC%20%E5%A4%A9%E6%B0%97"},
      {"c++ a&b=c", "https://www.google.com/search?q=c%2B%2B%20a%26b%3Dc"},
      {"  swift、 tutorial。", "https://www.google.com/search?q=swift%20tutorial"},
      {"100%", "https://www.google.com/search?q=100%25"},
  };
  for (const auto& [text, url] : cases) {
    SCOPED_TRACE(text);
    const auto address = searchURL(text);
    // Stops here on an empty result, because the next line dereferences it.
    ASSERT_TRUE(address);
    EXPECT_EQ(address->absoluteString(), url);
  }
  for (const char* blank : {"", "   ", "。、 。"}) EXPECT_FALSE(searchURL(blank)) << blank;
  EXPECT_EQ(searchURL("x", "search.example.org")->absoluteString(), "https://search.example.org/search?q=x");
}

}  // namespace
}  // namespace koravo::WebSearch
