/*
 * Finds a day and a time in an English phrase and turns them into an instant, with the words that
 * were not part of the date handed back. parse works on one copy of the text and tries a relative
 * phrase, then a day, then a clock time; the part read is cut out, so later patterns do not see it
 * and the rest becomes the remainder. Days are reckoned in the given calendar against now, and
 * gaps are filled by rule: a missing day from the current time, a missing time with a fixed hour.
 * Weekday numbers here must agree with those of DayReckoner.
 */
#include "KoravoCore/agent/english_date.h"

#include "KoravoCore/agent/calendar_days.h"
#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>

namespace koravo::EnglishDate {
namespace {

using agent::CalendarDay;
using agent::DayReckoner;
using agent::readWholeNumber;

// The root locale keeps the result independent of the user's language, so it can be looked up in
// the lower-case tables.
std::string lowered(const icu::UnicodeString& s) {
  icu::UnicodeString copy(s);
  return text::toUtf8(copy.toLower(icu::Locale::getRoot()));
}

std::optional<int64_t> number(const std::optional<icu::UnicodeString>& capture) {
  return capture ? readWholeNumber(*capture) : std::nullopt;
}

// 'a' when the said period begins with a, else 'p'.
std::optional<char> periodLetter(const std::optional<icu::UnicodeString>& capture) {
  if (!capture || capture->isEmpty()) {
    return std::nullopt;
  }
  return u_tolower(capture->char32At(0)) == u'a' ? 'a' : 'p';
}

// The hour of a clock phrase said without a period: 1–6 are afternoon hours, 24 is midnight.
int64_t hourWithoutPeriod(int64_t h) {
  if (h >= 1 && h <= 6) {
    return h + 12;
  }
  return h == 24 ? 0 : h;
}

// The working text with one phrase cut out.
void cut(icu::UnicodeString& working, const text::PatternMatch& m) { working.remove(m.start, m.end - m.start); }

// Group 1 is the amount and group 2 the unit. A worded amount needs an entry in countWords, or
// parse leaves the phrase unread.
const text::FixedPattern& relativePattern() {
  static const text::FixedPattern p(
      u"(?i)\\bin\\s+(?<n>\\d+|an?|one|two|three|four|five|half an)\\s+"
      u"(?<unit>minutes?|mins?|hours?|hrs?|days?|weeks?)\\b");
  return p;
}

// The hour may still be out of range, as with "24pm"; parse checks it with validClock before use.
struct ClockPhrase {
  int64_t hour = 0;
  int64_t minute = 0;
  std::optional<std::pair<int64_t, int64_t>> end;  // hour and minute of a range's end
  bool bare = false;  // said with no am/pm and not as noon or midnight
};

// Differs from no DayPhrase at all: a phrase without a day was said but cannot exist, and parse
// then gives up instead of falling back to today.
struct DayPhrase {
  std::optional<CalendarDay> day;  // absent for a date no calendar has ("feb 30")
  bool tonight = false;
};

// accepted tells whether the words form a date, the result whether that date exists. "march 45" is
// not accepted and stays in the text; "feb 30" is accepted but has no day.
std::optional<CalendarDay> monthAndDay(const icu::UnicodeString& monthWord, const icu::UnicodeString& dayDigits,
                                       bool& accepted, CalendarDay today, DayReckoner& r) {
  const auto month = months().find(lowered(monthWord));
  const auto dayOfMonth = readWholeNumber(dayDigits);
  accepted = month != months().end() && dayOfMonth && *dayOfMonth >= 1 && *dayOfMonth <= 31;
  if (!accepted) {
    return std::nullopt;
  }
  std::optional<CalendarDay> day = r.strictDay(today.year, month->second, *dayOfMonth);
  // A date already past moves to next year: on 10 June "may 3" is next year's, while "june 10" is
  // today.
  if (day && *day < today) {
    day = r.addYears(*day, 1);
  }
  return day;
}

// Nothing when no day phrase is read; the phrase read is cut from the working text.
std::optional<DayPhrase> readDay(icu::UnicodeString& working, CalendarDay today, DayReckoner& r) {
  static const text::FixedPattern dayAfterTomorrow(u"(?i)\\b(?:the\\s+)?day\\s+after\\s+tomorrow\\b");
  static const text::FixedPattern tomorrow(u"(?i)\\btomorrow\\b");
  static const text::FixedPattern today_(u"(?i)\\b(?:today|tonight|this\\s+(?:morning|afternoon|evening))\\b");
  // The closing lookahead keeps a time from being read as a date: the 10 of "june 10:30" and the 3
  // of "june 3 pm" are not days of the month.
  static const text::FixedPattern monthFirst(
      u"(?i)\\b(?<month>january|february|march|april|may|june|july|august|september|october|november|december|"
      u"jan|feb|mar|apr|jun|jul|aug|sept|sep|oct|nov|dec)\\.?\\s+(?<day>\\d{1,2})(?:st|nd|rd|th)?\\b"
      u"(?!\\s*(?::|[ap]\\.?m))");
  static const text::FixedPattern dayFirst(
      u"(?i)\\b(?<day>\\d{1,2})(?:st|nd|rd|th)?\\s+of\\s+(?<month>january|february|march|april|may|june|july|"
      u"august|september|october|november|december)\\b");
  static const text::FixedPattern weekday(
      u"(?i)\\b(?<modifier>next|this|coming|on)?\\s*"
      u"(?<weekday>sunday|monday|tuesday|wednesday|thursday|friday|saturday)\\b");

  // Tried before "tomorrow", which would match inside this phrase and leave "day after" behind.
  if (auto m = text::firstMatch(dayAfterTomorrow, working)) {
    cut(working, *m);
    return DayPhrase{r.addDays(today, 2), false};
  }
  if (auto m = text::firstMatch(tomorrow, working)) {
    cut(working, *m);
    return DayPhrase{r.addDays(today, 1), false};
  }
  if (auto m = text::firstMatch(today_, working)) {
    // "this evening" also means today but sets no flag, so it gets neither the evening hour nor
    // the shift parse applies for tonight.
    const bool tonight = lowered(*m->groups[0]).find("tonight") != std::string::npos;
    cut(working, *m);
    return DayPhrase{today, tonight};
  }
  if (auto m = text::firstMatch(monthFirst, working)) {
    bool accepted = false;
    const auto day = monthAndDay(*m->groups[1], *m->groups[2], accepted, today, r);
    if (accepted) {
      cut(working, *m);
      return DayPhrase{day, false};
    }
  }
  if (auto m = text::firstMatch(dayFirst, working)) {
    bool accepted = false;
    // The groups come in the other order here: day first, month second.
    const auto day = monthAndDay(*m->groups[2], *m->groups[1], accepted, today, r);
    if (accepted) {
      cut(working, *m);
      return DayPhrase{day, false};
    }
  }
  if (auto m = text::firstMatch(weekday, working)) {
    // at() throws for an unknown key, so a weekday added to the pattern has to be added to
    // weekdays() too.
    const int target = weekdays().at(lowered(*m->groups[2]));
    const int current = r.weekday(today);
    // Days ahead, 0 to 6. On Wednesday (4) "friday" (6) is 2 and "monday" (2) is (2 - 4 + 7) % 7 =
    // 5; "wednesday" is 0, today itself.
    int offset = (target - current + 7) % 7;
    if (m->groups[1] && lowered(*m->groups[1]) == "next") {
      // Weeks run Monday to Sunday: "next" is the weekday of the week after this one.
      int toMonday = (9 - current) % 7;
      if (toMonday == 0) {
        toMonday = 7;
      }
      // (target + 5) % 7 counts from Monday, so Monday is 0 and Sunday 6. On Wednesday "next
      // friday" is 5 days to Monday plus 4, which is 9.
      offset = toMonday + (target + 5) % 7;
    }
    cut(working, *m);
    return DayPhrase{r.addDays(today, offset), false};
  }
  return std::nullopt;
}

// Nothing when no clock phrase is read; the phrase read is cut from the working text.
std::optional<ClockPhrase> readClock(icu::UnicodeString& working) {
  static const text::FixedPattern range(
      u"(?i)(?:\\bfrom\\s+)?\\b(?<h1>\\d{1,2})(?::(?<m1>\\d{2}))?\\s*(?<p1>[ap]\\.?m\\.?)?\\s*"
      u"(?:to|until|till|-|–|—)\\s*(?<h2>\\d{1,2})(?::(?<m2>\\d{2}))?\\s*(?<p2>[ap]\\.?m\\.?)?");
  static const text::FixedPattern noonOrMidnight(u"(?i)\\b(?<word>noon|midnight)\\b");
  static const text::FixedPattern withPeriod(
      u"(?i)(?:\\b(?:at|around|by)\\s+|@\\s*)?\\b(?<h>\\d{1,2})(?::(?<m>\\d{2}))?\\s*(?<p>[ap]\\.?m\\.?)(?![\\p{L}])");
  static const text::FixedPattern colon(u"\\b(?<h>\\d{1,2}):(?<m>\\d{2})\\b");
  static const text::FixedPattern atHour(
      u"(?i)\\b(?:at|around)\\s+(?<h>\\d{1,2})(?:\\s*o'clock)?\\b"
      u"(?!\\s*(?:minutes?|mins?|hours?|people|items?|things?|%|percent|dollars?|times))");

  // Ranges come first: the pattern for a single time would otherwise take "5pm" out of "3 to 5pm"
  // and lose the start.
  if (auto m = text::firstMatch(range, working)) {
    const auto& g = m->groups;
    const bool fromWord = lowered(*g[0]).starts_with("from");
    const auto h1 = number(g[1]);
    const auto h2 = number(g[4]);
    // Two bare numbers are not enough, or "2-3 people" would become a time. A period, minutes on
    // the start or a leading "from" marks the phrase as a clock range.
    if ((g[3] || g[6] || g[2] || fromWord) && h1 && h2 && *h1 <= 24 && *h2 <= 24) {
      // A period said once serves both ends: "3 to 5pm" is 15:00 to 17:00.
      const auto startPeriod = g[3] ? periodLetter(g[3]) : periodLetter(g[6]);
      const auto endPeriod = g[6] ? periodLetter(g[6]) : periodLetter(g[3]);
      ClockPhrase c;
      c.hour = hour24(static_cast<int>(*h1), startPeriod);
      c.minute = number(g[2]).value_or(0);
      c.end = std::pair{static_cast<int64_t>(hour24(static_cast<int>(*h2), endPeriod) % 24), number(g[5]).value_or(0)};
      c.bare = !startPeriod;
      cut(working, *m);
      return c;
    }
  }
  if (auto m = text::firstMatch(noonOrMidnight, working)) {
    const bool noon = lowered(*m->groups[1]) == "noon";
    cut(working, *m);
    // Midnight is hour 0, the start of the day it is said with.
    return ClockPhrase{noon ? 12 : 0, 0, std::nullopt, false};
  }
  if (auto m = text::firstMatch(withPeriod, working)) {
    // Hours above 12 with a period are not read here. The pattern also refuses a letter after the
    // period, so "3 amps" is no time.
    if (const auto h = number(m->groups[1]); h && *h <= 12) {
      ClockPhrase c{hour24(static_cast<int>(*h), periodLetter(m->groups[3])), number(m->groups[2]).value_or(0),
                    std::nullopt, false};
      cut(working, *m);
      return c;
    }
  }
  if (auto m = text::firstMatch(colon, working)) {
    const auto h = number(m->groups[1]);
    const auto minute = number(m->groups[2]);
    // Minutes are checked before the cut, so an impossible time stays in the text for the next
    // pattern. "3:15" becomes 15:15, "14:30" stays and "24:00" becomes 0:00.
    if (h && minute && *h <= 24 && *minute <= 59) {
      cut(working, *m);
      return ClockPhrase{hourWithoutPeriod(*h), *minute, std::nullopt, true};
    }
  }
  if (auto m = text::firstMatch(atHour, working)) {
    // The lookahead in atHour turns down amounts, so "around 10 people" sets no time.
    if (const auto h = number(m->groups[1]); h && *h >= 1 && *h <= 24) {
      cut(working, *m);
      return ClockPhrase{hourWithoutPeriod(*h), 0, std::nullopt, true};
    }
  }
  return std::nullopt;
}

bool validClock(int64_t hour, int64_t minute) { return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59; }

}  // namespace

// Sunday is 1 and Saturday 7; the offsets in readDay depend on this numbering.
const std::map<std::string, int, std::less<>>& weekdays() {
  static const std::map<std::string, int, std::less<>> table{
      {"sunday", 1},   {"monday", 2}, {"tuesday", 3},  {"wednesday", 4},
      {"thursday", 5}, {"friday", 6}, {"saturday", 7},
  };
  return table;
}

// January is 1. Long and short spellings share a number, and a month word in the patterns that is
// absent here makes monthAndDay refuse the date.
const std::map<std::string, int, std::less<>>& months() {
  static const std::map<std::string, int, std::less<>> table{
      {"january", 1},   {"jan", 1},  {"february", 2}, {"feb", 2},  {"march", 3},     {"mar", 3},
      {"april", 4},     {"apr", 4},  {"may", 5},      {"june", 6}, {"jun", 6},       {"july", 7},
      {"jul", 7},       {"august", 8}, {"aug", 8},    {"september", 9}, {"sept", 9}, {"sep", 9},
      {"october", 10},  {"oct", 10}, {"november", 11}, {"nov", 11}, {"december", 12}, {"dec", 12},
  };
  return table;
}

const std::map<std::string, double, std::less<>>& countWords() {
  static const std::map<std::string, double, std::less<>> table{
      {"a", 1}, {"an", 1}, {"one", 1}, {"two", 2}, {"three", 3}, {"four", 4}, {"five", 5}, {"half an", 0.5},
  };
  return table;
}

// With a period 12am is 0, 12pm is 12 and 3pm is 15. Without one, 1 to 6 are taken as afternoon
// and 7 to 12 stand as said, while other values wrap into 0 to 23, so 24 is 0. A period does not
// wrap: 24 with 'p' stays 24, and validClock then refuses it.
int hour24(int hour, std::optional<char> period) {
  if (period == 'a') {
    return hour == 12 ? 0 : hour;
  }
  if (period == 'p') {
    return hour < 12 ? hour + 12 : hour;
  }
  if (hour >= 1 && hour <= 6) {
    return hour + 12;
  }
  if (hour >= 7 && hour <= 12) {
    return hour;
  }
  return ((hour % 24) + 24) % 24;
}

// Removes the prepositions that cutting a date leaves hanging: "sync on" becomes "sync", and "meet
// at with Ken" becomes "meet with Ken". Words such as "for", "next" and "every" go only before the
// end, a comma or a full stop, since elsewhere they may belong to the title.
std::string tidyRemainder(std::string_view input) {
  static const text::FixedPattern danglingBeforeEnd(
      u"(?i)\\s+(?:on|at|by|around|from|until|till|for|this|next|every)\\s*(?=$|[,.])");
  static const text::FixedPattern danglingBeforeWord(
      u"(?i)\\b(?:on|at|by|around|from|until|till)\\s+(?=(?:and|with|in|to)\\b|$)");
  static const text::FixedPattern onAtBeforePunctuation(u"(?i)\\s+(?:on|at)\\s+(?=,|\\.|$)");
  static const text::FixedPattern spaceRun(u"\\s{2,}");
  // Runs of spaces are closed first as well as last: the same result, without the dangling-word
  // patterns trying every start inside a long run.
  icu::UnicodeString s = spaceRun.replaceAll(text::toUnicodeString(input), icu::UnicodeString(u" "));
  s = danglingBeforeEnd.replaceAll(s, icu::UnicodeString());
  s = danglingBeforeWord.replaceAll(s, icu::UnicodeString());
  s = onAtBeforePunctuation.replaceAll(s, icu::UnicodeString(u" "));
  s = spaceRun.replaceAll(s, icu::UnicodeString(u" "));
  return text::trimmedBy(text::toUtf8(s), [](char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c)) || c == U',' || c == U'.' || c == U';';
  });
}

std::optional<Parsed> parse(std::string_view input, AgentInstant now, const icu::Calendar& calendar) {
  if (agent::tooLongForASpokenRequest(input)) {
    return std::nullopt;
  }
  DayReckoner r(calendar);
  const CalendarDay today = r.dayOf(now);
  icu::UnicodeString working = text::toUnicodeString(input);
  std::optional<CalendarDay> day;

  if (auto m = text::firstMatch(relativePattern(), working)) {
    const std::string unit = lowered(*m->groups[2]);
    std::optional<double> count;
    if (const auto n = number(m->groups[1])) {
      count = static_cast<double>(*n);
    } else if (const auto word = countWords().find(lowered(*m->groups[1])); word != countWords().end()) {
      count = word->second;
    }
    // A count too long to read, or half a day, names no instant: the phrase is left unread.
    const bool wholeDays = count && *count == static_cast<double>(static_cast<int64_t>(*count));
    // Minutes and hours count from now and settle the instant at once, so no day or clock phrase
    // is looked for: "in half an hour" is now plus 0.5 * 3600 = 1800 seconds.
    if (count && (unit.starts_with("min") || unit.starts_with("h"))) {
      const auto seconds = std::chrono::seconds(static_cast<int64_t>(*count * (unit.starts_with("min") ? 60 : 3600)));
      cut(working, *m);
      return Parsed{now + seconds, true, std::nullopt, tidyRemainder(text::toUtf8(working))};
    }
    // Days and weeks fix only the day and go on to the clock: "in 2 weeks at 5pm" is 14 days ahead
    // at 17:00.
    if (count && wholeDays) {
      const auto n = static_cast<int64_t>(*count);
      day = r.addDays(today, unit.starts_with("day") ? n : 7 * n);
      cut(working, *m);
    }
  }

  bool tonight = false;
  // A day phrase found after a relative one replaces its day.
  if (const auto phrase = readDay(working, today, r)) {
    if (!phrase->day) {
      return std::nullopt;  // "feb 30 at 3pm" names no day; today would be a guess
    }
    day = phrase->day;
    tonight = phrase->tonight;
  }

  // Runs after readDay has cut its phrase, so the 3 of "june 3" cannot be taken for an hour.
  std::optional<ClockPhrase> clock = readClock(working);
  if (!clock && tonight) {
    // Tonight without a time means 20:00 and counts as a stated time, so hasTime becomes true.
    clock = ClockPhrase{20, 0, std::nullopt, false};
  }
  // Hours 1 to 6 without a period are already 13 to 18 by now, so in effect this moves 7 to 11:
  // "tonight from 8 to 10" becomes 20:00 to 22:00. With "am" or "pm" the hour stands as said.
  if (clock && tonight && clock->bare && clock->hour >= 1 && clock->hour <= 11) {
    // "tonight at 8" is an evening hour; so is the end of "tonight from 8 to 10".
    clock->hour += 12;
    if (clock->end && clock->end->first >= 1 && clock->end->first <= 11) {
      clock->end->first += 12;
    }
  }

  if (!day && !clock) {
    return std::nullopt;
  }
  if (clock && !validClock(clock->hour, clock->minute)) {
    return std::nullopt;  // "2:75pm", "24pm": no day has that time
  }
  // 9:00 only completes the instant when no time was said; hasTime stays false to tell callers so.
  const int32_t hour = clock ? static_cast<int32_t>(clock->hour) : 9;
  const int32_t minute = clock ? static_cast<int32_t>(clock->minute) : 0;

  CalendarDay base = day.value_or(today);
  // A time without a day is the next one to come: at 16:00 "at 3pm" means tomorrow, and a time
  // equal to now also moves on. A stated day is kept even when the time has passed.
  if (!day && r.at(today, hour, minute) <= now) {
    base = r.addDays(today, 1);
  }
  Parsed out{r.at(base, hour, minute), clock.has_value(), std::nullopt, tidyRemainder(text::toUtf8(working))};
  // An end that is no valid time is dropped without refusing the phrase, unlike a bad start.
  if (clock && clock->end && validClock(clock->end->first, clock->end->second)) {
    const AgentInstant end =
        r.at(base, static_cast<int32_t>(clock->end->first), static_cast<int32_t>(clock->end->second));
    // Both ends lie on the same day, and an end not after the start is left out, so an end that is
    // set gives a positive length.
    if (end > out.date) {
      out.end = end;
    }
  }
  return out;
}

}  // namespace koravo::EnglishDate
