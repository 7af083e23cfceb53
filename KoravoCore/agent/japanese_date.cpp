#include "KoravoCore/agent/japanese_date.h"

#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/halfwidth.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <memory>

namespace koravo::JapaneseDate {
namespace {

struct Day {
  int32_t year = 0;  // extended year
  int32_t month = 0;  // 0-based, as the calendar counts
  int32_t dayOfMonth = 1;
  auto operator<=>(const Day&) const = default;
};

// Numbers beyond this are not read: no request means a date that far away, and it keeps the arithmetic
// in range.
constexpr int64_t kLargestNumber = 1'000'000;

std::optional<int64_t> readNumber(const icu::UnicodeString& digits) {
  if (digits.isEmpty() || digits.length() > 7) {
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
  if (value > kLargestNumber) {
    return std::nullopt;
  }
  return value;
}

// The capture's text, or nothing when the group took no part in the match.
std::optional<icu::UnicodeString> capture(icu::RegexMatcher& m, int32_t group) {
  UErrorCode status = U_ZERO_ERROR;
  if (m.start(group, status) < 0 || U_FAILURE(status)) {
    return std::nullopt;
  }
  icu::UnicodeString out = m.group(group, status);
  if (U_FAILURE(status)) {
    return std::nullopt;
  }
  return out;
}

bool firstMatch(icu::RegexMatcher& m) {
  UErrorCode status = U_ZERO_ERROR;
  return m.find(status) && U_SUCCESS(status);
}

bool contains(const icu::UnicodeString& text, const char16_t* word) { return text.indexOf(word) >= 0; }

class Reckoner {
 public:
  explicit Reckoner(const icu::Calendar& calendar) : cal_(calendar.clone()) {
    cal_->setLenient(true);
    cal_->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    cal_->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  }

  Day dayOf(AgentInstant instant) {
    UErrorCode status = U_ZERO_ERROR;
    cal_->setTime(static_cast<UDate>(instant.time_since_epoch().count()), status);
    return readDay();
  }

  Day addDays(Day day, int64_t days) {
    UErrorCode status = U_ZERO_ERROR;
    atNoon(day);
    cal_->add(UCAL_DATE, static_cast<int32_t>(days), status);
    return readDay();
  }

  int32_t weekday(Day day) {
    UErrorCode status = U_ZERO_ERROR;
    atNoon(day);
    return cal_->get(UCAL_DAY_OF_WEEK, status);
  }

  // Nothing when the calendar has no such date (13月, 2月30日).
  std::optional<Day> strictDay(int32_t year, int64_t month1, int64_t dayOfMonth) {
    if (month1 < 1 || month1 > 12 || dayOfMonth < 1 || dayOfMonth > 31) {
      return std::nullopt;
    }
    cal_->clear();
    cal_->setLenient(false);
    cal_->set(UCAL_EXTENDED_YEAR, year);
    cal_->set(UCAL_MONTH, static_cast<int32_t>(month1 - 1));
    cal_->set(UCAL_DATE, static_cast<int32_t>(dayOfMonth));
    cal_->set(UCAL_HOUR_OF_DAY, 12);
    UErrorCode status = U_ZERO_ERROR;
    cal_->getTime(status);
    cal_->setLenient(true);
    if (U_FAILURE(status)) {
      return std::nullopt;
    }
    return Day{year, static_cast<int32_t>(month1 - 1), static_cast<int32_t>(dayOfMonth)};
  }

  // The wall-clock time on that day; a skipped time moves to the next existing one, a repeated time
  // takes its first occurrence.
  AgentInstant at(Day day, int32_t hour, int32_t minute) {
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

 private:
  void atNoon(Day day) {
    cal_->clear();
    cal_->set(UCAL_EXTENDED_YEAR, day.year);
    cal_->set(UCAL_MONTH, day.month);
    cal_->set(UCAL_DATE, day.dayOfMonth);
    cal_->set(UCAL_HOUR_OF_DAY, 12);
  }

  Day readDay() {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t y = cal_->get(UCAL_EXTENDED_YEAR, status);
    const int32_t m = cal_->get(UCAL_MONTH, status);
    const int32_t d = cal_->get(UCAL_DATE, status);
    return Day{y, m, d};
  }

  std::unique_ptr<icu::Calendar> cal_;
};

const text::FixedPattern& relativePattern() {
  static const text::FixedPattern p(u"(\\d+)\\s*(分|時間)後");
  return p;
}
const text::FixedPattern& daysLaterPattern() {
  static const text::FixedPattern p(u"(\\d+)日後");
  return p;
}
const text::FixedPattern& monthDayPattern() {
  static const text::FixedPattern p(u"(\\d{1,2})月(\\d{1,2})日");
  return p;
}
const text::FixedPattern& weekdayPattern() {
  static const text::FixedPattern p(u"(来週|再来週|今週)?の?([月火水木金土日])曜");
  return p;
}
const text::FixedPattern& hourPattern() {
  static const text::FixedPattern p(u"(午前|午後|朝|夜|夕方)?\\s*(\\d{1,2})時(半|(\\d{1,2})分)?");
  return p;
}
const text::FixedPattern& colonPattern() {
  static const text::FixedPattern p(u"(\\d{1,2}):(\\d{2})");
  return p;
}

int32_t weekdayNumber(char16_t kanji) {
  constexpr char16_t table[] = u"日月火水木金土";  // Sunday = 1
  for (int32_t i = 0; i < 7; ++i) {
    if (table[i] == kanji) {
      return i + 1;
    }
  }
  return 0;
}

std::optional<Day> namedDay(const icu::UnicodeString& text, Day today, Day nowDay, Reckoner& r) {
  if (contains(text, u"明後日") || contains(text, u"あさって")) {
    return r.addDays(today, 2);
  }
  if (contains(text, u"明日") || contains(text, u"あした") || contains(text, u"あす")) {
    return r.addDays(today, 1);
  }
  if (contains(text, u"今日") || contains(text, u"今夜") || contains(text, u"今晩") || contains(text, u"今朝")) {
    return today;
  }
  if (auto m = daysLaterPattern().matcher(text); firstMatch(*m)) {
    if (const auto n = readNumber(capture(*m, 1).value_or(""))) {
      return r.addDays(today, *n);
    }
  }
  if (auto m = monthDayPattern().matcher(text); firstMatch(*m)) {
    const auto month = readNumber(capture(*m, 1).value_or(""));
    const auto dayOfMonth = readNumber(capture(*m, 2).value_or(""));
    if (month && dayOfMonth) {
      std::optional<Day> day = r.strictDay(nowDay.year, *month, *dayOfMonth);
      if (day && *day < today) {
        // 2月29日 past this year is taken in the next year only when that year has one.
        day = r.strictDay(nowDay.year + 1, *month, *dayOfMonth);
      }
      return day;
    }
  }
  if (auto m = weekdayPattern().matcher(text); firstMatch(*m)) {
    const icu::UnicodeString kanji = capture(*m, 2).value_or("");
    const int32_t target = kanji.isEmpty() ? 0 : weekdayNumber(kanji.charAt(0));
    if (target > 0) {
      const int32_t current = r.weekday(today);
      const auto week = capture(*m, 1);
      int32_t offset = 0;
      if (!week || *week == u"今週") {
        offset = (target - current + 7) % 7;
      } else {
        int32_t toMonday = (9 - current) % 7;
        if (toMonday == 0) {
          toMonday = 7;
        }
        offset = toMonday + (target + 5) % 7;
        if (*week == u"再来週") {
          offset += 7;
        }
      }
      return r.addDays(today, offset);
    }
  }
  return std::nullopt;
}

struct Clock {
  int64_t hour = 0;
  int64_t minute = 0;
};

// Nothing when no clock phrase is read.
std::optional<Clock> namedClock(const icu::UnicodeString& text) {
  const bool tonight = contains(text, u"今夜") || contains(text, u"今晩");
  // A bare hour said with 今夜 or 今晩 is in the evening: 「今晩8時」 is 20:00, not 08:00.
  const auto evening = [&](Clock c, bool marked) {
    if (tonight && !marked && c.hour >= 1 && c.hour <= 11) {
      c.hour += 12;
    }
    return c;
  };
  if (auto m = hourPattern().matcher(text); firstMatch(*m)) {
    if (const auto hour = readNumber(capture(*m, 2).value_or(""))) {
      Clock c{*hour, 0};
      const auto half = capture(*m, 3);
      if (half && *half == u"半") {
        c.minute = 30;
      } else if (const auto minutes = capture(*m, 4)) {
        c.minute = readNumber(*minutes).value_or(0);
      }
      const auto period = capture(*m, 1);
      if (period && (*period == u"午後" || *period == u"夜" || *period == u"夕方") && c.hour < 12) {
        c.hour += 12;
      }
      return evening(c, period.has_value());
    }
  }
  if (auto m = colonPattern().matcher(text); firstMatch(*m)) {
    const auto hour = readNumber(capture(*m, 1).value_or(""));
    const auto minute = readNumber(capture(*m, 2).value_or(""));
    if (hour && minute) {
      return evening(Clock{*hour, *minute}, false);
    }
  }
  if (tonight) {
    return Clock{20, 0};
  }
  if (contains(text, u"今朝")) {
    return Clock{8, 0};
  }
  return std::nullopt;
}

}  // namespace

std::optional<Parsed> parse(std::string_view input, AgentInstant now, const icu::Calendar& calendar) {
  const icu::UnicodeString text = text::toUnicodeString(text::halfwidthForms(input));

  if (auto m = relativePattern().matcher(text); firstMatch(*m)) {
    if (const auto n = readNumber(capture(*m, 1).value_or(""))) {
      const auto unit = capture(*m, 2).value_or("");
      const auto seconds = std::chrono::seconds(*n * (unit == u"分" ? 60 : 3600));
      return Parsed{now + seconds, true};
    }
  }

  Reckoner r(calendar);
  const Day today = r.dayOf(now);
  const std::optional<Day> day = namedDay(text, today, today, r);
  const std::optional<Clock> clock = namedClock(text);
  if (!day && !clock) {
    return std::nullopt;
  }
  if (!clock) {
    return Parsed{r.at(*day, 9, 0), false};
  }
  if (clock->hour < 0 || clock->hour > 23 || clock->minute < 0 || clock->minute > 59) {
    return std::nullopt;  // 「25時」「10時75分」: no day has that time
  }
  const auto hour = static_cast<int32_t>(clock->hour);
  const auto minute = static_cast<int32_t>(clock->minute);
  if (day) {
    return Parsed{r.at(*day, hour, minute), true};
  }
  const AgentInstant candidate = r.at(today, hour, minute);
  if (candidate <= now) {
    return Parsed{r.at(r.addDays(today, 1), hour, minute), true};
  }
  return Parsed{candidate, true};
}

std::string removingDatePhrases(std::string_view input) {
  static const text::FixedPattern patterns[] = {
      text::FixedPattern(u"(\\d+|[０-９]+)\\s*(分|時間)後に?"),
      text::FixedPattern(u"(来週|再来週|今週)?の?[月火水木金土日]曜日?の?"),
      text::FixedPattern(u"(\\d{1,2})月(\\d{1,2})日の?"),
      text::FixedPattern(u"(\\d+)日後の?"),
      text::FixedPattern(u"(明後日|あさって|明日|あした|あす|今日|今夜|今晩|今朝)の?"),
      text::FixedPattern(u"(午前|午後|朝|夜|夕方)?\\s*(\\d{1,2})時(半|\\d{1,2}分)?(に|から|まで)?"),
      text::FixedPattern(u"(\\d{1,2}):(\\d{2})(に|から)?"),
  };
  icu::UnicodeString s = text::toUnicodeString(input);
  for (const auto& p : patterns) {
    s = p.replaceAll(s, icu::UnicodeString());
  }
  const auto trimmable = [](char16_t c) { return c == u'、' || c == u',' || c == u' ' || c == u'\u3000' || c == u'に'; };
  int32_t begin = 0;
  int32_t end = s.length();
  while (begin < end && trimmable(s.charAt(begin))) {
    ++begin;
  }
  while (end > begin && trimmable(s.charAt(end - 1))) {
    --end;
  }
  return text::toUtf8(icu::UnicodeString(s, begin, end - begin));
}

}  // namespace koravo::JapaneseDate
