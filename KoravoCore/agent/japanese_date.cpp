/*
 * Reads the day and clock words of a Japanese request into one instant, and strips the same kinds
 * of words from a text. parse first tries an offset from now, then reads a day and a clock time
 * independently of each other and combines them, filling in the part that was not said.
 * removingDatePhrases has patterns of its own, so a phrase added for one has to be added for the
 * other.
 */
#include "KoravoCore/agent/japanese_date.h"

#include "KoravoCore/agent/calendar_days.h"
#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/halfwidth.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

namespace koravo::JapaneseDate {
namespace {

using Day = agent::CalendarDay;
using agent::DayReckoner;
using agent::readWholeNumber;

// The capture's text, or nothing when the group took no part in the match.
std::optional<icu::UnicodeString> capture(icu::RegexMatcher& m, int32_t group) {
  // ICU reports a start of -1 for a group that took no part, which lets callers tell an absent
  // word from a matched one.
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
  // 再来週 begins one character before the 来週 inside it, so the leftmost match takes the longer word
  // although 来週 is listed first.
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

// The kinds of day phrase are tried in a fixed order and the first that reads wins, wherever it
// stands: a text with both 明日 and 金曜 means tomorrow.
std::optional<Day> namedDay(const icu::UnicodeString& text, Day today, Day nowDay, DayReckoner& r) {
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
    if (const auto n = readWholeNumber(capture(*m, 1).value_or(""))) {
      return r.addDays(today, *n);
    }
  }
  if (auto m = monthDayPattern().matcher(text); firstMatch(*m)) {
    const auto month = readWholeNumber(capture(*m, 1).value_or(""));
    const auto dayOfMonth = readWholeNumber(capture(*m, 2).value_or(""));
    if (month && dayOfMonth) {
      // A date already past this year moves to next year, while today's date stays. Once both
      // numbers are read the search ends here, even if they name no day.
      std::optional<Day> day = r.strictDay(nowDay.year, *month, *dayOfMonth);
      if (day && *day < today) {
        day = r.addYears(*day, 1);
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
        // The next such weekday, today included: from Wednesday (4), 金曜 (6) gives 2 and 月曜 (2)
        // gives 5.
        offset = (target - current + 7) % 7;
      } else {
        // Days to the next Monday: 5 from Wednesday (4), 1 from Sunday (1). On a Monday the
        // remainder is 0 and must become 7, or 来週 would mean the current week.
        int32_t toMonday = (9 - current) % 7;
        if (toMonday == 0) {
          toMonday = 7;
        }
        // Weeks run Monday to Sunday, so the second term is 0 for Monday and 6 for Sunday. 来週の金曜
        // said on a Wednesday is 5 + 4 = 9 days on, and 再来週の金曜 is 16.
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
    // Hours 0 and 12 upwards stay as said, and so does an hour that came with its own period word.
    if (tonight && !marked && c.hour >= 1 && c.hour <= 11) {
      c.hour += 12;
    }
    return c;
  };
  if (auto m = hourPattern().matcher(text); firstMatch(*m)) {
    if (const auto hour = readWholeNumber(capture(*m, 2).value_or(""))) {
      Clock c{*hour, 0};
      const auto half = capture(*m, 3);
      if (half && *half == u"半") {
        c.minute = 30;
      } else if (const auto minutes = capture(*m, 4)) {
        c.minute = readWholeNumber(*minutes).value_or(0);
      }
      const auto period = capture(*m, 1);
      // 午後3時半 becomes 15:30, and the bound keeps 午後12時 at 12:00. 午前 and 朝 leave the hour alone.
      if (period && (*period == u"午後" || *period == u"夜" || *period == u"夕方") && c.hour < 12) {
        c.hour += 12;
      }
      return evening(c, period.has_value());
    }
  }
  if (auto m = colonPattern().matcher(text); firstMatch(*m)) {
    const auto hour = readWholeNumber(capture(*m, 1).value_or(""));
    const auto minute = readWholeNumber(capture(*m, 2).value_or(""));
    if (hour && minute) {
      return evening(Clock{*hour, *minute}, false);
    }
  }
  // Reached only when no clock digits were read; namedDay takes the same words as today.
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

  // Must precede the clock reading, since hourPattern would take 「2時間後」 as two o'clock.
  if (auto m = relativePattern().matcher(text); firstMatch(*m)) {
    if (const auto n = readWholeNumber(capture(*m, 1).value_or(""))) {
      const auto unit = capture(*m, 2).value_or("");
      const auto seconds = std::chrono::seconds(*n * (unit == u"分" ? 60 : 3600));
      return Parsed{now + seconds, true};
    }
  }

  DayReckoner r(calendar);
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
  // A named day is kept even when the time has passed: 今日の9時 said at 16:00 stays today.
  if (day) {
    return Parsed{r.at(*day, hour, minute), true};
  }
  const AgentInstant candidate = r.at(today, hour, minute);
  // With no day named, a time at or before now means tomorrow: at 16:00, 「3時」 is 03:00 the next
  // day.
  if (candidate <= now) {
    return Parsed{r.at(r.addDays(today, 1), hour, minute), true};
  }
  return Parsed{candidate, true};
}

std::string removingDatePhrases(std::string_view input) {
  // Applied in this order, each to what the previous one left. The offset pattern has to run
  // before the hour pattern, which would cut 「2時」 out of 「2時間後」 and leave 「間後」.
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
  // The day-word pattern takes a following の but not に, so 「明日に会議」 leaves 「に会議」 and the loops
  // below finish it.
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
