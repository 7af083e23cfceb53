// The user's calendars as the agent offers them, and the calendar a request names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

struct CalendarChoice {
  std::string id;     // the calendar's identifier at its source
  std::string title;  // the name shown to the user
  bool isDefault = false;
  bool operator==(const CalendarChoice&) const = default;
};

namespace CalendarChoices {

// Default calendars first in input order, then the rest by title as a file browser orders names (case
// aside, digit runs by value, current locale), equal titles by id.
std::vector<CalendarChoice> order(std::vector<CalendarChoice> choices);

// An exact id first; otherwise the first calendar whose lower-cased title contains the trimmed,
// lower-cased name, or (titles of 2 characters or more) is contained in it.
std::optional<CalendarChoice> match(std::string_view voicedName, const std::vector<CalendarChoice>& choices);

}  // namespace CalendarChoices
}  // namespace koravo
