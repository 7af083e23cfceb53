/*
 * Condenses records into counters and two duration percentiles when constructed; the rates are
 * divided from the counters on demand. Cancelled records touch no counter, and without attempts
 * there is no rate.
 */
#include "KoravoCore/stats/usage_stats.h"

#include "KoravoCore/text/utf8.h"

#include <algorithm>
#include <cmath>

namespace koravo {

UsageStats::UsageStats(const std::vector<Record>& records, std::chrono::system_clock::time_point now, int days) {
  const auto window = std::chrono::duration<double>(static_cast<double>(days) * 24.0 * 60.0 * 60.0);
  const auto start = now - std::chrono::duration_cast<std::chrono::system_clock::duration>(window);
  std::vector<std::int64_t> durations;
  for (const Record& r : records) {
    // With days = 7, a record exactly 168 hours old is out, one dated now is in and a later one is
    // out.
    if (!(r.date > start && r.date <= now)) continue;
    switch (r.outcome) {
      case Record::Outcome::Succeeded: ++attempts; break;
      case Record::Outcome::Failed:
        ++attempts;
        ++failures;
        break;
      // An undo is not an attempt, so undoRate can exceed 1: 3 undos over 2 attempts give 1.5.
      case Record::Outcome::Undone: ++undos; break;
      case Record::Outcome::Cancelled: break;
    }
    if (r.totalMilliseconds) durations.push_back(*r.totalMilliseconds);
  }
  // percentile picks by position and does not sort for itself.
  std::sort(durations.begin(), durations.end());
  medianMilliseconds = percentile(durations, 0.5);
  p90Milliseconds = percentile(durations, 0.9);
}

std::optional<double> UsageStats::failureRate() const {
  if (attempts == 0) return std::nullopt;
  return static_cast<double>(failures) / static_cast<double>(attempts);
}

std::optional<double> UsageStats::undoRate() const {
  if (attempts == 0) return std::nullopt;
  return static_cast<double>(undos) / static_cast<double>(attempts);
}

std::optional<std::int64_t> UsageStats::percentile(const std::vector<std::int64_t>& sorted, double p) {
  const std::size_t n = sorted.size();
  if (n == 0) return std::nullopt;
  // For 4 values, p = 0.5 gives rank 2 and p = 0.9 gives 3.6, rounded up to rank 4.
  const double rankValue = std::ceil(p * static_cast<double>(n));
  std::size_t rank = 1;
  // Keeps the rank within 1 to n whatever p is; a NaN stays at rank 1.
  if (std::isfinite(rankValue) && rankValue > 1.0) {
    rank = rankValue >= static_cast<double>(n) ? n : static_cast<std::size_t>(rankValue);
  }
  return sorted[rank - 1];
}

bool UsageStats::isEmptyShortAttempt(std::string_view text, double seconds) {
  return seconds < 1.0 && text::trimmed(text).empty();
}

}  // namespace koravo
