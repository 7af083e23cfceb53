// Summary of recent dictations for the usage section of the settings: attempts, failures, undos and
// how long a dictation takes (median and 90th percentile). Computed from records, stores nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace koravo {

struct UsageStats {
  struct Record {
    enum class Outcome { Succeeded, Failed, Undone, Cancelled };
    std::chrono::system_clock::time_point date;
    Outcome outcome = Outcome::Succeeded;
    std::optional<std::int64_t> totalMilliseconds;
    bool operator==(const Record&) const = default;
  };

  int attempts = 0;  // succeeded + failed
  int failures = 0;
  int undos = 0;
  std::optional<std::int64_t> medianMilliseconds;
  std::optional<std::int64_t> p90Milliseconds;

  UsageStats() = default;
  // The records dated after now - days and not after now.
  UsageStats(const std::vector<Record>& records, std::chrono::system_clock::time_point now, int days);

  std::optional<double> failureRate() const;
  std::optional<double> undoRate() const;

  // Nearest rank over values sorted ascending; none for an empty list.
  static std::optional<std::int64_t> percentile(const std::vector<std::int64_t>& sorted, double p);
  // A press shorter than a second that heard nothing: not counted as a failure.
  static bool isEmptyShortAttempt(std::string_view text, double seconds);

  bool operator==(const UsageStats&) const = default;
};

}  // namespace koravo
