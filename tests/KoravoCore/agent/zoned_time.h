// Fixed instants written as wall time in a named zone, and Gregorian calendars in that zone, for the
// date-phrase tests.
#pragma once

#include "KoravoCore/agent/japanese_date.h"

#include <gtest/gtest.h>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <memory>
#include <string>

namespace koravo::agent_test {

constexpr const char* kTokyo = "Asia/Tokyo";
// 2026-12-16 is a Wednesday.
constexpr const char* kWed = "2026-12-16 10:00";

inline std::unique_ptr<icu::Calendar> calendarIn(const char* zone) {
  UErrorCode status = U_ZERO_ERROR;
  auto cal = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createTimeZone(zone), status);
  EXPECT_TRUE(U_SUCCESS(status));
  return cal;
}

// "2026-12-16 10:00" as wall time in the zone, or "...Z" as UTC.
inline AgentInstant at(const char* zone, const std::string& when) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  EXPECT_EQ(std::sscanf(when.c_str(), "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi), 5) << when;
  auto cal = calendarIn(when.back() == 'Z' ? "UTC" : zone);
  cal->clear();
  cal->set(y, mo - 1, d, h, mi, 0);
  UErrorCode status = U_ZERO_ERROR;
  return AgentInstant(std::chrono::milliseconds(static_cast<int64_t>(cal->getTime(status))));
}

}  // namespace koravo::agent_test
