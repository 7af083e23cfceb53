/*
 * Checks that historyDaySections turns a flat list of entries into titled local days, newest
 * first, and filters it by a search text. HistoryCalendar supplies the locale and time zone that
 * decide where a day begins and how its title reads. The instants are fixed and the current time
 * is passed in, so the expected titles do not depend on when the tests run.
 */
#include "KoravoCore/history/history_day_sections.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using namespace std::chrono;

// Tokyo has no daylight saving time, so these wall clock instants are unambiguous.
WallTime tokyo(int year, unsigned month, unsigned day, int hour, int minute = 0, int second = 0) {
  // Tokyo is nine hours ahead of UTC. Hour 0 gives -9, which moves the instant back to 15:00 UTC
  // on the day before.
  return sys_days{year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}} +
         hours{hour - 9} + minutes{minute} + seconds{second};
}

// The id is random, so the cases tell entries apart by their text.
HistoryEntry entry(WallTime date, std::string text, std::string heard = {}) {
  HistoryEntry e;
  e.id = Uuid::random();
  e.date = date;
  e.text = std::move(text);
  e.heard = std::move(heard);
  return e;
}

// Keeps just titles and texts, in order, so that a comparison ignores the random ids and a failure
// prints readable values.
std::vector<std::pair<std::string, std::vector<std::string>>> shape(const std::vector<HistoryDaySection>& sections) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const auto& s : sections) {
    std::vector<std::string> texts;
    for (const auto& e : s.entries) texts.push_back(e.text);
    out.emplace_back(s.title, texts);
  }
  return out;
}

TEST(HistoryDaySections, GroupsByLocalDayNewestFirstWithTodayYesterdayAndDatesWithoutYear) {
  const WallTime now = tokyo(2026, 12, 16, 10);
  // The store's order is not assumed to be by date.
  const std::vector<HistoryEntry> entries{
      entry(tokyo(2026, 12, 16, 0), "midnight"),         entry(tokyo(2026, 12, 15, 23, 59, 59), "late"),
      entry(tokyo(2026, 12, 16, 9, 30), "morning"),      entry(tokyo(2025, 12, 10, 8), "last year"),
      entry(tokyo(2026, 12, 10, 8), "last week"),        entry(tokyo(2026, 12, 16, 9, 30), "same second"),
  };
  HistoryCalendar japanese("ja_JP", "Asia/Tokyo");
  // The two entries at 9:30 keep the order of the input. Midnight already belongs to today and
  // 23:59:59 still to yesterday. 10 December of 2026 and of 2025 stay separate sections, although
  // only the weekday tells their titles apart.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
      {"今日", {"morning", "same second", "midnight"}},
      {"昨日", {"late"}},
      {"12月10日(木)", {"last week"}},
      {"12月10日(水)", {"last year"}},
  };
  EXPECT_EQ(shape(historyDaySections(entries, "", japanese, now)), expected);

  HistoryCalendar english("en_US", "Asia/Tokyo");
  const auto sections = historyDaySections(entries, "", english, now);
  // With fewer sections the index 2 below would be out of range, so the test stops here.
  ASSERT_EQ(sections.size(), 4u);
  EXPECT_EQ(sections[2].title, "Thu, Dec 10");
  EXPECT_EQ(english.timeText(tokyo(2026, 12, 16, 21, 5)), "9:05\u202fPM");
  EXPECT_EQ(japanese.timeText(tokyo(2026, 12, 16, 21, 5)), "21:05");
}

// New York's clocks go forward on 8 March 2026 (a 23-hour day) and back on 1 November (a 25-hour day).
TEST(HistoryDaySections, DaysOfTwentyThreeAndTwentyFiveHoursKeepTheirEdges) {
  // Instants are given in UTC because a local time can be ambiguous: 01:30 on 1 November comes
  // twice in New York.
  const auto utc = [](unsigned month, unsigned day, int hour, int minute = 0) {
    return sys_days{year_month_day{std::chrono::year{2026}, std::chrono::month{month}, std::chrono::day{day}}} + hours{hour} +
           minutes{minute};
  };
  const std::vector<HistoryEntry> entries{
      entry(utc(11, 2, 4, 59), "Nov 1 23:59 EST"),   entry(utc(11, 2, 5), "Nov 2 00:00 EST"),
      entry(utc(11, 1, 5, 30), "Nov 1 01:30 EST"),   entry(utc(11, 1, 4), "Nov 1 00:00 EDT"),
      entry(utc(11, 1, 3, 59), "Oct 31 23:59 EDT"),  entry(utc(3, 9, 3, 59), "Mar 8 23:59 EDT"),
      entry(utc(3, 9, 4), "Mar 9 00:00 EDT"),        entry(utc(3, 8, 7), "Mar 8 03:00 EDT"),
      entry(utc(3, 8, 5), "Mar 8 00:00 EST"),        entry(utc(3, 8, 4, 59), "Mar 7 23:59 EST"),
  };
  HistoryCalendar calendar("en_US", "America/New_York");
  // 1 November runs from 04:00 UTC to 05:00 UTC on the next day, 25 hours, and 8 March from 05:00
  // to 04:00, 23 hours. Counting 24 hours from midnight would put 04:59 UTC on 2 November under
  // the wrong title.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
      {"Mon, Nov 2", {"Nov 2 00:00 EST"}},
      {"Sun, Nov 1", {"Nov 1 23:59 EST", "Nov 1 01:30 EST", "Nov 1 00:00 EDT"}},
      {"Sat, Oct 31", {"Oct 31 23:59 EDT"}},
      {"Mon, Mar 9", {"Mar 9 00:00 EDT"}},
      {"Sun, Mar 8", {"Mar 8 23:59 EDT", "Mar 8 03:00 EDT", "Mar 8 00:00 EST"}},
      {"Sat, Mar 7", {"Mar 7 23:59 EST"}},
  };
  EXPECT_EQ(shape(historyDaySections(entries, "", calendar, utc(12, 16, 12))), expected);
}

// The query is looked up in text, heard, original and app. Spaces, tabs and ideographic spaces
// around it are dropped first, and a query with nothing else in it lists everything.
TEST(HistoryDaySections, SearchFoldsLetterCaseButNotWidthOverTheFourTexts) {
  const WallTime now = tokyo(2026, 12, 16, 10);
  HistoryEntry withApp = entry(now, "会議のメモ");
  withApp.app = "Slack";
  HistoryEntry withOriginal = entry(now, "short", "heard words");
  withOriginal.original = "Das Straße";
  HistoryEntry withNote = entry(now, "plain");
  withNote.note = "secret note";
  const std::vector<HistoryEntry> entries{withApp, withOriginal, withNote, entry(now, "ＡＢＣ全角"), entry(now, "Mixed Case")};
  HistoryCalendar calendar("ja_JP", "Asia/Tokyo");
  const struct {
    const char* query;
    std::vector<std::string> found;
  } cases[] = {
      {"", {"会議のメモ", "short", "plain", "ＡＢＣ全角", "Mixed Case"}},
      {" \t\u3000 ", {"会議のメモ", "short", "plain", "ＡＢＣ全角", "Mixed Case"}},
      {"mixed CASE", {"Mixed Case"}},
      {"\u3000メモ ", {"会議のメモ"}},
      {"slack", {"会議のメモ"}},
      {"HEARD", {"short"}},
      {"strasse", {"short"}},  // full case folding: ß is ss
      {"secret", {}},          // the note is not searched
      {"abc", {}},             // full-width letters are not half-width ones
      {"ａｂｃ", {"ＡＢＣ全角"}},
      {"short\n", {}},         // a line break is part of the query
  };
  for (const auto& c : cases) {
    const auto sections = historyDaySections(entries, c.query, calendar, now);
    // All entries share one instant, so the texts found follow the order of the input.
    std::vector<std::string> found;
    for (const auto& s : sections) {
      for (const auto& e : s.entries) found.push_back(e.text);
    }
    EXPECT_EQ(found, c.found) << "query \"" << c.query << "\"";
  }
}

}  // namespace
}  // namespace koravo
