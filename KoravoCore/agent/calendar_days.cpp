/*
 * Converts between instants and calendar days through one ICU calendar that each DayReckoner owns
 * and overwrites. A day operation first loads that calendar, from an instant or from a day at
 * noon, lets ICU move or resolve the fields, and then reads the result out. Between calls only the
 * settings matter: the time zone, the lenient mode and the two wall-time options. Digit strings
 * are read separately, without the calendar.
 */
#include "KoravoCore/agent/calendar_days.h"

namespace koravo::agent {

std::optional<int64_t> readWholeNumber(const icu::UnicodeString& digits) {
  if (digits.isEmpty() || digits.length() > 7) {
    // Seven digits are enough for 1,000,000 and hold the running value to 9,999,999 before the
    // limit is tested. Leading zeros count: "0000005" gives 5, but one more zero gives nothing.
    return std::nullopt;
  }
  int64_t value = 0;
  for (int32_t i = 0; i < digits.length(); ++i) {
    const char16_t c = digits.charAt(i);
    if (c < u'0' || c > u'9') {
      return std::nullopt;
    }
    value = value * 10 + (c - u'0');
  }
  if (value > kLargestSpokenNumber) {
    return std::nullopt;
  }
  return value;
}

DayReckoner::DayReckoner(const icu::Calendar& calendar) : cal_(calendar.clone()) {
  cal_->setLenient(true);
  cal_->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  cal_->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
}

CalendarDay DayReckoner::dayOf(AgentInstant instant) {
  UErrorCode status = U_ZERO_ERROR;
  cal_->setTime(static_cast<UDate>(instant.time_since_epoch().count()), status);
  return readDay();
}

CalendarDay DayReckoner::addDays(CalendarDay day, int64_t days) {
  UErrorCode status = U_ZERO_ERROR;
  atNoon(day);
  cal_->add(UCAL_DATE, static_cast<int32_t>(days), status);
  return readDay();
}

CalendarDay DayReckoner::addYears(CalendarDay day, int32_t years) {
  UErrorCode status = U_ZERO_ERROR;
  atNoon(day);
  cal_->add(UCAL_YEAR, years, status);
  return readDay();
}

AgentInstant DayReckoner::addDays(AgentInstant instant, int64_t days) {
  UErrorCode status = U_ZERO_ERROR;
  cal_->setTime(static_cast<UDate>(instant.time_since_epoch().count()), status);
  cal_->add(UCAL_DATE, static_cast<int32_t>(days), status);
  return AgentInstant(std::chrono::milliseconds(static_cast<int64_t>(cal_->getTime(status))));
}

int32_t DayReckoner::weekday(CalendarDay day) {
  UErrorCode status = U_ZERO_ERROR;
  atNoon(day);
  return cal_->get(UCAL_DAY_OF_WEEK, status);
}

std::optional<CalendarDay> DayReckoner::strictDay(int32_t year, int64_t month1, int64_t dayOfMonth) {
  if (month1 < 1 || month1 > 12 || dayOfMonth < 1 || dayOfMonth > 31) {
    return std::nullopt;
  }
  // Drops fields left by an earlier call, which could otherwise compete with the new ones when ICU
  // resolves the time.
  cal_->clear();
  // Strict mode makes getTime fail on a day the month lacks; in lenient mode February 30, 2023
  // would roll on to March 2.
  cal_->setLenient(false);
  cal_->set(UCAL_EXTENDED_YEAR, year);
  cal_->set(UCAL_MONTH, static_cast<int32_t>(month1 - 1));
  cal_->set(UCAL_DATE, static_cast<int32_t>(dayOfMonth));
  cal_->set(UCAL_HOUR_OF_DAY, 12);
  UErrorCode status = U_ZERO_ERROR;
  cal_->getTime(status);
  // Restored before the status is tested, so a refused date does not leave the calendar strict for
  // the next call.
  cal_->setLenient(true);
  if (U_FAILURE(status)) {
    return std::nullopt;
  }
  return CalendarDay{year, static_cast<int32_t>(month1 - 1), static_cast<int32_t>(dayOfMonth)};
}

AgentInstant DayReckoner::at(CalendarDay day, int32_t hour, int32_t minute) {
  cal_->clear();
  cal_->set(UCAL_EXTENDED_YEAR, day.year);
  cal_->set(UCAL_MONTH, day.month);
  cal_->set(UCAL_DATE, day.dayOfMonth);
  cal_->set(UCAL_HOUR_OF_DAY, hour);
  cal_->set(UCAL_MINUTE, minute);
  cal_->set(UCAL_SECOND, 0);
  cal_->set(UCAL_MILLISECOND, 0);
  UErrorCode status = U_ZERO_ERROR;
  const UDate t = cal_->getTime(status);
  return AgentInstant(std::chrono::milliseconds(static_cast<int64_t>(t)));
}

// Noon stays away from clock changes around midnight, where a skipped hour could disturb a count
// of whole days.
void DayReckoner::atNoon(CalendarDay day) {
  cal_->clear();
  cal_->set(UCAL_EXTENDED_YEAR, day.year);
  cal_->set(UCAL_MONTH, day.month);
  cal_->set(UCAL_DATE, day.dayOfMonth);
  cal_->set(UCAL_HOUR_OF_DAY, 12);
}

CalendarDay DayReckoner::readDay() {
  UErrorCode status = U_ZERO_ERROR;
  // The extended year runs on through eras, unlike the plain year, and is the field that atNoon
  // and at set.
  const int32_t y = cal_->get(UCAL_EXTENDED_YEAR, status);
  const int32_t m = cal_->get(UCAL_MONTH, status);
  const int32_t d = cal_->get(UCAL_DATE, status);
  return CalendarDay{y, m, d};
}

}  // namespace koravo::agent
