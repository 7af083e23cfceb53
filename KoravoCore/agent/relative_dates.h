// Calendar questions of the agent card views, in the process's ICU locale, calendar and time zone: is a
// date today, a date relative to now ("yesterday", "3 hr. ago"), and a date moved by whole days.
#pragma once

#include "KoravoCore/agent/japanese_date.h"

#include <optional>
#include <string>

namespace koravo {

bool isSameCalendarDay(AgentInstant a, AgentInstant b);

// A named phrase where the locale has one, else a count of the largest whole unit with its abbreviated
// name.
std::string relativeDateText(AgentInstant date, AgentInstant now);

// The same clock time `days` calendar days later (months and years carry over); none when the calendar
// cannot compute it.
std::optional<AgentInstant> addingCalendarDays(AgentInstant date, int days);

}  // namespace koravo
