/*
 * Translates history entries into usage records one by one, so that UsageStats can count outcomes
 * without knowing the entry kinds.
 */
#include "KoravoCore/stats/history_usage.h"

namespace koravo {

UsageStats::Record usageRecord(const HistoryEntry& entry) {
  using Outcome = UsageStats::Record::Outcome;
  UsageStats::Record record;
  record.date = entry.date;
  switch (entry.kind) {
    case HistoryEntry::Kind::dictation:
      record.outcome = Outcome::Succeeded;
      // A dictation without timing still counts as an attempt but adds nothing to the percentiles.
      if (entry.timing) record.totalMilliseconds = entry.timing->total;
      break;
    case HistoryEntry::Kind::edit:
    case HistoryEntry::Kind::agent: record.outcome = Outcome::Succeeded; break;
    case HistoryEntry::Kind::cancelled: record.outcome = Outcome::Cancelled; break;
    case HistoryEntry::Kind::failed:
      // UsageStats counts a cancelled record neither as an attempt nor as a failure, so a blank
      // stage leaves the failure rate unmoved.
      record.outcome = entry.stage == HistoryEntry::Stage::blank ? Outcome::Cancelled : Outcome::Failed;
      break;
    case HistoryEntry::Kind::undone: record.outcome = Outcome::Undone; break;
  }
  return record;
}

std::vector<UsageStats::Record> usageRecords(const std::vector<HistoryEntry>& entries) {
  std::vector<UsageStats::Record> records;
  records.reserve(entries.size());
  for (const auto& entry : entries) records.push_back(usageRecord(entry));
  return records;
}

}  // namespace koravo
