// The date and time words of a spoken English request ("tomorrow at 3pm", "next friday", "in 20 minutes",
// "from 2 to 3pm", "march 5th") read as an instant in the caller's calendar, with the request's other words.
#pragma once

#include "KoravoCore/agent/japanese_date.h"

#include <unicode/calendar.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace koravo::EnglishDate {

struct Parsed {
  AgentInstant date;  // the start, for a range
  // False when only a day was named; `date` then carries 09:00.
  bool hasTime = false;
  // Present only for a range whose end lies after its start on the same day.
  std::optional<AgentInstant> end;
  // The request without the phrases that were read, tidied.
  std::string remainder;
  bool operator==(const Parsed&) const = default;
};

// Lower-case names to the calendar's weekday numbers (Sunday = 1), month numbers (1–12) and counts.
const std::map<std::string, int, std::less<>>& weekdays();
const std::map<std::string, int, std::less<>>& months();
const std::map<std::string, double, std::less<>>& countWords();

// Days, weekdays and clock times are reckoned in `calendar` (its time zone included) against `now`.
// Nothing when the text names neither a day nor a time, names a date or clock time that no day has
// ("feb 30", "2:75pm"), or is far longer than any spoken request.
std::optional<Parsed> parse(std::string_view text, AgentInstant now, const icu::Calendar& calendar);

// The 24-hour hour of an hour as said with an optional period letter 'a' or 'p'; without one, 1–6 are
// taken as afternoon hours.
int hour24(int hour, std::optional<char> period);

// Prepositions left dangling by the removed phrases dropped, runs of spaces closed, and spaces, commas,
// full stops and semicolons trimmed at both ends.
std::string tidyRemainder(std::string_view text);

}  // namespace koravo::EnglishDate
