// The date and time words of a spoken Japanese request (「明日の午後3時」, 「来週の金曜」, 「30分後」,
// 「今夜」) read as one instant in the caller's calendar, and the same words removed from a text.
#pragma once

#include <unicode/calendar.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

using AgentInstant = std::chrono::sys_time<std::chrono::milliseconds>;

// A wall-clock time (a clock's wallNow()) as the agent's instants count it, to the millisecond.
inline AgentInstant toAgentInstant(std::chrono::system_clock::time_point time) {
  return std::chrono::time_point_cast<std::chrono::milliseconds>(time);
}

namespace JapaneseDate {

struct Parsed {
  AgentInstant date;
  // False when only a day was named; `date` then carries 09:00.
  bool hasTime = false;
  bool operator==(const Parsed&) const = default;
};

// Days, weekdays and clock times are reckoned in `calendar` (its time zone included) against `now`.
// Nothing when the text names neither a day nor a time, or names one no calendar has (「2月30日」, 「25時」).
std::optional<Parsed> parse(std::string_view text, AgentInstant now, const icu::Calendar& calendar);

// The text without its date and time phrases, trimmed of 「、」「,」, spaces and 「に」.
std::string removingDatePhrases(std::string_view text);

}  // namespace JapaneseDate
}  // namespace koravo
