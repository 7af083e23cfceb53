// The history list as the history window shows it: entries filtered by a search text, grouped by the
// local day of their date (newest day first, newest entry first), with the day titles and entry times
// of the display locale.
#pragma once

#include "KoravoCore/history/history_entry.h"
#include "KoravoCore/support/clock.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

// Day boundaries and date texts in one locale and time zone (ICU). Main thread; not thread-safe.
class HistoryCalendar {
 public:
  // `locale`: an ICU locale such as "ja_JP" or "en_US"; `timeZone`: an Olson ID, empty for the machine's.
  HistoryCalendar(const std::string& locale, const std::string& timeZone = {});
  ~HistoryCalendar();
  HistoryCalendar(const HistoryCalendar&) = delete;
  HistoryCalendar& operator=(const HistoryCalendar&) = delete;

  WallTime startOfDay(WallTime time) const;
  // "今日", "昨日" (in the display language), else month, day and weekday without a year (skeleton MMMdEEE).
  std::string dayTitle(WallTime dayStart, WallTime now) const;
  // Hour and minute, with the locale's AM/PM marker where it uses one.
  std::string timeText(WallTime time) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct HistoryDaySection {
  std::string title;
  std::vector<HistoryEntry> entries;
};

// Space separators (Unicode Zs, the ideographic space included) and tabs trimmed; line breaks stay.
std::string trimmedHistoryQuery(std::string_view query);
std::vector<HistoryDaySection> historyDaySections(const std::vector<HistoryEntry>& entries, std::string_view query,
                                                  const HistoryCalendar& calendar, WallTime now);

}  // namespace koravo
