#include "KoravoCore/agent/english_date.h"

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
  const char* start;  // nullptr: nothing
  const char* end;    // nullptr: no end
  bool hasTime;
  const char* remainder;
};

void checkTable(const char* zone, std::initializer_list<Case> cases) {
  const auto cal = calendarIn(zone);
  for (const Case& c : cases) {
    const auto parsed = EnglishDate::parse(c.text, at(zone, c.now), *cal);
    if (!c.start) {
      EXPECT_FALSE(parsed.has_value()) << c.text << " at " << c.now;
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << c.text << " at " << c.now;
    const EnglishDate::Parsed expected{at(zone, c.start), c.hasTime,
                                       c.end ? std::optional(at(zone, c.end)) : std::nullopt, c.remainder};
    EXPECT_EQ(*parsed, expected) << c.text << " at " << c.now << " expected " << c.start << " got ms "
                                 << parsed->date.time_since_epoch().count() << " hasTime " << parsed->hasTime
                                 << " end " << parsed->end.has_value() << " remainder '" << parsed->remainder << "'";
  }
}

constexpr const char* kSun = "2026-12-20 10:00";
constexpr const char* kNY = "America/New_York";

TEST(EnglishDateParse, RelativeOffsets) {
  checkTable(kNY, {
                      {"in 20 minutes", kWed, "2026-12-16 10:20", nullptr, true, ""},
                      // Nothing after the offset is read as a day or a clock time.
                      {"call Sam in 20 minutes tomorrow at 5pm", kWed, "2026-12-16 10:20", nullptr, true,
                       "call Sam tomorrow at 5pm"},
                      {"in an hour", kWed, "2026-12-16 11:00", nullptr, true, ""},
                      {"In Half An Hour", kWed, "2026-12-16 10:30", nullptr, true, ""},
                      {"in two hrs", kWed, "2026-12-16 12:00", nullptr, true, ""},
                      {"in 5 mins", "2026-12-16 23:58", "2026-12-17 00:03", nullptr, true, ""},
                      {"in 3 days", kWed, "2026-12-19 09:00", nullptr, false, ""},
                      {"in 2 weeks at 5pm", kWed, "2026-12-30 17:00", nullptr, true, ""},
                      {"in a week on friday", kWed, "2026-12-18 09:00", nullptr, false, ""},  // the day phrase wins
                      // Counts that name no instant are not read.
                      {"in half an day", kWed, nullptr, nullptr, false, ""},
                      {"in 99999999999 minutes", kWed, nullptr, nullptr, false, ""},
                      {"within 20 minutes", kWed, nullptr, nullptr, false, ""},
                  });
}

TEST(EnglishDateParse, DayWords) {
  checkTable(kNY, {
                      {"tomorrow", kWed, "2026-12-17 09:00", nullptr, false, ""},
                      {"the day after tomorrow", kWed, "2026-12-18 09:00", nullptr, false, ""},
                      {"day after tomorrow at noon", kWed, "2026-12-18 12:00", nullptr, true, ""},
                      {"today", kWed, "2026-12-16 09:00", nullptr, false, ""},
                      {"tonight", kWed, "2026-12-16 20:00", nullptr, true, ""},
                      {"this evening", kWed, "2026-12-16 09:00", nullptr, false, ""},
                      {"this morning at 7am", kWed, "2026-12-16 07:00", nullptr, true, ""},
                      {"TOMORROW AT 3PM", kWed, "2026-12-17 15:00", nullptr, true, ""},
                      {"call mom", kWed, nullptr, nullptr, false, ""},
                      {"tomorrows agenda", kWed, nullptr, nullptr, false, ""},
                  });
}

// A bare hour from 1 to 11 said with "tonight" is in the evening.
TEST(EnglishDateParse, TonightPutsBareHoursInTheEvening) {
  checkTable(kNY, {
                      {"tonight at 8", kWed, "2026-12-16 20:00", nullptr, true, ""},
                      {"tonight at 8:30", kWed, "2026-12-16 20:30", nullptr, true, ""},
                      {"dinner tonight around 11", kWed, "2026-12-16 23:00", nullptr, true, "dinner"},
                      {"tonight from 8 to 10", kWed, "2026-12-16 20:00", "2026-12-16 22:00", true, ""},
                      {"tonight at 12", kWed, "2026-12-16 12:00", nullptr, true, ""},
                      {"tonight at 7am", kWed, "2026-12-16 07:00", nullptr, true, ""},  // a morning marker keeps it
                      {"tonight at 9pm", kWed, "2026-12-16 21:00", nullptr, true, ""},
                      {"tomorrow at 8", kWed, "2026-12-17 08:00", nullptr, true, ""},
                  });
}

TEST(EnglishDateParse, ClockTimes) {
  checkTable(kNY, {
                      {"at 3pm", "2026-12-16 16:00", "2026-12-17 15:00", nullptr, true, ""},
                      {"at 3pm", kWed, "2026-12-16 15:00", nullptr, true, ""},
                      {"at 3pm", "2026-12-16 15:00", "2026-12-17 15:00", nullptr, true, ""},  // exactly now
                      {"at 5", kWed, "2026-12-16 17:00", nullptr, true, ""},
                      {"at 7", kWed, "2026-12-17 07:00", nullptr, true, ""},
                      {"at 9 o'clock", kWed, "2026-12-17 09:00", nullptr, true, ""},
                      {"around 4", kWed, "2026-12-16 16:00", nullptr, true, ""},
                      {"3:30", kWed, "2026-12-16 15:30", nullptr, true, ""},
                      {"7:30", kWed, "2026-12-17 07:30", nullptr, true, ""},
                      {"13:45", kWed, "2026-12-16 13:45", nullptr, true, ""},
                      {"24:00", kWed, "2026-12-17 00:00", nullptr, true, ""},
                      {"12am", kWed, "2026-12-17 00:00", nullptr, true, ""},
                      {"12pm", kWed, "2026-12-16 12:00", nullptr, true, ""},
                      {"0pm", kWed, "2026-12-16 12:00", nullptr, true, ""},
                      {"by 5 p.m.", kWed, "2026-12-16 17:00", nullptr, true, ""},
                      {"lunch @ 1:15pm", kWed, "2026-12-16 13:15", nullptr, true, "lunch"},
                      {"midnight", kWed, "2026-12-17 00:00", nullptr, true, ""},
                      {"at 5 people", kWed, nullptr, nullptr, false, ""},
                      {"at 3 hours", kWed, nullptr, nullptr, false, ""},
                      {"at 0", kWed, nullptr, nullptr, false, ""},
                      {"8:75", kWed, nullptr, nullptr, false, ""},
                      // Times no day has give nothing rather than a guessed date.
                      {"tomorrow at 2:75pm", kWed, nullptr, nullptr, false, ""},
                      {"from 24pm to 3pm", kWed, nullptr, nullptr, false, ""},
                  });
}

TEST(EnglishDateParse, Ranges) {
  checkTable(kNY, {
                      {"from 2 to 3pm", kWed, "2026-12-16 14:00", "2026-12-16 15:00", true, ""},
                      {"2-3pm", kWed, "2026-12-16 14:00", "2026-12-16 15:00", true, ""},
                      {"from 12 to 1", kWed, "2026-12-16 12:00", "2026-12-16 13:00", true, ""},
                      {"10:30 – 11:15", kWed, "2026-12-16 10:30", "2026-12-16 11:15", true, ""},
                      // Noon is no range end, and the noon pattern is tried before the am/pm one.
                      {"tomorrow 9am until noon", kWed, "2026-12-17 12:00", nullptr, true, "9am"},
                      {"friday 1pm till 2:30", kWed, "2026-12-18 13:00", "2026-12-18 14:30", true, ""},
                      {"9 to 5", kWed, nullptr, nullptr, false, ""},
                      {"10pm to 1am", kWed, "2026-12-16 22:00", nullptr, true, ""},  // crosses midnight: no end
                      {"from 3 to 3pm", kWed, "2026-12-16 15:00", nullptr, true, ""},  // ends where it starts
                  });
}

TEST(EnglishDateParse, WeekdaysFromAWednesdayAndASunday) {
  checkTable(kNY, {
                      {"next friday", kWed, "2026-12-25 09:00", nullptr, false, ""},
                      {"friday", kWed, "2026-12-18 09:00", nullptr, false, ""},
                      {"this friday", kWed, "2026-12-18 09:00", nullptr, false, ""},
                      {"on friday", kWed, "2026-12-18 09:00", nullptr, false, ""},
                      {"coming Friday at 4pm", kWed, "2026-12-18 16:00", nullptr, true, ""},
                      {"wednesday", kWed, "2026-12-16 09:00", nullptr, false, ""},
                      {"tuesday", kWed, "2026-12-22 09:00", nullptr, false, ""},
                      {"next wednesday", kWed, "2026-12-23 09:00", nullptr, false, ""},
                      {"next monday", kSun, "2026-12-21 09:00", nullptr, false, ""},
                      {"next sunday", kSun, "2026-12-27 09:00", nullptr, false, ""},
                      {"sunday", kSun, "2026-12-20 09:00", nullptr, false, ""},
                  });
}

TEST(EnglishDateParse, MonthDaysMonthEndsAndLeapDays) {
  checkTable(kNY, {
                      {"march 5th", kWed, "2027-03-05 09:00", nullptr, false, ""},
                      {"Dec. 16", kWed, "2026-12-16 09:00", nullptr, false, ""},
                      {"dec 15", kWed, "2027-12-15 09:00", nullptr, false, ""},
                      {"jan 5", "2027-01-06 10:00", "2028-01-05 09:00", nullptr, false, ""},
                      {"5th of january", "2027-01-06 10:00", "2028-01-05 09:00", nullptr, false, ""},
                      {"sept 3 at 10am", kWed, "2027-09-03 10:00", nullptr, true, ""},
                      // Not a date: the weekday and clock patterns are tried next.
                      {"march 32", kWed, nullptr, nullptr, false, ""},
                      {"march 32 on friday", kWed, "2026-12-18 09:00", nullptr, false, "march 32"},
                      {"may 5pm", kWed, "2026-12-16 17:00", nullptr, true, "may"},
                      {"june 3:30", kWed, "2026-12-16 15:30", nullptr, true, "june"},
                      {"tomorrow", "2027-01-31 10:00", "2027-02-01 09:00", nullptr, false, ""},
                      {"in 3 days", "2027-02-27 10:00", "2027-03-02 09:00", nullptr, false, ""},
                      {"at 9am", "2026-12-31 22:00", "2027-01-01 09:00", nullptr, true, ""},
                      {"tomorrow", "2028-02-28 10:00", "2028-02-29 09:00", nullptr, false, ""},
                      {"feb 29", "2028-02-01 10:00", "2028-02-29 09:00", nullptr, false, ""},
                      // A date no calendar has gives nothing, not another day.
                      {"feb 29", "2027-03-01 10:00", nullptr, nullptr, false, ""},
                      // Past this year: one calendar year on, where February ends on the 28th.
                      {"feb 29", "2028-03-01 10:00", "2029-02-28 09:00", nullptr, false, ""},
                      {"29th of february at 3pm", "2028-12-31 10:00", "2029-02-28 15:00", nullptr, true, ""},
                      {"feb 30 at 3pm", kWed, nullptr, nullptr, false, ""},
                      {"april 31st", kWed, nullptr, nullptr, false, ""},
                  });
}

TEST(EnglishDateParse, TodayIsTheCallersZoneAcrossTheDateLine) {
  // The same instant is already 17 December on Kiritimati and still 15 December on Pago Pago.
  const auto now = at("UTC", "2026-12-16 10:00Z");
  const auto kiritimati = calendarIn("Pacific/Kiritimati");
  const auto pagoPago = calendarIn("Pacific/Pago_Pago");
  const auto dateOf = [](const std::optional<EnglishDate::Parsed>& p) {
    return p ? std::optional(p->date) : std::nullopt;
  };
  EXPECT_EQ(dateOf(EnglishDate::parse("tomorrow", now, *kiritimati)), at("Pacific/Kiritimati", "2026-12-18 09:00"));
  EXPECT_EQ(dateOf(EnglishDate::parse("tomorrow", now, *pagoPago)), at("Pacific/Pago_Pago", "2026-12-16 09:00"));
  EXPECT_EQ(dateOf(EnglishDate::parse("friday", now, *kiritimati)), at("Pacific/Kiritimati", "2026-12-18 09:00"));
  EXPECT_EQ(dateOf(EnglishDate::parse("tonight", now, *pagoPago)), at("Pacific/Pago_Pago", "2026-12-15 20:00"));
}

TEST(EnglishDateParse, DaylightSavingChangesInNewYork) {
  checkTable(kNY, {
                      // 02:30 does not exist on 8 March: the next existing time is 03:00 EDT.
                      {"tomorrow at 2:30am", "2026-03-07 12:00", "2026-03-08 07:00Z", nullptr, true, ""},
                      // 01:30 occurs twice on 1 November: the first is EDT.
                      {"tomorrow at 1:30am", "2026-10-31 12:00", "2026-11-01 05:30Z", nullptr, true, ""},
                      {"tomorrow from 1am to 3am", "2026-10-31 12:00", "2026-11-01 05:00Z", "2026-11-01 08:00Z",
                       true, ""},
                      {"in 1 hour", "2026-03-08 06:30Z", "2026-03-08 07:30Z", nullptr, true, ""},
                      {"tomorrow", "2026-03-07 12:00", "2026-03-08 13:00Z", nullptr, false, ""},
                      {"in 1 day", "2026-11-01 00:30", "2026-11-02 14:00Z", nullptr, false, ""},
                  });
}

TEST(EnglishDateParse, RemainderKeepsTheRestOfTheRequest) {
  checkTable(kNY, {
                      {"schedule a meeting with sales tomorrow at 3pm", kWed, "2026-12-17 15:00", nullptr, true,
                       "schedule a meeting with sales"},
                      {"lunch with Ana on friday at noon", kWed, "2026-12-18 12:00", nullptr, true, "lunch with Ana"},
                      {"Dentist next Tuesday at 10am, bring forms.", kWed, "2026-12-22 10:00", nullptr, true,
                       "Dentist , bring forms"},
                      {"block from 2 to 3pm for focus time", kWed, "2026-12-16 14:00", "2026-12-16 15:00", true,
                       "block for focus time"},
                      {"move standup to 9:30 tomorrow", kWed, "2026-12-17 09:30", nullptr, true, "move standup to"},
                  });
}

TEST(EnglishDateTidy, DanglingWordsAndSpaces) {
  const std::pair<const char*, const char*> cases[] = {
      {"lunch on", "lunch"},
      {"call Sam at, then mail", "call Sam, then mail"},
      {"review   notes", "review notes"},
      {"meet by and with Ana", "meet and with Ana"},
      {"sync from with team", "sync with team"},
      {"  ; plan every.", "plan"},
      {"standup at .", "standup"},
      {"lunch with Ana on , then", "lunch with Ana, then"},
      {"on the table", "on the table"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(EnglishDate::tidyRemainder(input), expected) << input;
  }
}

TEST(EnglishDateHour24, PeriodsAndBareHours) {
  struct Row {
    int hour;
    std::optional<char> period;
    int expected;
  };
  const Row rows[] = {
      {12, 'a', 0}, {1, 'a', 1},   {11, 'a', 11},         {12, 'p', 12},        {0, 'p', 12},
      {5, 'p', 17}, {13, 'p', 13}, {1, std::nullopt, 13}, {6, std::nullopt, 18}, {7, std::nullopt, 7},
      {12, std::nullopt, 12},      {0, std::nullopt, 0},  {24, std::nullopt, 0}, {25, std::nullopt, 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(EnglishDate::hour24(r.hour, r.period), r.expected) << r.hour << " " << r.period.value_or('-');
  }
}

TEST(EnglishDateTables, LookupsCoverEveryKey) {
  EXPECT_EQ(EnglishDate::months().size(), 24u);
  EXPECT_EQ(EnglishDate::months().at("sept"), 9);
  EXPECT_EQ(EnglishDate::weekdays().at("sunday"), 1);
  EXPECT_EQ(EnglishDate::weekdays().at("saturday"), 7);
  EXPECT_EQ(EnglishDate::countWords().at("half an"), 0.5);
}

}  // namespace
}  // namespace koravo
