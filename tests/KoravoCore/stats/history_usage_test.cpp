#include "KoravoCore/stats/history_usage.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using Kind = HistoryEntry::Kind;
using Stage = HistoryEntry::Stage;
using Outcome = UsageStats::Record::Outcome;

HistoryEntry entry(Kind kind, std::optional<Stage> stage = std::nullopt, std::optional<std::int64_t> total = std::nullopt) {
  HistoryEntry e;
  e.kind = kind;
  e.stage = stage;
  if (total) e.timing = HistoryEntry::Timing{{}, {}, {}, *total};
  return e;
}

TEST(HistoryUsage, eachKindAndStageCountsAsItsOutcome) {
  struct Case {
    const char* name;
    HistoryEntry entry;
    Outcome outcome;
    std::optional<std::int64_t> total;
  };
  const Case cases[] = {
      {"dictation with timing", entry(Kind::dictation, Stage::insertion, 850), Outcome::Succeeded, 850},
      {"dictation without timing", entry(Kind::dictation), Outcome::Succeeded, std::nullopt},
      {"an edit never carries its time", entry(Kind::edit, std::nullopt, 400), Outcome::Succeeded, std::nullopt},
      {"agent", entry(Kind::agent, Stage::agent, 400), Outcome::Succeeded, std::nullopt},
      {"cancelled", entry(Kind::cancelled), Outcome::Cancelled, std::nullopt},
      {"failure that heard nothing", entry(Kind::failed, Stage::blank), Outcome::Cancelled, std::nullopt},
      {"failure in recognition", entry(Kind::failed, Stage::recognition, 300), Outcome::Failed, std::nullopt},
      {"failure without stage", entry(Kind::failed), Outcome::Failed, std::nullopt},
      {"undone", entry(Kind::undone), Outcome::Undone, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto record = usageRecord(c.entry);
    EXPECT_EQ(record.outcome, c.outcome) << c.name;
    EXPECT_EQ(record.totalMilliseconds, c.total) << c.name;
  }
}

TEST(HistoryUsage, blankFailuresAndCancelledEntriesChangeNoCount) {
  const auto now = std::chrono::system_clock::now();
  std::vector<HistoryEntry> entries = {entry(Kind::failed, Stage::blank), entry(Kind::cancelled), entry(Kind::undone),
                                       entry(Kind::dictation, Stage::insertion, 120)};
  for (auto& e : entries) e.date = now - std::chrono::hours(1);
  const UsageStats stats(usageRecords(entries), now, 7);
  EXPECT_EQ(stats.attempts, 1);
  EXPECT_EQ(stats.failures, 0);
  EXPECT_EQ(stats.undos, 1);
  EXPECT_EQ(stats.medianMilliseconds, 120);
}

}  // namespace
}  // namespace koravo
