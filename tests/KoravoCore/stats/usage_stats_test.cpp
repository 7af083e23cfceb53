#include "KoravoCore/stats/usage_stats.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using Clock = std::chrono::system_clock;
using Outcome = UsageStats::Record::Outcome;
using std::chrono::hours;
using std::chrono::seconds;

const Clock::time_point kNow = Clock::time_point(std::chrono::seconds(1'800'000'000));

UsageStats::Record rec(Clock::duration ago, Outcome outcome, std::optional<std::int64_t> ms = std::nullopt) {
  return {kNow - ago, outcome, ms};
}

TEST(UsageStats, WindowIncludesNowAndExcludesItsStart) {
  struct Case {
    const char* name;
    Clock::duration ago;
    int attempts;
  };
  const Case cases[] = {
      {"exactlyAtStartIsOutside", hours(24 * 7), 0},
      {"justInsideStart", hours(24 * 7) - seconds(1), 1},
      {"exactlyNowIsInside", Clock::duration::zero(), 1},
      {"afterNowIsOutside", -seconds(1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsageStats stats({rec(c.ago, Outcome::Succeeded, 100)}, kNow, 7);
    EXPECT_EQ(stats.attempts, c.attempts);
    EXPECT_EQ(stats.medianMilliseconds.has_value(), c.attempts == 1);
  }
}

TEST(UsageStats, CountsOutcomesAndRates) {
  UsageStats stats({rec(hours(1), Outcome::Succeeded), rec(hours(2), Outcome::Succeeded),
                    rec(hours(3), Outcome::Failed), rec(hours(4), Outcome::Undone),
                    rec(hours(5), Outcome::Cancelled), rec(hours(24 * 8), Outcome::Failed)},
                   kNow, 7);
  EXPECT_EQ(stats.attempts, 3);
  EXPECT_EQ(stats.failures, 1);
  EXPECT_EQ(stats.undos, 1);
  EXPECT_DOUBLE_EQ(stats.failureRate().value(), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(stats.undoRate().value(), 1.0 / 3.0);
}

TEST(UsageStats, OnlyCancelledGivesZeroAndNoRates) {
  UsageStats stats({rec(hours(1), Outcome::Cancelled), rec(hours(2), Outcome::Cancelled)}, kNow, 7);
  EXPECT_EQ(stats, UsageStats());
  EXPECT_EQ(stats.failureRate(), std::nullopt);
  EXPECT_EQ(stats.undoRate(), std::nullopt);
}

TEST(UsageStats, PercentilesUseNearestRankOverEveryOutcome) {
  struct Case {
    const char* name;
    std::vector<UsageStats::Record> records;
    std::optional<std::int64_t> median, p90;
  };
  std::vector<UsageStats::Record> oneToTenShuffled;
  for (std::int64_t v : {7, 3, 10, 1, 9, 5, 2, 8, 6, 4}) oneToTenShuffled.push_back(rec(hours(v), Outcome::Succeeded, v));
  const Case cases[] = {
      {"none", {rec(hours(1), Outcome::Succeeded)}, std::nullopt, std::nullopt},
      {"single", {rec(hours(1), Outcome::Succeeded, 420)}, 420, 420},
      {"two", {rec(hours(1), Outcome::Succeeded, 300), rec(hours(2), Outcome::Succeeded, 100)}, 100, 300},
      {"oneToTen", oneToTenShuffled, 5, 9},
      {"failedAndCancelledDurationsCount",
       {rec(hours(1), Outcome::Failed, 900), rec(hours(2), Outcome::Cancelled, 50)},
       50, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsageStats stats(c.records, kNow, 7);
    EXPECT_EQ(stats.medianMilliseconds, c.median);
    EXPECT_EQ(stats.p90Milliseconds, c.p90);
  }
}

TEST(UsageStats, PercentileClampsRank) {
  const std::vector<std::int64_t> values{10, 20, 30};
  EXPECT_EQ(UsageStats::percentile(values, 0.0), 10);
  EXPECT_EQ(UsageStats::percentile(values, -1.0), 10);
  EXPECT_EQ(UsageStats::percentile(values, 1.0), 30);
  EXPECT_EQ(UsageStats::percentile(values, 5.0), 30);
  EXPECT_EQ(UsageStats::percentile({}, 0.5), std::nullopt);
}

TEST(UsageStats, EmptyShortAttempt) {
  struct Case {
    const char* text;
    double seconds;
    bool expected;
  };
  const Case cases[] = {
      {" \n", 0.5, true},
      {"", 1.0, false},
      {"a", 0.2, false},
      {"\u3000", 0.0, true},
      {"", 0.999, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" " << c.seconds);
    EXPECT_EQ(UsageStats::isEmptyShortAttempt(c.text, c.seconds), c.expected);
  }
}

}  // namespace
}  // namespace koravo
