/*
 * Checks how English sentences become calendar views and new events, given a current instant and a
 * calendar that knows its time zone. Each table goes through a small checker that turns local wall
 * times into instants, calls the rule and compares the entire request. A rule answers in three
 * ways: a request, a refusal that carries a message, or nothing when the sentence belongs to some
 * other rule. The daylight saving cases state their expected instants in UTC, so they don't lean
 * on the same local conversion as the other cases.
 */
#include "KoravoCore/agent/english_calendar_rules.h"

#include "tests/KoravoCore/agent/english_agent_request_printer.h"
#include "tests/KoravoCore/agent/zoned_time.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using agent_test::at;
using agent_test::calendarIn;
using agent_test::kWed;
using R = EnglishAgentRequest;
using Kind = R::CalendarLabel::Kind;
namespace rules = EnglishAgentRules;

constexpr const char* kNY = "America/New_York";

// The current time is a local wall time in the zone handed to the checker, and an empty
// expectation means that the text is not a view.
struct ViewCase {
  const char* text;
  const char* now;
  std::optional<R> expected;
};

// Builds the expected view from local times. The end is the midnight after the last day, so this
// week ends at the instant where next week begins.
R view(const char* zone, const char* from, const char* to, Kind kind) {
  const AgentInstant start = at(zone, from);
  // Only a view of a named date needs the day in its label, and takes it from the start of the
  // span; the other kinds are told apart by kind alone.
  const auto label = kind == Kind::Date ? R::CalendarLabel::on(start) : R::CalendarLabel::of(kind);
  return R{R::ViewCalendar{start, at(zone, to), label}};
}

// The calendar and the wall times must use the same zone, so both come from the one argument.
void checkViews(const char* zone, std::initializer_list<ViewCase> cases) {
  const auto cal = calendarIn(zone);
  for (const ViewCase& c : cases) {
    EXPECT_EQ(rules::viewCalendar(c.text, at(zone, c.now), *cal), c.expected) << c.text << " at " << c.now;
  }
}

// Views of today and of this week start at the current time, since what has passed is no longer of
// interest to the expected span; other days start at midnight. Weeks start on Monday, so from
// Wednesday 16 December this week ends on the 21st at 00:00. Naming the current weekday is
// different from saying today: on Sunday the 20th at 10:00, "on Sunday" covers the day from
// midnight and has a date label. March 5th has passed in 2026, so it means 2027.
TEST(EnglishCalendarView, SpansFromAWednesday) {
  checkViews(kNY, {
                      {"what's on my calendar tomorrow", kWed,
                       view(kNY, "2026-12-17 00:00", "2026-12-18 00:00", Kind::Tomorrow)},
                      {"what's on my calendar this week", kWed, view(kNY, kWed, "2026-12-21 00:00", Kind::ThisWeek)},
                      {"am I free next week", kWed, view(kNY, "2026-12-21 00:00", "2026-12-28 00:00", Kind::NextWeek)},
                      {"what's on my calendar", kWed, view(kNY, kWed, "2026-12-17 00:00", Kind::Today)},
                      {"show me my schedule for friday", kWed,
                       view(kNY, "2026-12-18 00:00", "2026-12-19 00:00", Kind::Date)},
                      {"check my agenda for march 5th", kWed,
                       view(kNY, "2027-03-05 00:00", "2027-03-06 00:00", Kind::Date)},
                      {"What are my meetings the day after tomorrow", kWed,
                       view(kNY, "2026-12-18 00:00", "2026-12-19 00:00", Kind::DayAfterTomorrow)},
                      {"do I have anything tonight", kWed, view(kNY, kWed, "2026-12-17 00:00", Kind::Today)},
                      {"anything on for the rest of the week", kWed,
                       view(kNY, kWed, "2026-12-21 00:00", Kind::ThisWeek)},
                      // On a Monday this week runs a full seven days.
                      {"what's on my calendar this week", "2026-12-14 10:00",
                       view(kNY, "2026-12-14 10:00", "2026-12-21 00:00", Kind::ThisWeek)},
                      {"is my day looks busy on Sunday", "2026-12-20 10:00",
                       view(kNY, "2026-12-20 00:00", "2026-12-21 00:00", Kind::Date)},
                  });
}

// Weeks run over the end of the year: from 30 December 2026 the next Monday is 4 January 2027. In
// the leap year 2028 the day after 28 February is the 29th, and its view ends on 1 March.
TEST(EnglishCalendarView, YearEndsAndLeapDays) {
  checkViews(kNY, {
                      {"am I free next week", "2026-12-30 10:00",
                       view(kNY, "2027-01-04 00:00", "2027-01-11 00:00", Kind::NextWeek)},
                      {"what's on my calendar this week", "2026-12-31 22:00",
                       view(kNY, "2026-12-31 22:00", "2027-01-04 00:00", Kind::ThisWeek)},
                      {"what's on my calendar tomorrow", "2028-02-28 10:00",
                       view(kNY, "2028-02-29 00:00", "2028-03-01 00:00", Kind::Tomorrow)},
                      {"show my schedule for feb 29", "2028-01-10 10:00",
                       view(kNY, "2028-02-29 00:00", "2028-03-01 00:00", Kind::Date)},
                      // No 29 February in 2027: the date reads nothing and the view is today's.
                      {"show my schedule for feb 29", "2027-01-10 10:00",
                       view(kNY, "2027-01-10 10:00", "2027-01-11 00:00", Kind::Today)},
                  });
}

// A view needs both a calendar word and a question or a request to show it. A day alone is not
// enough, nor is "my calendar is full". A sentence that starts by adding or scheduling is left
// alone even when a question about the calendar follows.
TEST(EnglishCalendarView, NotAView) {
  checkViews(kNY, {
                      {"tomorrow", kWed, std::nullopt},
                      {"open my calendar", kWed, std::nullopt},
                      {"Open the Google Calendar app", kWed, std::nullopt},
                      {"add lunch to my calendar", kWed, std::nullopt},
                      {"schedule a review, what's on my calendar", kWed, std::nullopt},
                      {"my calendar is full", kWed, std::nullopt},  // a calendar word without a question
                      {"", kWed, std::nullopt},
                  });
}

// A day runs from local midnight to local midnight and is not a fixed 24 hours. New York is at
// UTC-5 when 8 March begins and at UTC-4 when it ends, so the view runs from 05:00Z to 04:00Z, 23
// hours. Adding 24 hours to the start would take in an hour of 9 March.
TEST(EnglishCalendarView, DaysFollowTheZone) {
  // 8 March 2026 in New York has 23 hours.
  checkViews(kNY, {
                      {"what's on my calendar tomorrow", "2026-03-07 10:00",
                       R{R::ViewCalendar{at("UTC", "2026-03-08 05:00Z"), at("UTC", "2026-03-09 04:00Z"),
                                         R::CalendarLabel::of(Kind::Tomorrow)}}},
                  });
  // The same instant is already 17 December on Kiritimati.
  const auto kiritimati = calendarIn("Pacific/Kiritimati");
  // Kiritimati is 14 hours ahead of UTC, so 10:00Z on the 16th is 00:00 on the 17th there, and
  // tomorrow is the 18th.
  EXPECT_EQ(rules::viewCalendar("what's on my calendar tomorrow", at("UTC", "2026-12-16 10:00Z"), *kiritimati),
            view("Pacific/Kiritimati", "2026-12-18 00:00", "2026-12-19 00:00", Kind::Tomorrow));
}

struct EventCase {
  const char* text;
  std::optional<R> expected;
};

// Start and end are New York wall times, so this helper suits only tables that are checked with
// the New York calendar. The defaults describe an event with no guests, no invitation and no named
// calendar.
R event(const char* title, const char* start, const char* end, std::vector<std::string> people = {},
        bool invite = false, std::optional<std::string> calendar = std::nullopt) {
  return R{R::CreateEvent{title, at(kNY, start), at(kNY, end), std::move(people), invite, std::move(calendar)}};
}

// The message is copied into the request, which then owns its text.
R unsupported(std::string_view message) { return R{R::Unsupported{std::string(message)}}; }

void checkEvents(const char* now, std::initializer_list<EventCase> cases) {
  const auto cal = calendarIn(kNY);
  for (const EventCase& c : cases) {
    EXPECT_EQ(rules::createEvent(c.text, at(kNY, now), *cal), c.expected) << c.text;
  }
}

// The time, length, calendar and invitation phrases are cut out of the title, and its first letter
// is raised. In this table titles after schedule, book, set up, create and plan get the [MTG]
// mark, and those after add and block do not. Without a length an event lasts an hour: 15:00 gives
// 16:00. Guests are the capitalised names after with, so Ken is a guest and ken is not, though
// both stay in the title. "Dinner tonight at 8" is read as 20:00.
TEST(EnglishCalendarEvent, TitlesPeopleAndTimes) {
  checkEvents(kWed, {
      {"schedule a sync with Ken and Mia tomorrow at 3pm for 30 minutes and invite them",
       event("[MTG] Sync with Ken and Mia", "2026-12-17 15:00", "2026-12-17 15:30", {"Ken", "Mia"}, true)},
      {"add lunch with Sarah to my keltrap calendar tomorrow at noon",
       event("Lunch with Sarah", "2026-12-17 12:00", "2026-12-17 13:00", {"Sarah"}, false, "keltrap")},
      {"book with Ken tomorrow at 3pm",
       event("[MTG] Meeting with Ken", "2026-12-17 15:00", "2026-12-17 16:00", {"Ken"})},
      {"set up a 1:1 with Ana Lopez, Ben and Chloe on friday at 9am for an hour on my private calendar",
       event("[MTG] 1:1 with Ana Lopez, Ben and Chloe", "2026-12-18 09:00", "2026-12-18 10:00",
             {"Ana Lopez", "Ben", "Chloe"}, false, "personal")},
      {"create an event called “Budget review” tomorrow at 4pm",
       event("[MTG] Budget review", "2026-12-17 16:00", "2026-12-17 17:00")},
      {"schedule standup tomorrow at 9:30 for 15 mins", event("[MTG] Standup", "2026-12-17 09:30", "2026-12-17 09:45")},
      {"schedule a sync with Ken tomorrow at 3pm and invite everyone too",
       event("[MTG] Sync with Ken", "2026-12-17 15:00", "2026-12-17 16:00", {"Ken"}, true)},
      {"plan a retro friday 2pm for 1.5 hours", event("[MTG] Retro", "2026-12-18 14:00", "2026-12-18 15:30")},
      {"block focus time for half an hour at 4pm", event("Focus time", "2026-12-16 16:00", "2026-12-16 16:30")},
      // A range keeps its end; a duration after it stays in the title.
      {"block focus time from 2 to 4pm for 30 minutes",
       event("Focus time for 30 minutes", "2026-12-16 14:00", "2026-12-16 16:00")},
      {"add coffee with ken tomorrow at 9am", event("Coffee with ken", "2026-12-17 09:00", "2026-12-17 10:00")},
      {"add dinner tonight at 8", event("Dinner", "2026-12-16 20:00", "2026-12-16 21:00")},
  });
}

// A refusal is for a sentence that is clearly about an event but can't be carried out: no title,
// no time of day, or a reminder. Nothing is returned when the sentence may belong to another rule.
// "Add dentist" has no date and gives nothing, while "add dentist tomorrow" is refused with a
// message asking for the time. A time alone does not make an event, as the pull request case
// shows.
TEST(EnglishCalendarEvent, RefusalsAndNonEvents) {
  checkEvents(kWed, {
      {"add an event tomorrow at 3pm", unsupported(rules::missingTitleMessage)},
      {"add dentist tomorrow", unsupported(rules::missingTimeMessage)},
      {"add dentist", std::nullopt},
      {"add a reminder to call Mom at 5pm", unsupported(rules::unsupportedMessage)},
      {"send an email", std::nullopt},
      {"create a new doc", std::nullopt},
      {"make the pull request tomorrow at 3pm", std::nullopt},
      {"what's on my calendar tomorrow", std::nullopt},
      {"schedule a demo tomorrow at 3pm for 99999999 hours", std::nullopt},  // no event lasts that long
      {"schedule", std::nullopt},
  });
}

// The length is added to the instant, not to the clock reading. 01:00 EDT is 05:00Z, and two hours
// later is 07:00Z. Adding two to the local hour would give 03:00 EST, which is 08:00Z, and the
// event would last three hours.
TEST(EnglishCalendarEvent, LengthsAreElapsedTimeAcrossDaylightSavingChanges) {
  const auto cal = calendarIn(kNY);
  // 1 November: 01:00 EDT, then two hours later it is 01:00 EST again.
  EXPECT_EQ(rules::createEvent("schedule a call tomorrow at 1am for 2 hours", at(kNY, "2026-10-31 10:00"), *cal),
            (R{R::CreateEvent{"[MTG] Call", at("UTC", "2026-11-01 05:00Z"), at("UTC", "2026-11-01 07:00Z"), {}, false,
                              std::nullopt}}));
}

// Commas separate the names up to the last pair, which is joined by "and" with no comma before it.
// An empty list gives an empty string, so a caller that puts the names into a sentence has to
// handle that case itself.
TEST(EnglishCalendarJoinedNames, EnglishLists) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, ""},
      {{"Ken"}, "Ken"},
      {{"Ken", "Mia"}, "Ken and Mia"},
      {{"Ken", "Mia", "Ana"}, "Ken, Mia and Ana"},
      {{"A", "B", "C", "D"}, "A, B, C and D"},
  };
  for (const auto& [names, expected] : cases) {
    EXPECT_EQ(rules::joinedNames(names), expected);
  }
}

}  // namespace
}  // namespace koravo
