// The usage records of the history entries: what each dictation counts as in the usage statistics.
#pragma once

#include "KoravoCore/history/history_entry.h"
#include "KoravoCore/stats/usage_stats.h"

#include <vector>

namespace koravo {

// One record per entry, in the entries' order. A failure that heard nothing counts as cancelled; only
// dictations carry their duration.
UsageStats::Record usageRecord(const HistoryEntry& entry);
std::vector<UsageStats::Record> usageRecords(const std::vector<HistoryEntry>& entries);

}  // namespace koravo
