/*
 * Answers calendar questions through ICU, with instants passed in as UDate values and read back as
 * calendar fields, a phrase or a new instant. Each calendar question creates its own default
 * calendar, so no state is shared between calls. ICU failures come back as false, an empty string
 * or no value.
 */
#include "KoravoCore/agent/relative_dates.h"

#include <unicode/calendar.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <utility>

namespace koravo {

namespace {

// The count is passed on unscaled, which holds only while AgentInstant ticks in milliseconds, the
// unit of UDate.
UDate toUDate(AgentInstant instant) { return static_cast<UDate>(instant.time_since_epoch().count()); }

std::unique_ptr<icu::Calendar> defaultCalendar() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
  return U_FAILURE(status) ? nullptr : std::move(calendar);
}

// Moves the passed calendar to the instant. The extended year runs on across eras, so together
// with the day of the year it names one day.
std::optional<std::pair<int32_t, int32_t>> yearAndDay(icu::Calendar& calendar, AgentInstant instant) {
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(toUDate(instant), status);
  const std::pair<int32_t, int32_t> day{calendar.get(UCAL_EXTENDED_YEAR, status),
                                        calendar.get(UCAL_DAY_OF_YEAR, status)};
  // ICU calls do nothing once the status holds an error, so one check covers all three.
  if (U_FAILURE(status)) return std::nullopt;
  return day;
}

}  // namespace

bool isSameCalendarDay(AgentInstant a, AgentInstant b) {
  const auto calendar = defaultCalendar();
  if (!calendar) return false;
  // One calendar can serve both dates because the fields are copied out before it moves on.
  const auto dayA = yearAndDay(*calendar, a);
  const auto dayB = yearAndDay(*calendar, b);
  return dayA && dayB && *dayA == *dayB;
}

std::string relativeDateText(AgentInstant date, AgentInstant now) {
  const double seconds = std::chrono::duration<double>(date - now).count();
  const double magnitude = std::abs(seconds);
  struct Step {
    double seconds;
    URelativeDateTimeUnit unit;
  };
  // Must stay in descending order, since the first step that fits wins. Years count as 365 days
  // and months as 30, so 364 days give 12 months.
  static constexpr Step kSteps[] = {{365 * 86400.0, UDAT_REL_UNIT_YEAR}, {30 * 86400.0, UDAT_REL_UNIT_MONTH},
                                    {7 * 86400.0, UDAT_REL_UNIT_WEEK},   {86400.0, UDAT_REL_UNIT_DAY},
                                    {3600.0, UDAT_REL_UNIT_HOUR},        {60.0, UDAT_REL_UNIT_MINUTE}};
  double count = std::trunc(seconds);
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  for (const Step& step : kSteps) {
    if (magnitude >= step.seconds) {
      // Truncation goes toward zero and keeps the sign: 90000 seconds ago is -1.04 days, so -1
      // day.
      count = std::trunc(seconds / step.seconds);
      unit = step.unit;
      break;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(icu::Locale::getDefault(), nullptr, UDAT_STYLE_SHORT,
                                           UDISPCTX_CAPITALIZATION_NONE, status);
  icu::UnicodeString text;
  formatter.format(count, unit, text, status);
  if (U_FAILURE(status)) return {};
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::optional<AgentInstant> addingCalendarDays(AgentInstant date, int days) {
  const auto calendar = defaultCalendar();
  if (!calendar) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(toUDate(date), status);
  // Adding a calendar day rather than 24 hours keeps the clock time across a daylight saving
  // change. Negative `days` move back.
  calendar->add(UCAL_DATE, days, status);
  const UDate moved = calendar->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return AgentInstant(std::chrono::milliseconds(static_cast<std::int64_t>(moved)));
}

}  // namespace koravo
