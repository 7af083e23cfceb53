// Instants and agenda items on the calendar blocks' test days (wall-clock times in the given zone).
#pragma once

#include "KoravoCore/agent/agent_block.h"

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <memory>
#include <string>

namespace koravo::test {

inline AgentInstant wallTime(int year, int month, int day, int hour, int minute, const char* zone = "Asia/Tokyo") {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), status));
  calendar->clear();
  calendar->set(year, month - 1, day, hour, minute, 0);
  return AgentInstant(std::chrono::milliseconds(static_cast<std::int64_t>(calendar->getTime(status))));
}

// An item on 2026-12-17 (a Thursday) in Tokyo.
inline AgentBlock::AgendaItem item(std::string title, int startHour, int startMinute, int endHour, int endMinute,
                                   std::optional<std::string> tag = std::nullopt,
                                   std::optional<std::string> location = std::nullopt) {
  return {Uuid::random(),
          std::move(title),
          wallTime(2026, 12, 17, startHour, startMinute),
          wallTime(2026, 12, 17, endHour, endMinute),
          std::move(tag),
          std::move(location)};
}

}  // namespace koravo::test
