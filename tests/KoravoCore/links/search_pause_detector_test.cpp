/*
 * Feeds runs of loudness and length to a SearchPauseDetector and compares the pauses and running
 * time it has gathered, then checks equality of WebSearch::Segment. The detector keeps state: time
 * and pauses build up across feed calls, so the order of feeds matters. A case must therefore
 * start with its own detector.
 */
#include "KoravoCore/links/search_pause_detector.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace koravo {
namespace {

struct Feed {
  float level;
  double duration;
};

TEST(SearchPauseDetector, findsPausesBetweenSpeech) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<Feed> feeds;
    std::vector<WebSearch::Pause> pauses;
    double time;
  };
  // In the last case 0.02 s of speech is followed by 0.02 + 0.3 + 0.2 = 0.52 s of quiet, giving
  // 0.02 to 0.54. Speech then lasts until 0.56, and 0.46 s of quiet ends at 1.02.
  const std::vector<Case> cases = {
      {"one pause", {{0.01F, 0.5}, {0.002F, 0.5}, {0.01F, 0.1}}, {{0.5, 1.0}}, 1.1},
      {"0.44 s of quiet is no pause", {{0.01F, 0.5}, {0.002F, 0.44}, {0.01F, 0.1}}, {}, 1.04},
      {"exactly 0.45 s counts", {{0.01F, 0.5}, {0.002F, 0.45}, {0.01F, 0.1}}, {{0.5, 0.95}}, 1.05},
      {"exactly 0.004 is speech", {{0.004F, 0.5}, {0.002F, 0.5}, {0.004F, 0.1}}, {{0.5, 1.0}}, 1.1},
      {"quiet before speech and at the end count nothing", {{0.0F, 1.0}, {0.01F, 0.2}, {0.0F, 2.0}}, {}, 3.2},
      {"ignored input does not advance time",
       {{0.01F, 0.5}, {nan, 1.0}, {0.002F, inf}, {0.002F, 0}, {0.002F, -1}, {0.002F, 0.5}, {0.01F, 0.1}},
       {{0.5, 1.0}},
       1.1},
      {"a pause starts at the first quiet window and ends at the first loud one",
       {{0.01F, 0.02}, {0.001F, 0.02}, {0.003F, 0.3}, {0.0F, 0.2}, {0.02F, 0.02}, {0.001F, 0.46}, {0.01F, 0.02}},
       {{0.02, 0.54}, {0.56, 1.02}},
       1.04},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SearchPauseDetector detector;
    for (const Feed& f : c.feeds) detector.feed(f.level, f.duration);
    // A wrong count must stop the test here, because the loop below indexes the detector's list by
    // the expected count.
    ASSERT_EQ(detector.pauses.size(), c.pauses.size());
    for (size_t i = 0; i < c.pauses.size(); ++i) {
      // Start and end are sums of durations in floating point, so they are compared with a
      // tolerance.
      EXPECT_NEAR(detector.pauses[i].start, c.pauses[i].start, 1e-9);
      EXPECT_NEAR(detector.pauses[i].end, c.pauses[i].end, 1e-9);
    }
    EXPECT_NEAR(detector.time, c.time, 1e-9);
  }
}

TEST(WebSearchSegment, equalityTreatsAbsentTimesAsTheirOwnValue) {
  using WebSearch::Segment;
  EXPECT_EQ((Segment{"a", 1.0, 2.0}), (Segment{"a", 1.0, 2.0}));
  EXPECT_EQ((Segment{"a", std::nullopt, std::nullopt}), (Segment{"a", std::nullopt, std::nullopt}));
  EXPECT_NE((Segment{"a", 1.0, std::nullopt}), (Segment{"a", std::nullopt, std::nullopt}));
  EXPECT_NE((Segment{"a", 1.0, 2.0}), (Segment{"b", 1.0, 2.0}));
  EXPECT_NE((Segment{"a", 1.0, 2.0}), (Segment{"a", 1.0, 2.5}));
}

}  // namespace
}  // namespace koravo
