/*
 * Checks how Japanese date and time phrases are read from free text, and how they are cut out of
 * it. Most tests are tables run through checkTable, which parses each text against a fixed "now"
 * in a named zone and compares both the instant and the flag telling whether a time was said. The
 * tables also fix which reading wins when several are possible, and what happens at month ends,
 * leap days, clock changes and the date line.
 */
#include "KoravoCore/agent/japanese_date.h"

#include "tests/KoravoCore/agent/zoned_time.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using agent_test::at;
using agent_test::calendarIn;
using agent_test::kWed;

struct Case {
  const char* text;
  const char* now;
  const char* expected;  // nullptr: nothing
  bool hasTime;
};

// Both now and expected are wall-clock times in the given zone, unless they end in Z and so mean
// UTC. The ASSERT returns from this helper, so a text that fails to parse ends its table, while a
// wrong value lets the later rows run.
void checkTable(const char* zone, std::initializer_list<Case> cases) {
  const auto cal = calendarIn(zone);
  for (const Case& c : cases) {
    const auto parsed = JapaneseDate::parse(c.text, at(zone, c.now), *cal);
    // A row without an expected time skips the hasTime check, so its flag has no effect.
    if (!c.expected) {
      EXPECT_FALSE(parsed.has_value()) << c.text << " at " << c.now;
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << c.text << " at " << c.now;
    EXPECT_EQ(*parsed, (JapaneseDate::Parsed{at(zone, c.expected), c.hasTime}))
        << c.text << " at " << c.now << " expected " << c.expected << " got ms "
        << parsed->date.time_since_epoch().count() << " hasTime " << parsed->hasTime;
  }
}

// A count of minutes or hours is added to now, and a day word beside it is ignored: 明日の30分後に at
// 10:00 is 10:30 today.
TEST(JapaneseDateParse, RelativeTimesWinOverEverythingElse) {
  checkTable("Asia/Tokyo", {
                               {"30分後", kWed, "2026-12-16 10:30", true},
                               {"２時間後", kWed, "2026-12-16 12:00", true},
                               {"明日の30分後に", kWed, "2026-12-16 10:30", true},
                               {"90 分後", kWed, "2026-12-16 11:30", true},
                               {"1時間半後", kWed, "2026-12-17 01:00", true},  // reads as the clock time 1:00
                               {"99999999分後", kWed, nullptr, false},         // too large to read
                           });
}

TEST(JapaneseDateParse, DayWordsAndDayPartWords) {
  // A day without a time becomes 09:00 with hasTime false, even if 09:00 has passed, as 今日 at
  // 10:00 shows. 今夜, 今晩 and 今朝 carry a time of their own, 20:00 or 08:00, and set the flag.
  checkTable("Asia/Tokyo", {
                               {"明日", kWed, "2026-12-17 09:00", false},
                               {"あした", kWed, "2026-12-17 09:00", false},
                               {"あすの予定", kWed, "2026-12-17 09:00", false},
                               {"明日の午後", kWed, "2026-12-17 09:00", false},  // a period word alone fixes no time
                               {"明後日の夕方6時", kWed, "2026-12-18 18:00", true},
                               {"あさって", kWed, "2026-12-18 09:00", false},
                               {"今日", kWed, "2026-12-16 09:00", false},
                               {"今夜", kWed, "2026-12-16 20:00", true},
                               {"今晩", kWed, "2026-12-16 20:00", true},
                               {"今朝", kWed, "2026-12-16 08:00", true},
                               {"3日後", kWed, "2026-12-19 09:00", false},
                               {"３日後", kWed, "2026-12-19 09:00", false},
                               {"明日香さんに連絡", kWed, "2026-12-17 09:00", false},  // plain substring
                               {"会議を入れて", kWed, nullptr, false},
                               {"三時に会議", kWed, nullptr, false},  // kanji numerals are not read
                               {"ashita 3ji", kWed, nullptr, false},   // romanised words are not read
                           });
}

TEST(JapaneseDateParse, ClockTimes) {
  // With no day named, the time must be later than now or it moves to tomorrow, so 朝7時 said at
  // 10:00 means the next morning. Afternoon and evening words add twelve to hours below twelve: 3
  // becomes 15, while 12 and 13 stay. A number out of range voids the whole phrase, so 明日25時 does
  // not fall back to tomorrow at 09:00.
  checkTable("Asia/Tokyo", {
                               {"3時", "2026-12-16 15:00", "2026-12-17 03:00", true},
                               {"3時", "2026-12-16 03:00", "2026-12-17 03:00", true},  // exactly now: tomorrow
                               {"3時", "2026-12-16 02:00", "2026-12-16 03:00", true},
                               {"明日3時", kWed, "2026-12-17 03:00", true},  // no afternoon guess
                               {"3時半", "2026-12-16 02:00", "2026-12-16 03:30", true},
                               {"午後3時15分", kWed, "2026-12-16 15:15", true},
                               {"午後３時１５分", kWed, "2026-12-16 15:15", true},
                               {"午前12時", kWed, "2026-12-16 12:00", true},
                               {"午後12時", kWed, "2026-12-16 12:00", true},
                               {"夜11時", kWed, "2026-12-16 23:00", true},
                               {"午後13時", kWed, "2026-12-16 13:00", true},
                               {"朝7時", kWed, "2026-12-17 07:00", true},
                               {"10:30", kWed, "2026-12-16 10:30", true},
                               {"１０：３０", kWed, "2026-12-16 10:30", true},
                               {"明日の午後3時にチームと打ち合わせ", kWed, "2026-12-17 15:00", true},
                               {"25時", kWed, nullptr, false},
                               {"明日25時", kWed, nullptr, false},
                               {"10時75分", kWed, nullptr, false},
                           });
}

// A bare hour from 1 to 11 said with 今夜 or 今晩 is in the evening.
TEST(JapaneseDateParse, TonightPutsBareHoursInTheEvening) {
  // Hour 12 is not shifted, so 今晩12時 is noon. The day word also pins the date: 今晩午前1時 stays on the
  // 16th although 01:00 has already passed.
  checkTable("Asia/Tokyo", {
                               {"今夜10時", kWed, "2026-12-16 22:00", true},
                               {"今晩8時", kWed, "2026-12-16 20:00", true},
                               {"今夜の8時", kWed, "2026-12-16 20:00", true},
                               {"今晩８時半", kWed, "2026-12-16 20:30", true},
                               {"今夜8:30", kWed, "2026-12-16 20:30", true},
                               {"今晩12時", kWed, "2026-12-16 12:00", true},
                               {"今晩午前1時", kWed, "2026-12-16 01:00", true},  // a morning marker keeps it
                               {"今晩11時", kWed, "2026-12-16 23:00", true},
                               {"明日の夜8時", kWed, "2026-12-17 20:00", true},
                           });
}

TEST(JapaneseDateParse, WeekdaysFromAWednesday) {
  // Alone or with 今週, a weekday is its next occurrence counting today, so 月曜 said on Wednesday the
  // 16th is the 21st and not the 14th. 来週 counts from the Monday after the current week, with
  // Sunday as the last day: 来週の日曜 is the 27th, and on Sunday the 20th 来週の月曜 is the very next day.
  checkTable("Asia/Tokyo", {
                               {"金曜", kWed, "2026-12-18 09:00", false},
                               {"今週の金曜", kWed, "2026-12-18 09:00", false},
                               {"月曜", kWed, "2026-12-21 09:00", false},
                               {"今週の月曜", kWed, "2026-12-21 09:00", false},
                               {"水曜", kWed, "2026-12-16 09:00", false},
                               {"来週の月曜", kWed, "2026-12-21 09:00", false},
                               {"来週の日曜", kWed, "2026-12-27 09:00", false},
                               {"再来週の月曜", kWed, "2026-12-28 09:00", false},
                               {"来週月曜の10時", kWed, "2026-12-21 10:00", true},
                               {"来週の月曜", "2026-12-20 10:00", "2026-12-21 09:00", false},  // said on a Sunday
                           });
}

TEST(JapaneseDateParse, MonthDaysMonthEndsAndLeapDays) {
  // A month and day are first checked against the current year and move a year on when they lie
  // before today. Today itself stays, even with 09:00 already past. Because that check comes
  // first, 2月29日 said in March 2027 gives nothing instead of looking ahead to 2028.
  checkTable("Asia/Tokyo", {
                               {"12月25日", kWed, "2026-12-25 09:00", false},
                               {"12月25日", "2026-12-26 10:00", "2027-12-25 09:00", false},
                               {"12月25日", "2026-12-25 10:00", "2026-12-25 09:00", false},
                               {"１２月２５日の午後2時", kWed, "2026-12-25 14:00", true},
                               {"2月30日", kWed, nullptr, false},
                               {"13月1日", kWed, nullptr, false},
                               {"明日", "2027-01-31 10:00", "2027-02-01 09:00", false},
                               {"3日後", "2027-02-27 10:00", "2027-03-02 09:00", false},
                               {"明日", "2028-02-28 10:00", "2028-02-29 09:00", false},
                               {"2月29日", "2028-02-01 10:00", "2028-02-29 09:00", false},
                               {"2月29日", "2027-03-01 10:00", nullptr, false},  // 2027 has none
                               // Past this year: one calendar year on, where February ends on the 28th.
                               {"2月29日", "2028-03-01 10:00", "2029-02-28 09:00", false},
                               {"2月29日の午後3時", "2028-12-31 10:00", "2029-02-28 15:00", true},
                               {"明日", "2026-12-31 23:30", "2027-01-01 09:00", false},
                           });
}

// Kiritimati is 14 hours ahead of UTC and Pago Pago 11 behind, so 10:00Z is midnight on the 17th
// in one and 23:00 on the 15th in the other. Day words must be counted from the calendar's local
// date, not from the UTC date.
TEST(JapaneseDateParse, TodayIsTheCallersZoneAcrossTheDateLine) {
  // The same instant is already 17 December on Kiritimati and still 15 December on Pago Pago.
  const auto now = at("UTC", "2026-12-16 10:00Z");
  const auto kiritimati = calendarIn("Pacific/Kiritimati");
  const auto pagoPago = calendarIn("Pacific/Pago_Pago");
  EXPECT_EQ(JapaneseDate::parse("明日", now, *kiritimati),
            (JapaneseDate::Parsed{at("Pacific/Kiritimati", "2026-12-18 09:00"), false}));
  EXPECT_EQ(JapaneseDate::parse("明日", now, *pagoPago),
            (JapaneseDate::Parsed{at("Pacific/Pago_Pago", "2026-12-16 09:00"), false}));
  EXPECT_EQ(JapaneseDate::parse("金曜", now, *kiritimati),
            (JapaneseDate::Parsed{at("Pacific/Kiritimati", "2026-12-18 09:00"), false}));
  EXPECT_EQ(JapaneseDate::parse("今夜", now, *pagoPago),
            (JapaneseDate::Parsed{at("Pacific/Pago_Pago", "2026-12-15 20:00"), true}));
}

TEST(JapaneseDateParse, DaylightSavingChangesInNewYork) {
  // Expected values are in UTC because the local time is missing or ambiguous here. Relative
  // minutes are elapsed time: 01:45 EST plus 30 minutes is 03:15 EDT. A plain 明日 keeps the wall
  // clock, so 09:00 EDT is 13:00Z although the day before 09:00 was 14:00Z.
  checkTable("America/New_York", {
                                     // 02:30 does not exist on 8 March: the next existing time is 03:00 EDT.
                                     {"明日2時半", "2026-03-07 12:00", "2026-03-08 07:00Z", true},
                                     // 01:30 occurs twice on 1 November: the first is EDT.
                                     {"明日1時半", "2026-10-31 12:00", "2026-11-01 05:30Z", true},
                                     {"30分後", "2026-03-08 06:45Z", "2026-03-08 07:15Z", true},
                                     {"明日", "2026-03-07 12:00", "2026-03-08 13:00Z", false},
                                 });
}

TEST(JapaneseDateRemoving, PhrasesAreRemovedAndTheRestTrimmed) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // A phrase takes the particles that follow it along, such as に, の or から, so that none is left at
  // the front of the title. Spaces and 、 are trimmed from the ends but 。 is not, which is why 。明日。
  // leaves two of them. What the parser can't read, like 三時, stays in the text.
  const Case cases[] = {
      {"明日の午後3時にチームと打ち合わせ", "チームと打ち合わせ"},
      {"、来週の金曜日の、", ""},
      {"。明日。", "。。"},
      {"３０分後に田中さんに電話", "田中さんに電話"},
      {"12月25日の10:30から忘年会", "忘年会"},
      {"3日後の朝7時に 歯医者", "歯医者"},
      {"今夜 会食", "会食"},
      {"  定例会議  ", "定例会議"},
      {"三時に会議", "三時に会議"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JapaneseDate::removingDatePhrases(c.input), c.expected) << c.input;
  }
}

}  // namespace
}  // namespace koravo
