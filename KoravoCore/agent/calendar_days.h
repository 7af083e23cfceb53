// Day arithmetic shared by the date-phrase readers: days of a caller's calendar, counted in its time
// zone, and wall-clock times on them; plus the bounded reading of spoken digit strings.
#pragma once

#include "KoravoCore/agent/japanese_date.h"

#include <unicode/calendar.h>
#include <unicode/unistr.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace koravo::agent {

struct CalendarDay {
  int32_t year = 0;  // extended year
  int32_t month = 0;  // 0-based, as the calendar counts
  int32_t dayOfMonth = 1;
  auto operator<=>(const CalendarDay&) const = default;
};

// Numbers beyond this are not read: no request means a date that far away, and it keeps the day
// arithmetic inside the calendar's 32-bit fields.
inline constexpr int64_t kLargestSpokenNumber = 1'000'000;

// The longest text, in UTF-8 bytes, that the rules read as one spoken request: about 330 Japanese or 1,000
// Latin characters, far beyond any spoken request. Some of the rules' patterns take time that grows
// faster than the text, so a pasted page must not reach them.
inline constexpr std::size_t kLongestSpokenRequestBytes = 1000;
inline bool tooLongForASpokenRequest(std::string_view utf8) { return utf8.size() > kLongestSpokenRequestBytes; }

// A whole decimal number of ASCII digits, or nothing (empty, other characters, above the largest).
std::optional<int64_t> readWholeNumber(const icu::UnicodeString& digits);

// Works on its own copy of the caller's calendar, so one reckoner must not be shared between threads.
class DayReckoner {
 public:
  explicit DayReckoner(const icu::Calendar& calendar);

  CalendarDay dayOf(AgentInstant instant);
  CalendarDay addDays(CalendarDay day, int64_t days);
  // The same day that many calendar years later; February 29 lands on February 28 of a common year.
  CalendarDay addYears(CalendarDay day, int32_t years);
  // The same wall-clock time that many calendar days later (or earlier).
  AgentInstant addDays(AgentInstant instant, int64_t days);
  // Sunday = 1 … Saturday = 7.
  int32_t weekday(CalendarDay day);
  // Nothing when the calendar has no such date (13月, 2月30日, February 29 of a common year).
  std::optional<CalendarDay> strictDay(int32_t year, int64_t month1, int64_t dayOfMonth);
  // The wall-clock time on that day; a skipped time moves to the next existing one, a repeated time
  // takes its first occurrence. Callers pass hour 0–23 and minute 0–59.
  AgentInstant at(CalendarDay day, int32_t hour, int32_t minute);

 private:
  void atNoon(CalendarDay day);
  CalendarDay readDay();

  std::unique_ptr<icu::Calendar> cal_;
};

}  // namespace koravo::agent
