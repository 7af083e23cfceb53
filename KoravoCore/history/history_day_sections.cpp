/*
 * Turns the flat list of entries into day sections: the query is trimmed and case-folded, entries
 * that do not contain it are dropped, and the rest are grouped under the start of their local day.
 * Day starts and texts come from one ICU calendar and two formatters that share a locale and zone.
 * startOfDay, though const, moves the one shared calendar, so calls must not overlap.
 */
#include "KoravoCore/history/history_day_sections.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/unicode_string_support.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace koravo {

namespace {

UDate toUDate(WallTime time) {
  return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}
WallTime fromUDate(UDate date) {
  return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::milliseconds(static_cast<std::int64_t>(date))));
}

// Case folding makes "Mail" and "MAIL" equal; both the query and the searched text must go through
// it before they are compared.
icu::UnicodeString folded(std::string_view text) {
  icu::UnicodeString out = text::toUnicodeString(text);
  out.foldCase(U_FOLD_CASE_DEFAULT);
  return out;
}

// The skeleton names the fields wanted, and the locale decides their order and separators. One
// status runs through the pattern and the format: ICU calls do nothing once it holds a failure, so
// the last check covers both.
std::unique_ptr<icu::SimpleDateFormat> formatter(const char* skeleton, const icu::Locale& locale,
                                                 const icu::TimeZone& zone) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) throw std::runtime_error("no date patterns for the locale");
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
  auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) throw std::runtime_error("no date format for the locale");
  format->setTimeZone(zone);
  return format;
}

}  // namespace

struct HistoryCalendar::Impl {
  std::unique_ptr<icu::TimeZone> zone;
  std::unique_ptr<icu::Calendar> calendar;
  std::unique_ptr<icu::SimpleDateFormat> day;
  std::unique_ptr<icu::SimpleDateFormat> time;
};

HistoryCalendar::HistoryCalendar(const std::string& locale, const std::string& timeZone) : impl_(std::make_unique<Impl>()) {
  const icu::Locale icuLocale(locale.c_str());
  impl_->zone.reset(timeZone.empty() ? icu::TimeZone::createDefault()
                                     : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
  UErrorCode status = U_ZERO_ERROR;
  impl_->calendar.reset(icu::Calendar::createInstance(*impl_->zone, icuLocale, status));
  if (U_FAILURE(status)) throw std::runtime_error("no calendar for the locale");
  impl_->day = formatter("MMMdEEE", icuLocale, *impl_->zone);
  // In the skeleton, j stands for the hour in the locale's preferred cycle, 12 or 24 hours.
  impl_->time = formatter("jm", icuLocale, *impl_->zone);
}

HistoryCalendar::~HistoryCalendar() = default;

// Moves the calendar to the given instant and zeroes the fields below the day, so the zone's rules
// decide which instant that is. When ICU fails, the time comes back unchanged.
WallTime HistoryCalendar::startOfDay(WallTime time) const {
  UErrorCode status = U_ZERO_ERROR;
  icu::Calendar& calendar = *impl_->calendar;
  calendar.setTime(toUDate(time), status);
  calendar.set(UCAL_HOUR_OF_DAY, 0);
  calendar.set(UCAL_MINUTE, 0);
  calendar.set(UCAL_SECOND, 0);
  calendar.set(UCAL_MILLISECOND, 0);
  const UDate start = calendar.getTime(status);
  return U_FAILURE(status) ? time : fromUDate(start);
}

std::string HistoryCalendar::dayTitle(WallTime dayStart, WallTime now) const {
  const WallTime today = startOfDay(now);
  if (startOfDay(dayStart) == today) return localized("今日");
  UErrorCode status = U_ZERO_ERROR;
  icu::Calendar& calendar = *impl_->calendar;
  calendar.setTime(toUDate(today), status);
  calendar.add(UCAL_DATE, -1, status);
  if (U_SUCCESS(status) && startOfDay(dayStart) == fromUDate(calendar.getTime(status))) return localized("昨日");
  icu::UnicodeString text;
  impl_->day->format(toUDate(dayStart), text);
  return text::toUtf8(text);
}

std::string HistoryCalendar::timeText(WallTime time) const {
  icu::UnicodeString text;
  impl_->time->format(toUDate(time), text);
  return text::toUtf8(text);
}

std::string trimmedHistoryQuery(std::string_view query) {
  return text::toUtf8(text::trimmedSpacesAndTabs(text::toUnicodeString(query)));
}

namespace {

bool containsFolded(std::string_view haystack, const icu::UnicodeString& needle) {
  return folded(haystack).indexOf(needle) >= 0;
}

// The note is not searched; an absent original or app text simply does not match.
bool matchesFolded(const HistoryEntry& entry, const icu::UnicodeString& needle) {
  return containsFolded(entry.text, needle) || containsFolded(entry.heard, needle) ||
         (entry.original && containsFolded(*entry.original, needle)) || (entry.app && containsFolded(*entry.app, needle));
}

}  // namespace

std::vector<HistoryDaySection> historyDaySections(const std::vector<HistoryEntry>& entries, std::string_view query,
                                                  const HistoryCalendar& calendar, WallTime now) {
  const std::string trimmed = trimmedHistoryQuery(query);
  const icu::UnicodeString needle = folded(trimmed);
  // Keyed by day start in descending order, so days come out newest first, and entries of one day
  // meet in one section even when others lie between them.
  std::map<WallTime, std::vector<HistoryEntry>, std::greater<>> days;
  // Entries come newest first, a day's at a time: the calendar is asked once a day, not once an entry.
  // Whatever its length on a clock change, the next day starts within 36 hours of a day's start.
  WallTime dayStart{};
  WallTime nextDayStart{};
  for (const HistoryEntry& entry : entries) {
    if (!trimmed.empty() && !matchesFolded(entry, needle)) continue;
    // Equal bounds mean that no day has been looked up yet. The range is half open: an entry
    // exactly at nextDayStart belongs to the next day.
    if (nextDayStart <= dayStart || entry.date < dayStart || entry.date >= nextDayStart) {
      dayStart = calendar.startOfDay(entry.date);
      // After a 24-hour day, 36 hours reach noon of the next day; after 23 or 25 hours, 13:00 or
      // 11:00. Each time startOfDay leads back to the next day's start.
      nextDayStart = calendar.startOfDay(dayStart + std::chrono::hours(36));
    }
    days[dayStart].push_back(entry);
  }
  std::vector<HistoryDaySection> sections;
  sections.reserve(days.size());
  for (auto& [day, dayEntries] : days) {
    // Stable, so entries with the same date keep the order they came in.
    std::stable_sort(dayEntries.begin(), dayEntries.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.date > b.date; });
    sections.push_back({calendar.dayTitle(day, now), std::move(dayEntries)});
  }
  return sections;
}

}  // namespace koravo
