/*
 * Checks the direct reading of meeting requests by MeetingRequest, in Japanese and English,
 * without a model's reading in between. Time phrases are tested first through parseTime, then
 * whole sentences through parse, and last the smaller helpers for accounts, browser profiles,
 * service phrases and raw names. The tables give the time of asking on a zone's clock, mostly
 * Wednesday 16 December 2026 in Tokyo, and the results are worked out from it. An empty result is
 * a full answer here: the text was not understood as a request or a time.
 */
#include "KoravoCore/agent/meeting_request.h"

#include "tests/KoravoCore/agent/zoned_time.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using agent_test::at;
using agent_test::calendarIn;
using agent_test::kTokyo;
using agent_test::kWed;
using Source = MeetingRequest::Source;
using Operation = MeetingRequest::Operation;
using Service = MeetingLink::Service;

// Used in failure messages. It prints the raw tick count of the clock since its epoch, so two
// results can be compared for equality and order but not read as a date.
std::string describe(const std::optional<JapaneseDate::Parsed>& p) {
  if (!p) return "nothing";
  return std::to_string(p->date.time_since_epoch().count()) + (p->hasTime ? " with time" : " day only");
}

// When expected is null the hasTime value is not used, because there is no result to carry it.
struct TimeCase {
  const char* text;
  const char* now;
  const char* expected;  // nullptr: nothing
  bool hasTime;
};

// Both now and expected are read in the given zone, except that a trailing Z marks a time in UTC.
// The checks are not fatal, so one wrong row does not hide the others.
void checkTimes(const char* zone, std::initializer_list<TimeCase> cases) {
  const auto cal = calendarIn(zone);
  for (const TimeCase& c : cases) {
    const auto parsed = MeetingRequest::parseTime(c.text, at(zone, c.now), *cal);
    const auto expected =
        c.expected ? std::optional(JapaneseDate::Parsed{at(zone, c.expected), c.hasTime}) : std::nullopt;
    EXPECT_EQ(parsed, expected) << c.text << " at " << c.now << ": got " << describe(parsed) << ", expected "
                                << describe(expected);
  }
}

// 一昨日 contains 昨日, and the day before yesterday contains yesterday, so the longer phrase has to
// win or the result is a day late. A day without a clock time is held as 09:00 with the flag
// false, which keeps it apart from a meeting said to be at nine.
TEST(MeetingTimePhrases, PastDaysMoveTheReferenceDay) {
  checkTimes(kTokyo, {
                         {"昨日の会議のリンク", kWed, "2026-12-15 09:00", false},
                         {"きのうの10時の会議", kWed, "2026-12-15 10:00", true},
                         {"一昨日の会議", kWed, "2026-12-14 09:00", false},
                         {"おとといの打ち合わせ", kWed, "2026-12-14 09:00", false},
                         {"yesterday's meeting", kWed, "2026-12-15 09:00", false},
                         {"Yesterday’s sync at 3pm", kWed, "2026-12-15 15:00", true},
                         {"the day before yesterday", kWed, "2026-12-14 09:00", false},
                         {"tomorrow's standup", kWed, "2026-12-17 09:00", false},
                         {"昨日", "2027-03-01 10:00", "2027-02-28 09:00", false},  // month end backwards
                     });
}

// Weeks run from Monday to Sunday. From Wednesday the 16th, this week starts on the 14th and the
// next on the 21st, so 来週の金曜 is the 25th, and 再来週の日曜 is 28 December plus six days, 3 January. A
// week named without a weekday gives nothing, since no single day is meant.
TEST(MeetingTimePhrases, WeekdaysOfNamedWeeks) {
  checkTimes(kTokyo, {
                         {"来週の金曜10時の会議", kWed, "2026-12-25 10:00", true},
                         {"先週の月曜", kWed, "2026-12-07 09:00", false},
                         {"今週の月曜日の会議", kWed, "2026-12-14 09:00", false},
                         {"先々週の水曜", kWed, "2026-12-02 09:00", false},
                         {"再来週の日曜", kWed, "2027-01-03 09:00", false},
                         // Said on a Sunday: the week began six days ago.
                         {"今週の月曜", "2026-12-20 10:00", "2026-12-14 09:00", false},
                         {"来週の日曜", "2026-12-20 10:00", "2026-12-27 09:00", false},
                         {"来週の会議", kWed, nullptr, false},
                         {"先週の打ち合わせ", kWed, nullptr, false},
                         {"next week's meeting", kWed, nullptr, false},
                         {"the meeting last week", kWed, nullptr, false},
                     });
}

// A date without a year belongs to the year of asking, even when it has passed. A day the calendar
// lacks gives nothing and must not roll over, as 2月30日 would into March.
TEST(MeetingTimePhrases, MonthDaysAreReadFromTheStartOfTheirYear) {
  checkTimes(kTokyo, {
                         {"3月5日の会議", kWed, "2026-03-05 09:00", false},  // earlier this year, not next year
                         {"１２月２５日の会議", kWed, "2026-12-25 09:00", false},
                         {"2024年2月29日の会議", kWed, "2024-02-29 09:00", false},
                         {"2028年2月29日14時", kWed, "2028-02-29 14:00", true},
                         {"2月29日", "2028-03-10 10:00", "2028-02-29 09:00", false},
                         {"2月29日", kWed, nullptr, false},  // 2026 has none
                         {"2027年2月29日", kWed, nullptr, false},
                         {"2月30日", kWed, nullptr, false},
                         {"13月1日", kWed, nullptr, false},
                     });
}

// The flag is true because a clock time was said. An impossible one spoils the whole phrase:
// 明日の25時 gives nothing and does not fall back to tomorrow as a day.
TEST(MeetingTimePhrases, ClockTimesAloneMeanToday) {
  checkTimes(kTokyo, {
                         {"9時の会議", kWed, "2026-12-16 09:00", true},  // earlier today, not tomorrow
                         {"10:30の打ち合わせ", kWed, "2026-12-16 10:30", true},
                         {"15時", kWed, "2026-12-16 15:00", true},
                         {"at 3pm", "2026-12-16 16:00", "2026-12-16 15:00", true},
                         {"the 9:30 meeting", kWed, "2026-12-16 09:30", true},
                         {"friday at 2pm", kWed, "2026-12-18 14:00", true},
                         {"25時", kWed, nullptr, false},
                         {"明日の25時", kWed, nullptr, false},
                         {"10:75", kWed, nullptr, false},
                         {"会議のリンク", kWed, nullptr, false},
                         {"the meeting link", kWed, nullptr, false},
                     });
}

TEST(MeetingTimePhrases, ZonesAcrossTheDateLineAndDaylightSaving) {
  // In the second row 01:30 happens twice on 1 November, when the clocks go back. The first is
  // meant: 05:30 UTC is 01:30 EDT, while 06:30 UTC would be 01:30 EST.
  checkTimes("America/New_York", {
                                     // 02:30 did not exist on 8 March: the next existing time is 03:00 EDT.
                                     {"昨日の2時半", "2026-03-09 12:00", "2026-03-08 07:00Z", true},
                                     {"yesterday at 1:30am", "2026-11-02 12:00", "2026-11-01 05:30Z", true},
                                 });
  // At 10:00 UTC on the 16th it is midnight at the start of the 17th on Kiritimati, fourteen hours
  // ahead. Yesterday is therefore the 16th there; counting from the UTC day would give the 15th.
  const auto now = at("UTC", "2026-12-16 10:00Z");
  const auto kiritimati = calendarIn("Pacific/Kiritimati");
  EXPECT_EQ(MeetingRequest::parseTime("昨日の会議", now, *kiritimati),
            (JapaneseDate::Parsed{at("Pacific/Kiritimati", "2026-12-16 09:00"), false}));
}

struct RequestCase {
  const char* text;
  std::optional<MeetingRequest> expected;
};

// The zone and time are fixed to Tokyo and kWed, so the dates in the rows depend on that day.
void checkRequests(std::initializer_list<RequestCase> cases) {
  const auto cal = calendarIn(kTokyo);
  for (const RequestCase& c : cases) {
    const auto parsed = MeetingRequest::parse(c.text, at(kTokyo, kWed), *cal);
    // Fatal on purpose, since both optionals are dereferenced below. A mismatch ends this table at
    // that row.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
    if (!parsed) continue;
    const MeetingRequest& p = *parsed;
    const MeetingRequest& e = *c.expected;
    EXPECT_EQ(p.source, e.source) << c.text;
    EXPECT_EQ(p.operation, e.operation) << c.text;
    EXPECT_EQ(p.account, e.account) << c.text;
    EXPECT_EQ(p.browserProfile, e.browserProfile) << c.text;
    EXPECT_EQ(p.service, e.service) << c.text;
    EXPECT_EQ(p.scheduled, e.scheduled) << c.text;
    EXPECT_EQ(p.selection, e.selection) << c.text << ": got " << describe(p.selection);
    // Catches fields that have no line of their own above, such as missing or titleQuery, if parse
    // sets one that the row does not expect.
    EXPECT_EQ(p, e) << c.text;
  }
}

MeetingRequest request(Source source, Operation operation = Operation::Show) {
  MeetingRequest r;
  r.source = source;
  r.operation = operation;
  return r;
}

// Takes the request by value and changes the copy, so a shared base such as create in
// CreateRequests stays the same for the rows after it.
MeetingRequest with(MeetingRequest r, const std::function<void(MeetingRequest&)>& change) {
  change(r);
  return r;
}

// A link request needs a verb, a link word, and words that say which meeting. This is stricter
// than MeetingMeaning::request, which accepts 会議を開いて without a link word and reads kanji numerals
// such as 十五時. A negation refuses the text even when the rest would be a complete request.
TEST(MeetingRequestParse, RefusalsAndNonRequests) {
  checkRequests({
      {"Meetを作らないで", std::nullopt},
      {"don't create a meet link", std::nullopt},
      {"Please do not open the next meeting link", std::nullopt},
      {"今日の予定", std::nullopt},  // no request verb
      {"次の会議のリンク", std::nullopt},
      {"会議のリンクをコピーして", std::nullopt},  // names no meeting
      {"次の会議を開いて", std::nullopt},          // no link word
      {"次のリンクを開いて", std::nullopt},        // no service and no meeting word
      {"Zoomで会議のリンクを作って", std::nullopt},  // only Meet links are made; no meeting named
      {"ashita no kaigi no rinku wo hiraite", std::nullopt},  // romanised requests are not read
      {"十時の会議のリンクを開いて", std::nullopt},           // nor kanji numerals: no meeting is named
      {"", std::nullopt},
  });
}

// Scheduled is set when a day or a time is said, unless the text asks for no event with 予定なし or
// without an event. The time itself is not kept for new links: no row expects a selection, not
// even the one with 明日10時.
TEST(MeetingRequestParse, CreateRequests) {
  const auto create = request(Source::Create);
  checkRequests({
      {"Meetのリンクを作って", with(create, [](auto& r) { r.service = Service::Meet; })},
      {"ビジネスで明日10時にMeetを作成して", with(create, [](auto& r) {
         // The account is the word in front of the first で. The service comes from Meet later in
         // the sentence, so the two do not get in each other's way.
         r.service = Service::Meet;
         r.account = "ビジネス";
         r.scheduled = true;
       })},
      {"KeltrapのミートをつけてＯＫ。", std::nullopt},  // the request verb must end the text
      {"Keltrapでミートをつけてください。", with(create, [](auto& r) {
         // ください and the closing 。 may follow the verb; other words after it, as in the row above,
         // may not.
         r.service = Service::Meet;
         r.account = "Keltrap";
       })},
      {"予定なしで15時にMeetを発行して", with(create, [](auto& r) { r.service = Service::Meet; })},
      {"create a meet link for tomorrow", with(create, [](auto& r) {
         r.service = Service::Meet;
         r.scheduled = true;
       })},
      {"Please make a Meet using the work calendar and open it", with(create, [](auto& r) {
         // A second verb after the creation sets what happens to the new link, so and open it
         // gives Open where the other rows keep Show.
         r.service = Service::Meet;
         r.account = "work";
         r.operation = Operation::Open;
       })},
      {"generate a meet without an event at 3", with(create, [](auto& r) { r.service = Service::Meet; })},
  });
}

// Show is the answer for 見せて, 教えて and 出して, and when copying and opening are both asked for, Open
// wins. Words such as 次の, 今の and さっき choose the source, while a day or time gives Specified with a
// selection.
TEST(MeetingRequestParse, LinksOfExistingMeetings) {
  checkRequests({
      {"次の会議のリンクをコピーして", request(Source::Next, Operation::Copy)},
      {"次の会議のリンクをコピーして開いて", request(Source::Next, Operation::Open)},
      {"次のZoomのリンクを開いて", with(request(Source::Next, Operation::Open),
                                       [](auto& r) { r.service = Service::Zoom; })},
      {"今の会議のURLを見せてください", request(Source::Current)},
      {"さっき作ったMeetのリンクをコピーして", with(request(Source::Recent, Operation::Copy),
                                                  [](auto& r) { r.service = Service::Meet; })},
      {"明日10時の会議のリンクを教えて", with(request(Source::Specified), [](auto& r) {
         r.selection = JapaneseDate::Parsed{at(kTokyo, "2026-12-17 10:00"), true};
       })},
      {"明日１０時の会議のリンクを開いて", with(request(Source::Specified, Operation::Open), [](auto& r) {
         r.selection = JapaneseDate::Parsed{at(kTokyo, "2026-12-17 10:00"), true};
       })},
      {"昨日の打ち合わせのリンクを出して", with(request(Source::Specified), [](auto& r) {
         r.selection = JapaneseDate::Parsed{at(kTokyo, "2026-12-15 09:00"), false};
       })},
      // A built-in account word at the start counts only for new links.
      {"Keltrapで次の会議のリンクを開いて", request(Source::Next, Operation::Open)},
      {"仕事のカレンダーで次の会議のリンクを開いて", with(request(Source::Next, Operation::Open),
                                                        [](auto& r) { r.account = "仕事"; })},
      {"次の会議のリンクを会社のChromeで開いて", with(request(Source::Next, Operation::Open),
                                                     [](auto& r) { r.browserProfile = "会社"; })},
      {"open the next meeting link in the work Chrome", with(request(Source::Next, Operation::Open),
                                                             [](auto& r) { r.browserProfile = "work"; })},
      // "meeting" names no service; "meet" alone does.
      {"please show the current meeting link.", request(Source::Current)},
      {"show the meet link of the next meeting",
       with(request(Source::Next), [](auto& r) { r.service = Service::Meet; })},
      {"copy the link from yesterday's meeting", with(request(Source::Specified, Operation::Copy), [](auto& r) {
         r.selection = JapaneseDate::Parsed{at(kTokyo, "2026-12-15 09:00"), false};
       })},
      {"get me that zoom link", with(request(Source::Recent), [](auto& r) { r.service = Service::Zoom; })},
  });
}

// The account is where the meeting is looked up and the profile is the browser that opens it, so
// one sentence can give both. Each takes just the word next to its marker: の and 's are left out,
// and a comma ends the word, as in 会社,仕事のカレンダー.
TEST(MeetingRequestAccountAndProfile, AccountsAndProfilesAsSaid) {
  struct Case {
    const char* text;
    // When set, the text in front of the first で may count as an account with no word such as
    // カレンダー beside it. The first two cases show the price: それを会社のChrome is then taken as an
    // account.
    bool allowLeadingAccount;
    std::optional<std::string> account;
    std::optional<std::string> profile;
  };
  const Case cases[] = {
      {"それを会社のChromeで開いて", false, std::nullopt, "会社"},
      {"それを会社のChromeで開いて", true, "それを会社のChrome", "会社"},
      {"ビジネスのアカウントで、明日の会議のリンクを個人のブラウザで開いて", false, "ビジネス", "個人"},
      {"会社,仕事のカレンダーで開いて", false, "仕事", std::nullopt},
      {"open it in the work browser using the personal account", false, "personal", "work"},
      {"open it in Sam's Chrome", false, std::nullopt, "Sam"},
      {"そのまま開いて", true, std::nullopt, std::nullopt},
      {"", true, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The result is unpacked by position, account first and profile second.
    const auto [account, profile] = MeetingRequest::parseAccountAndProfile(c.text, c.allowLeadingAccount);
    EXPECT_EQ(account, c.account) << c.text << " " << c.allowLeadingAccount;
    EXPECT_EQ(profile, c.profile) << c.text << " " << c.allowLeadingAccount;
  }
}

// A closing phrase that adds a video link is cut off together with the comma or connecting words
// before it, and a text that is nothing else becomes empty. An account phrase is kept but reworded
// from アカウント to カレンダー. Spaces and commas left at the ends are trimmed.
TEST(MeetingRequestServicePhrases, TrailingServicePhraseAndAccountPhrases) {
  const std::pair<const char*, const char*> cases[] = {
      {"明日10時に会議を入れて、Google Meetも付けて", "明日10時に会議を入れて"},
      {"仕事のアカウントで明日会議を入れて", "仕事のカレンダーで明日会議を入れて"},
      {"schedule a sync tomorrow with a meet link", "schedule a sync tomorrow"},
      {"lunch at noon and include a Google Meet", "lunch at noon"},
      {"、ミートを付けて", ""},
      {" 定例を入れて、", "定例を入れて"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(MeetingRequest::strippingServicePhrases(input), expected) << input;
  }
}

TEST(MeetingRequestRawValues, NamesRoundTripAndOthersGiveNothing) {
  // The values are listed by hand, so a new enumerator is tested only once it is added here.
  for (const auto s : {Source::Create, Source::Next, Source::Current, Source::Recent, Source::Specified,
                       Source::Search, Source::Unspecified}) {
    EXPECT_EQ(MeetingRequest::sourceFromRawValue(MeetingRequest::rawValue(s)), s);
  }
  for (const auto o : {Operation::Show, Operation::Copy, Operation::Open}) {
    EXPECT_EQ(MeetingRequest::operationFromRawValue(MeetingRequest::rawValue(o)), o);
  }
  EXPECT_EQ(MeetingRequest::rawValue(Source::Unspecified), "unspecified");
  // Names are matched exactly: a capital letter or an empty string gives nothing, not a default
  // value.
  EXPECT_EQ(MeetingRequest::sourceFromRawValue("Next"), std::nullopt);
  EXPECT_EQ(MeetingRequest::operationFromRawValue(""), std::nullopt);
}

}  // namespace
}  // namespace koravo
