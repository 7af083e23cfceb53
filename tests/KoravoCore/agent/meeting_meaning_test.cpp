/*
 * Checks how a model's reading of an utterance becomes a MeetingRequest, becomes one that names
 * its missing part, or is refused. Tables pair an utterance and a reading with the expected
 * request, and checkRequests runs them at a fixed time in a named zone so that relative words such
 * as 明日 have one answer. The later tests take single steps apart, from numerals, negation and
 * evidence to the title and participant searches. One idea runs through the tables: a reading is
 * held against the words actually said, and what they do not bear out is dropped, replaced or
 * refused.
 */
#include "KoravoCore/agent/meeting_meaning.h"

#include "tests/KoravoCore/agent/zoned_time.h"

#include <gtest/gtest.h>

#include <functional>

namespace koravo {
namespace {

using agent_test::at;
using agent_test::calendarIn;
using agent_test::kTokyo;
using agent_test::kWed;
using Source = MeetingRequest::Source;
using Operation = MeetingRequest::Operation;
using Service = MeetingLink::Service;
using std::chrono::hours;

// The change callback runs last, so it can add to or override the three strings. Its default is an
// empty std::function, which tests false and must not be called, hence the check before the call.
MeetingMeaning meaning(const char* action, const char* target, const char* evidence,
                       const std::function<void(MeetingMeaning&)>& change = {}) {
  MeetingMeaning m;
  m.action = action;
  m.target = target;
  m.evidence = evidence;
  if (change) change(m);
  return m;
}

// Fields the callback leaves alone keep the defaults of MeetingRequest. Since checkRequests also
// compares whole requests, an expectation built here says that those other fields must stay unset.
MeetingRequest request(Source source, Operation operation, const std::function<void(MeetingRequest&)>& change = {}) {
  MeetingRequest r;
  r.source = source;
  r.operation = operation;
  if (change) change(r);
  return r;
}

// An empty expected value means the reading must be refused outright. That differs from a request
// whose missing field is set, which is accepted but still needs something from the user.
struct Case {
  const char* utterance;
  MeetingMeaning meaning;
  std::optional<MeetingRequest> expected;
};

// The same zone serves the calendar and the reading of now, so a row's day words are resolved on
// the clock the test names. The utterance is attached to each check because all rows share the
// same lines of code.
void checkRequests(const char* zone, const char* now, const std::vector<Case>& cases) {
  const auto cal = calendarIn(zone);
  for (const Case& c : cases) {
    const auto got = MeetingMeaning::request(c.meaning, c.utterance, at(zone, now), *cal);
    // ASSERT leaves the function on a mismatch, so the rows after it do not run. It has to be
    // fatal: past the next line both optionals are dereferenced, and an empty one would be
    // undefined behaviour.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.utterance;
    if (!got) continue;
    const MeetingRequest& g = *got;
    const MeetingRequest& e = *c.expected;
    EXPECT_EQ(g.source, e.source) << c.utterance;
    EXPECT_EQ(g.operation, e.operation) << c.utterance;
    EXPECT_EQ(g.service, e.service) << c.utterance;
    EXPECT_EQ(g.scheduled, e.scheduled) << c.utterance;
    // For selection, window and creation only the presence is compared here, which tells a field
    // that was not read from one read with a wrong value. The values themselves are left to the
    // whole comparison at the end.
    EXPECT_EQ(g.selection.has_value(), e.selection.has_value()) << c.utterance;
    EXPECT_EQ(g.window.has_value(), e.window.has_value()) << c.utterance;
    EXPECT_EQ(g.titleQuery, e.titleQuery) << c.utterance;
    EXPECT_EQ(g.participantQuery, e.participantQuery) << c.utterance;
    EXPECT_EQ(g.missing, e.missing) << c.utterance;
    EXPECT_EQ(g.creation.has_value(), e.creation.has_value()) << c.utterance;
    EXPECT_EQ(g, e) << c.utterance;
  }
}

// Each row spoils a reading in its own way: an action of none, evidence that is not one unbroken
// piece of the utterance (会議を開いて is split by のリンク), a negation, reported speech, a message to pass
// on, and a time or an account that was not said. A title of blanks refuses the reading instead of
// counting as no title. The last row refuses to create a Zoom meeting.
TEST(MeetingMeaningRequest, ReadingsTheUtteranceDoesNotBearOut) {
  checkRequests(kTokyo, kWed,
                {
                    {"次の会議のリンクを開いて", meaning("none", "next", "次の会議のリンクを開いて"), std::nullopt},
                    {"次の会議のリンクを開いて", meaning("open", "next", "会議を開いて"), std::nullopt},
                    {"会議を作らないで", meaning("create", "create", "会議を作らないで"), std::nullopt},
                    {"I was told to open the meeting", meaning("open", "next", "I was told to open the meeting"),
                     std::nullopt},
                    {"田中さんに会議を開いてと伝えて", meaning("open", "next", "会議を開いてと伝えて"), std::nullopt},
                    {"明日の会議のリンクを開いて",
                     meaning("open", "specified", "明日の会議のリンクを開いて", [](auto& m) { m.time = "明後日"; }),
                     std::nullopt},
                    {"次の会議のリンクを開いて",
                     meaning("open", "next", "次の会議のリンクを開いて", [](auto& m) { m.account = "ビジネス"; }),
                     std::nullopt},
                    {"次の会議のリンクを開いて",
                     meaning("open", "next", "次の会議のリンクを開いて", [](auto& m) { m.title = "  "; }),
                     std::nullopt},
                    {"Zoomで会議を作って", meaning("create", "create", "Zoomで会議を作って"), std::nullopt},
                });
}

// The target given by the model yields to the utterance. A readable time turns next into
// Specified, and a person or title turns recent or unspecified into Search. With an unreadable
// time such as 来週 the source stays as given and missing becomes time. An operation without its own
// word falls back to Show, as with copy and 出して.
TEST(MeetingMeaningRequest, ExistingMeetings) {
  // The rows run on Wednesday 16 December 2026, so 明日 is the 17th. 午後 covers 12:00 to 18:00, which
  // gives a window of six hours from noon. The model's time holds just 明日, so the part of the day
  // has to come from the utterance.
  const AgentInstant tomorrowNoon = at(kTokyo, "2026-12-17 12:00");
  checkRequests(
      kTokyo, kWed,
      {
          {"Zoomで会議を作って", meaning("open", "next", "Zoomで会議を作って"),
           request(Source::Next, Operation::Show, [](auto& r) { r.service = Service::Zoom; })},
          {"明日の午後の会議を開いて",
           meaning("open", "next", "明日の午後の会議を開いて", [](auto& m) { m.time = "明日"; }),
           request(Source::Specified, Operation::Open,
                   [&](auto& r) { r.window = MeetingRequest::Window{tomorrowNoon, hours(6)}; })},
          // The operation must have its own word in the utterance.
          {"15時の会議を見せて", meaning("open", "next", "15時の会議を見せて"),
           request(Source::Specified, Operation::Show,
                   [](auto& r) { r.selection = JapaneseDate::Parsed{at(kTokyo, "2026-12-16 15:00"), true}; })},
          {"次の会議のリンクを出して", meaning("copy", "next", "次の会議のリンクを出して"),
           request(Source::Next, Operation::Show)},
          {"次の会議のリンクをクリップボードに", meaning("copy", "next", "次の会議のリンクをクリップボードに"),
           request(Source::Next, Operation::Copy)},
          {"明日の朝9時の会議を開いて", meaning("open", "next", "明日の朝9時の会議を開いて"),
           request(Source::Specified, Operation::Open,
                   [](auto& r) { r.selection = JapaneseDate::Parsed{at(kTokyo, "2026-12-17 09:00"), true}; })},
          {"今夜の会議を開いて", meaning("open", "unspecified", "今夜の会議を開いて"),
           request(Source::Specified, Operation::Open, [](auto& r) {
             // 今夜 carries its own day as well as its part of the day: 18:00 today plus six hours,
             // ending at midnight.
             r.window = MeetingRequest::Window{at(kTokyo, "2026-12-16 18:00"), hours(6)};
           })},
          {"open the meeting this afternoon", meaning("open", "next", "open the meeting this afternoon"),
           request(Source::Specified, Operation::Open, [](auto& r) {
             // The English phrase must give the same kind of window as the Japanese one, here
             // 12:00 to 18:00 on the 16th.
             r.window = MeetingRequest::Window{at(kTokyo, "2026-12-16 12:00"), hours(6)};
           })},
          {"田中さんとの会議のリンクをコピーして",
           meaning("copy", "recent", "会議のリンクをコピーして", [](auto& m) { m.person = "田中"; }),
           request(Source::Search, Operation::Copy, [](auto& r) { r.participantQuery = "田中"; })},
          {"定例のリンクを開いて", meaning("open", "unspecified", "定例のリンクを開いて", [](auto& m) { m.title = "定例"; }),
           request(Source::Search, Operation::Open, [](auto& r) { r.titleQuery = "定例"; })},
          {"リンクを開いて", meaning("open", "unspecified", "リンクを開いて"),
           request(Source::Unspecified, Operation::Open, [](auto& r) { r.missing = "target"; })},
          {"リンクを開いて", meaning("open", "search", "リンクを開いて"),
           request(Source::Search, Operation::Open, [](auto& r) { r.missing = "target"; })},
          {"次の会議のリンク", meaning("unclear", "next", "次の会議のリンク"),
           request(Source::Next, Operation::Show, [](auto& r) { r.missing = "operation"; })},
          // A date said in words the rules cannot read is asked for, not guessed.
          {"来週の会議を開いて", meaning("open", "next", "来週の会議を開いて"),
           request(Source::Next, Operation::Open, [](auto& r) { r.missing = "time"; })},
          {"2月30日の会議を開いて", meaning("open", "specified", "2月30日の会議を開いて"),
           request(Source::Specified, Operation::Open, [](auto& r) { r.missing = "time"; })},
          // Without time words in the utterance the model's own time phrases are read.
          {"あさっての会議を開いて",
           meaning("open", "next", "会議を開いて", [](auto& m) { m.time = "あさって"; }),
           request(Source::Specified, Operation::Open,
                   [](auto& r) { r.selection = JapaneseDate::Parsed{at(kTokyo, "2026-12-18 09:00"), false}; })},
      });
}

// A creation is filled in once both a title and a clock time are known; otherwise missing names
// what to ask for. In the rows with a clock time but no title that is title, and with a title but
// no clock time it is time. A new meeting without an event needs neither.
TEST(MeetingMeaningRequest, NewMeetings) {
  // 十五時 is read as 15時, and with no day said it means today, the 16th.
  const AgentInstant at15 = at(kTokyo, "2026-12-16 15:00");
  checkRequests(
      kTokyo, kWed,
      {
          {"十五時に作って", meaning("create", "", "十五時に作って", [](auto& m) { m.scheduled = true; }),
           request(Source::Create, Operation::Show, [&](auto& r) {
             // The selection is kept although the title is missing, so the time already said is
             // not lost when the title is asked for.
             r.scheduled = true;
             r.selection = JapaneseDate::Parsed{at15, true};
             r.missing = "title";
           })},
          {"十五時に定例を作って",
           meaning("create", "", "十五時に定例を作って", [](auto& m) {
             // Here scheduled is not set by the model, yet the request has it because a time was
             // said. The wish to copy afterwards has no word in the utterance, so the operation
             // stays Show; the next row says コピーして and gets Copy.
             m.title = "定例";
             m.invite = true;
             m.afterwards = "copy";
           }),
           request(Source::Create, Operation::Show, [&](auto& r) {
             r.scheduled = true;  // a time was said
             r.selection = JapaneseDate::Parsed{at15, true};
             r.titleQuery = "定例";
             // With no end said the event lasts one hour, 15:00 to 16:00. The final flag is true
             // in this row, where the model sets invite, and false in the next, where it does not.
             r.creation = MeetingRequest::Creation{"定例", at15, at15 + hours(1), {}, true};
           })},
          {"田中さんと十五時に定例を作ってコピーして",
           meaning("create", "", "十五時に定例を作って", [](auto& m) {
             // The evidence covers only part of the utterance, leaving out 田中さんと and コピーして. Both
             // still count, because the person and the operation are looked up in the full
             // utterance.
             m.title = "定例";
             m.person = "田中";
             m.afterwards = "copy";
           }),
           request(Source::Create, Operation::Copy, [&](auto& r) {
             r.scheduled = true;
             r.selection = JapaneseDate::Parsed{at15, true};
             r.titleQuery = "定例";
             r.participantQuery = "田中";
             // The person appears twice, as participantQuery and in the list of the creation, and
             // the two must agree.
             r.creation = MeetingRequest::Creation{"定例", at15, at15 + hours(1), {"田中"}, false};
           })},
          {"明日予定なしでMeetを作って", meaning("create", "", "明日予定なしでMeetを作って"),
           request(Source::Create, Operation::Show, [](auto& r) {
             r.service = Service::Meet;
             // A day without a clock time is held as 09:00 with the flag false. Scheduled stays
             // unset since 予定なし asks for no event, and so neither a title nor a time is reported
             // missing.
             r.selection = JapaneseDate::Parsed{at(kTokyo, "2026-12-17 09:00"), false};
           })},
          {"明日予定なしでMeetを作って",
           meaning("create", "", "明日予定なしでMeetを作って", [](auto& m) {
             // The same words as above, but the model says scheduled and that stands. The title
             // Meet is in the utterance too, so it serves both as the service and as the title.
             m.scheduled = true;
             m.title = "Meet";
           }),
           request(Source::Create, Operation::Show, [](auto& r) {
             r.service = Service::Meet;
             r.scheduled = true;
             r.selection = JapaneseDate::Parsed{at(kTokyo, "2026-12-17 09:00"), false};
             r.titleQuery = "Meet";
             r.missing = "time";  // a day without a clock time makes no event
           })},
      });
}

TEST(MeetingMeaningRequest, WindowsFollowTheZonesClock) {
  // 8 March 2026 in New York has 23 hours: its morning runs from 00:00 EST to 12:00 EDT, eleven hours.
  checkRequests("America/New_York", "2026-03-07 20:00",
                {
                    {"明日の午前の会議を開いて", meaning("open", "next", "明日の午前の会議を開いて"),
                     request(Source::Specified, Operation::Open, [](auto& r) {
                       // Midnight EST is 05:00 UTC and noon EDT is 16:00 UTC, hence eleven hours.
                       // Both ends have to be found on the zone's clock; adding twelve hours to
                       // midnight would end at 13:00 EDT.
                       r.window = MeetingRequest::Window{at("UTC", "2026-03-08 05:00Z"), hours(11)};
                     })},
                });
  // On Kiritimati it is already the 17th: tonight is that evening.
  checkRequests("Pacific/Kiritimati", "2026-12-17 20:00",
                {
                    {"open tonight's meeting", meaning("open", "next", "open tonight's meeting"),
                     request(Source::Specified, Operation::Open, [](auto& r) {
                       // Now is 20:00, two hours into the evening, and the window still starts at
                       // 18:00. It is not cut down to the time that remains.
                       r.window = MeetingRequest::Window{at("Pacific/Kiritimati", "2026-12-17 18:00"), hours(6)};
                     })},
                });
}

// Full-width digits and the colon become ASCII wherever they stand, while kanji numerals are
// rewritten just before a unit of time such as 時, 分, 月 or 日. That is why 三人 and the year in 二〇二六年
// stay. With 十 the value is built up, 二十三 as 2 × 10 + 3; without it the digits are read by place,
// 一二 as 12, and a leading zero is dropped, 〇五 as 5.
TEST(MeetingMeaningHelpers, NormalizedNumbers) {
  const std::pair<const char*, const char*> cases[] = {
      {"３時半", "3時半"},
      {"三時半", "3時半"},
      {"十時", "10時"},
      {"十五時", "15時"},
      {"二十三時", "23時"},
      {"三十分", "30分"},
      {"二十時三十分", "20時30分"},
      {"二〇二六年十二月", "二〇二六年12月"},
      {"一二月〇五日", "12月5日"},
      {"１５：００", "15:00"},
      {"十十時", "十十時"},            // nothing readable
      {"三十一十日", "31日"},  // with two 十 only its digits are read
      {"百時", "百時"},
      {"一一一一一一一一一一一一一一一一一一一一時", "一一一一一一一一一一一一一一一一一一一一時"},  // too long
      {"三人で", "三人で"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(MeetingMeaning::normalizedNumbers(input), expected) << input;
  }
}

TEST(MeetingMeaningHelpers, AffirmativeServiceDayPartAndOperation) {
  // Besides plain negation, reported speech (と言われた) and intentions (つもり, planning to) are not
  // requests. The last row keeps the check from being too eager: a not that belongs to another
  // clause leaves the request standing.
  const std::pair<const char*, bool> affirmative[] = {
      {"会議を作って", true},       {"会議を作らないで", false},   {"DO NOT open it", false},
      {"会議を開いてと言われた", false}, {"明日会議をするつもりです", false}, {"I'm planning to join", false},
      {"open it, I'm not sure", true},
  };
  for (const auto& [text, expected] : affirmative) {
    EXPECT_EQ(MeetingMeaning::isAffirmative(text), expected) << text;
  }

  // A Latin name must stand as a word of its own, so meeting is not Meet and zoomed is not Zoom,
  // but Japanese letters right after it do no harm, as in Meetで. When both services are named the
  // answer is Zoom.
  const std::pair<const char*, std::optional<Service>> services[] = {
      {"Meetで会議", Service::Meet}, {"zoom or meet", Service::Zoom}, {"ズームで", Service::Zoom},
      {"the meeting", std::nullopt}, {"zoomed in", std::nullopt},     {"ミートのリンク", Service::Meet},
  };
  for (const auto& [text, expected] : services) {
    EXPECT_EQ(MeetingMeaning::serviceIn(text), expected) << text;
  }

  // Each pair holds the first hour and the hour where the part ends, with 24 for midnight. 朝食会 and
  // mornings show that a longer word holding 朝 or morning does not count.
  const std::pair<const char*, std::optional<std::pair<int, int>>> parts[] = {
      {"朝の会議", std::pair{0, 12}},     {"朝食会", std::nullopt},         {"this Morning", std::pair{0, 12}},
      {"午後", std::pair{12, 18}},        {"afternoon tea", std::pair{12, 18}}, {"夜に", std::pair{18, 24}},
      {"tonight", std::pair{18, 24}},     {"mornings", std::nullopt},        {"今夜", std::pair{18, 24}},
  };
  for (const auto& [text, expected] : parts) {
    EXPECT_EQ(MeetingMeaning::dayPart(text), expected) << text;
  }

  // The word is the operation the model claims, and the utterance is what it is checked against.
  struct Op {
    const char* word;
    const char* utterance;
    const char* expected;
  };
  // Naming Chrome is enough to bear out open even when the verb is 見せて; without it the same verb
  // lowers open to show. Copy and create without a word of their own become unclear. Show, and a
  // word that is no known operation, come back unchanged.
  const Op ops[] = {
      {"open", "Chromeで見せて", "open"},   {"open", "リンクを見せて", "show"},
      {"open", "Join the call", "open"},     {"copy", "Copy it", "copy"},
      {"copy", "リンクを見せて", "unclear"}, {"create", "会議を用意して", "create"},
      {"create", "会議のリンク", "unclear"}, {"show", "anything", "show"},
      {"dance", "anything", "dance"},
  };
  for (const Op& o : ops) {
    EXPECT_EQ(MeetingMeaning::verifiedOperation(o.word, o.utterance), o.expected) << o.word << " " << o.utterance;
  }
}

// On a match the phrase comes back trimmed but in its own spelling, not that of the text: ROADMAP
// stays in capitals. Kana need care because Unicode can split が into か and a combining mark, so
// dropping all marks as if they were accents would make the two equal.
TEST(MeetingMeaningHelpers, EvidenceIgnoresCaseAndAccents) {
  EXPECT_EQ(MeetingMeaning::evidenceOf(" 田中 ", "田中さんの会議"), "田中");
  EXPECT_EQ(MeetingMeaning::evidenceOf("jose", "meeting with José"), "jose");
  EXPECT_EQ(MeetingMeaning::evidenceOf("ROADMAP", "the roadmap review"), "ROADMAP");
  EXPECT_EQ(MeetingMeaning::evidenceOf("か", "が"), std::nullopt);  // a voiced kana is another sound
  EXPECT_EQ(MeetingMeaning::evidenceOf("", "anything"), std::nullopt);
  EXPECT_EQ(MeetingMeaning::evidenceOf("佐藤", "田中さんの会議"), std::nullopt);
}

TEST(MeetingSearchQueries, TitleAndParticipant) {
  // With exact set the title is kept whole. An empty expected value means that no words are left
  // that could tell one meeting from another.
  struct Case {
    const char* title;
    const char* utterance;
    bool exact;
    std::optional<std::string> person;
    std::optional<std::string> expected;
  };
  // In the first row the person's phrase 田中さんとの and the day 明日の are taken away, leaving 定例. A
  // title made up of just days, services and words such as 会議 and リンク leaves nothing. A title that
  // is not in the utterance is dropped, even when it would be a good search word.
  const Case cases[] = {
      {"田中さんとの明日の定例", "田中さんとの明日の定例を開いて", false, "田中", "定例"},
      {"明日の会議のリンク", "明日の会議のリンクを開いて", false, std::nullopt, std::nullopt},
      {"明日の会議のリンク", "明日の会議のリンクを開いて", true, std::nullopt, "明日の会議のリンク"},
      {"次の週次レビュー", "次の週次レビューを開いて", false, std::nullopt, "週次レビュー"},
      {"meetのリンク", "meetのリンクを開いて", false, std::nullopt, std::nullopt},
      {"十五時の定例", "十五時の定例", false, std::nullopt, "定例"},
      {"定例", "会議を開いて", false, std::nullopt, std::nullopt},
      {"a.b(c)と定例", "a.b(c)と定例", false, "a.b(c)", "定例"},  // the person is a literal, not a pattern
      {"", "会議", false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeetingSearch::titleQuery(c.title, c.utterance, c.exact, c.person), c.expected) << c.title;
  }

  // A participant must be in the utterance and must be somebody's name: the general word 参加者 and a
  // service name are turned down although both were said.
  EXPECT_EQ(MeetingSearch::participantQuery("田中", "田中さんとの会議"), "田中");
  EXPECT_EQ(MeetingSearch::participantQuery("佐藤", "田中さんとの会議"), std::nullopt);
  EXPECT_EQ(MeetingSearch::participantQuery("参加者", "参加者全員の会議"), std::nullopt);
  EXPECT_EQ(MeetingSearch::participantQuery("zoom", "the zoom call"), std::nullopt);
  EXPECT_EQ(MeetingSearch::participantQuery("", "anything"), std::nullopt);
}

// Title and participant must both match when both are given, so 週次 fails although 田中 attends. The
// honorific さん is taken off first, and the rest may be part of an attendee's entry: 田中 is found in
// 田中 一郎（営業）.
TEST(MeetingSearchMatches, TitleWordsAndAttendees) {
  // The names are other spellings of the participant. They let 田中さん match an attendee written
  // ichiro tanaka (Sales) through Ichiro Tanaka, with case ignored.
  struct Case {
    const char* title;
    std::vector<std::string> attendees;
    std::optional<std::string> titleQuery;
    std::optional<std::string> participant;
    std::vector<std::string> names;
    bool expected;
  };
  const Case cases[] = {
      {"営業定例", {"田中 一郎（営業）"}, std::nullopt, "田中さん", {}, true},
      {"営業定例", {"田中 一郎（営業）"}, "定例", "田中さん", {}, true},
      {"営業定例", {"田中 一郎（営業）"}, "週次", "田中さん", {}, false},
      {"営業定例", {}, "定例", std::nullopt, {}, true},
      {"Sync", {"ichiro tanaka (Sales)"}, std::nullopt, "田中さん", {"Ichiro Tanaka", "田中一郎"}, true},
      {"Sync", {"佐藤 花子"}, std::nullopt, "田中さん", {}, false},
      {"Sync", {"佐藤 花子"}, std::nullopt, "さん", {}, false},  // nothing left of the name to look for
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeetingSearch::matches(c.title, c.attendees, c.titleQuery, c.participant, c.names), c.expected)
        << c.title << " " << c.participant.value_or("-");
  }
}

}  // namespace
}  // namespace koravo
