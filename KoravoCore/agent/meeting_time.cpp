// The date and time that a meeting request names: past days and the weekdays of named weeks are
// resolved here by moving the reference date, the rest is read by the Japanese, then the English,
// date-phrase rules.
#include "KoravoCore/agent/calendar_days.h"
#include "KoravoCore/agent/english_date.h"
#include "KoravoCore/agent/meeting_request.h"
#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/halfwidth.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/unicode_string_support.h"

namespace koravo {
namespace {

using agent::DayReckoner;
using agent::readWholeNumber;

// One phrase for a past day: how far the reference moves, and the word that then names the shifted
// day. The word is in the phrase's own language, so the rest of the sentence still reads as one.
struct PastDay {
  text::FixedPattern pattern;
  int days;
  const char16_t* replacement;
};

// 一昨日 contains 昨日: the longer phrase is tried first.
const PastDay (&pastDays())[4] {
  static const PastDay table[] = {
      {text::FixedPattern(u"一昨日|おととい"), -2, u"今日"},
      {text::FixedPattern(u"昨日|きのう"), -1, u"今日"},
      {text::FixedPattern(u"(?i)day before yesterday"), -2, u"today"},
      {text::FixedPattern(u"(?i)yesterday"), -1, u"today"},
  };
  return table;
}

// 今週 has no row of its own and takes the final 0, as does a word outside the list.
int weekOffset(const icu::UnicodeString& word) {
  if (word == u"先々週") return -2;
  if (word == u"先週") return -1;
  if (word == u"来週") return 1;
  if (word == u"再来週") return 2;
  return 0;
}

// Monday = 0 … Sunday = 6.
int mondayIndex(char16_t kanji) {
  constexpr char16_t order[] = u"月火水木金土日";
  for (int i = 0; i < 7; ++i) {
    if (order[i] == kanji) return i;
  }
  return 0;
}

}  // namespace

std::optional<JapaneseDate::Parsed> MeetingRequest::parseTime(std::string_view input, AgentInstant now,
                                                              const icu::Calendar& calendar) {
  static const text::FixedPattern possessive(u"(?i)\\b(today|tomorrow|yesterday)(?:['’]s)");
  // 再来週 contains 来週, yet the order of the alternatives does no harm: the search takes the leftmost
  // match, and at 再 only 再来週 fits.
  static const text::FixedPattern weekdayOfWeek(u"(先々週|先週|今週|来週|再来週)の?([月火水木金土日])曜(?:日)?");
  static const text::FixedPattern weekAlone(u"先々週|先週|今週|来週|再来週|(?i)\\b(?:last|this|next) week\\b");
  static const text::FixedPattern monthDay(u"(\\d{1,2})月(\\d{1,2})日");
  static const text::FixedPattern year(u"(\\d{4})年");
  static const text::FixedPattern clock(u"(\\d{1,2})(?:時|:)(\\d{1,2})?");
  static const text::FixedPattern japaneseDayWords(u"今日|今夜|今晩|今朝|明日|あした|あす|明後日|あさって|日後|月[0-9]+日|曜");
  static const text::FixedPattern englishDayWords(
      u"(?i)\\b(today|tonight|tomorrow|morning|afternoon|evening|sunday|monday|tuesday|wednesday|thursday|friday|"
      u"saturday|january|february|march|april|may|june|july|august|september|october|november|december|days?|"
      u"weeks?)\\b");

  if (agent::tooLongForASpokenRequest(input)) {
    return std::nullopt;
  }
  DayReckoner r(calendar);
  AgentInstant base = now;
  icu::UnicodeString t = text::toUnicodeString(text::halfwidthForms(input));
  // Must run before the past-day rows: "yesterday's" becomes "yesterday" here and "today" there,
  // where it would otherwise end as "today's".
  t = possessive.replaceAll(t, icu::UnicodeString(u"$1"));

  for (const PastDay& row : pastDays()) {
    if (row.pattern.found(t)) {
      // Date and text change together: on 10 June 「昨日 15:00」 becomes 「今日 15:00」 with 9 June as the
      // base. Stopping at the first hit keeps the move from being made twice.
      base = r.addDays(now, row.days);
      t = row.pattern.replaceAll(t, icu::UnicodeString(row.replacement));
      break;
    }
  }

  if (const auto m = text::firstMatch(weekdayOfWeek, t)) {
    // Maps 2 to 0 and 1 to 6, which turns a count from Sunday = 1 into the Monday = 0 scale of
    // mondayIndex.
    const int today = (r.weekday(r.dayOf(now)) + 5) % 7;
    const int day = mondayIndex(m->groups[2]->charAt(0));
    // Back to this week's Monday, then by whole weeks, then to the named day. On a Wednesday (2),
    // 来週の金曜 (4) gives 7 - 2 + 4 = 9 days. It counts from now, so it replaces a base set by a
    // past-day phrase.
    base = r.addDays(now, 7 * weekOffset(*m->groups[1]) - today + day);
    t.replace(m->start, m->end - m->start, icu::UnicodeString(u"今日"));
  } else if (weekAlone.found(t)) {
    return std::nullopt;  // a week without a weekday names no day
  }

  if (const auto m = text::firstMatch(monthDay, t)) {
    const auto month = readWholeNumber(*m->groups[1]);
    const auto dayOfMonth = readWholeNumber(*m->groups[2]);
    if (month && dayOfMonth) {
      // Without a 年 in the text the year is that of now, not of a base moved above.
      int64_t y = r.dayOf(now).year;
      if (const auto said = text::firstMatch(year, t)) {
        y = readWholeNumber(*said->groups[1]).value_or(y);
      }
      if (!r.strictDay(static_cast<int32_t>(y), *month, *dayOfMonth)) {
        return std::nullopt;  // 「2月30日」, 「13月1日」
      }
      base = r.at(agent::CalendarDay{static_cast<int32_t>(y), 0, 1}, 0, 0);
    }
  }

  // Only a range check on the first clock time: 「25時」 and 「10:75」 end the parse here, 「3時」 passes
  // without minutes. The text itself is left for the parsers.
  if (const auto m = text::firstMatch(clock, t)) {
    const auto hour = readWholeNumber(*m->groups[1]);
    if (!hour || *hour > 23) {
      return std::nullopt;
    }
    if (m->groups[2] && !m->groups[2]->isEmpty()) {
      const auto minute = readWholeNumber(*m->groups[2]);
      if (!minute || *minute > 59) {
        return std::nullopt;
      }
    }
  }

  const std::string working = text::toUtf8(t);
  if (const auto japanese = JapaneseDate::parse(working, base, calendar)) {
    // A time without a day word is read again with 今日 in front, which ties it to the base day. The
    // rewrites above leave 今日 in the text, so they pass this test.
    if (!japaneseDayWords.found(t)) {
      return JapaneseDate::parse("今日 " + working, base, calendar);
    }
    return japanese;
  }

  auto english = EnglishDate::parse(working, base, calendar);
  if (!english) {
    return std::nullopt;
  }
  if (!englishDayWords.found(t)) {
    // Kept when the re-reading gives nothing: the first reading stands.
    if (auto today = EnglishDate::parse("today " + working, base, calendar)) {
      english = std::move(today);
    }
  }
  return JapaneseDate::Parsed{english->date, english->hasTime};
}

}  // namespace koravo
