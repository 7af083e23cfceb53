// Odd and hostile texts through every entry point of the date and meeting rules: nothing crashes or
// reads out of bounds (the sanitizer build checks that), and a phrase the rules cannot read names no date.
#include "KoravoCore/agent/english_calendar_rules.h"
#include "KoravoCore/agent/english_date.h"
#include "KoravoCore/agent/meeting_meaning.h"
#include "KoravoCore/agent/meeting_request.h"
#include "KoravoCore/agent/pull_request_merge_rules.h"
#include "KoravoCore/text/utf8.h"

#include "tests/KoravoCore/agent/zoned_time.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using agent_test::at;
using agent_test::calendarIn;

// Texts chosen to break parsers: bad bytes, numbers too large for an integer, impossible dates,
// long runs of digits or spaces, and commands without an object. The explicit lengths of 21 and 13
// matter: without a length, the string constructor would stop at the embedded NUL and that case
// would test nothing.
const std::vector<std::string>& oddTexts() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid for callers.
  static const std::vector<std::string> texts = {
      "",
      " ",
      "\n\n",
      std::string("\xff\xfe\x80 tomorrow at 3pm \xc3", 21),  // invalid UTF-8 around a phrase
      std::string("明日\0の会議", 13),                        // an embedded NUL
      "in 99999999999999999999999999 days",
      "in 0 minutes",
      "at 99:99",
      "0th of march",
      "march 0",
      "jan 00 at 0am",
      "from 99 to 99pm",
      "99999999999999999999時",
      "9999年99月99日",
      "0000年2月29日",
      "先週の曜",
      "一一一一一一一一一一一一一一一一一一一一一一一一一一一一一一一一一一一一一一一一時",
      "十十十十十十十十十十分",
      "🙂🙂🙂 next friday 🙂 at 2pm 🙂",
      "マージして",
      "をマージして",
      "#99999999999999999999をマージして",
      std::string(20000, 'a') + " tomorrow at 3pm",
      "tomorrow " + std::string(5000, ' ') + "at 3pm",
  };
  return texts;
}

// Runs each text through the parsers and text helpers in turn. Most results are not compared with
// a fixed answer; the test asks only that the calls return, that their texts are valid UTF-8 and
// that an end follows its start.
TEST(DateRulesOddInput, EveryEntryPointCopes) {
  const auto cal = calendarIn("Europe/London");
  const AgentInstant now = at("Europe/London", "2026-03-29 00:30");  // half an hour before the clocks go forward
  // The action and the scheduled flag stay fixed, while evidence, time and title are overwritten
  // with the current text on each pass.
  MeetingMeaning meaning;
  meaning.action = "create";
  meaning.scheduled = true;
  for (const std::string& t : oddTexts()) {
    meaning.evidence = t;
    meaning.time = t;
    meaning.title = t;
    // Every text handed back is valid UTF-8, whatever bytes came in.
    const auto valid = [&t](const std::optional<std::string>& s) {
      // No result is read as an empty string, which is valid UTF-8, so a parser may decline a text
      // without failing here.
      EXPECT_TRUE(text::isValidUtf8(s.value_or(""))) << t;
    };
    const auto english = EnglishDate::parse(t, now, *cal);
    if (english) {
      // An end is optional, but one that is present must be strictly later than the start; an
      // equal end would be an empty span.
      EXPECT_TRUE(!english->end || *english->end > english->date) << t;
      valid(english->remainder);
    }
    valid(EnglishDate::tidyRemainder(t));
    if (const auto r = MeetingRequest::parse(t, now, *cal)) {
      valid(r->account);
      valid(r->browserProfile);
    }
    (void)MeetingRequest::parseTime(t, now, *cal);
    const auto [account, profile] = MeetingRequest::parseAccountAndProfile(t, true);
    valid(account);
    valid(profile);
    valid(MeetingRequest::strippingServicePhrases(t));
    if (const auto r = MeetingMeaning::request(meaning, t, now, *cal)) {
      valid(r->titleQuery);
    }
    valid(MeetingMeaning::normalizedNumbers(t));
    // This call and the next cover both values of the flag, with and without the last text.
    valid(MeetingSearch::titleQuery(t, t, false, t));
    valid(MeetingSearch::titleQuery(t, t, true, std::nullopt));
    valid(MeetingSearch::participantQuery(t, t));
    (void)MeetingSearch::matches(t, {t}, t, t, {t});
    (void)EnglishAgentRules::viewCalendar(t, now, *cal);
    // The "add " in front gives the odd text an opening verb that the event rules accept, so it
    // can reach the parsing of title, people and time.
    if (const auto r = EnglishAgentRules::createEvent("add " + t, now, *cal)) {
      // A request may also hold a refusal in place of an event; the pointer is then null and there
      // is no title to check.
      if (const auto* e = r->as<EnglishAgentRequest::CreateEvent>()) {
        valid(e->title);
        for (const auto& person : e->people) valid(person);
      }
    }
    if (const auto r = PullRequestMergeRule::parse(t)) {
      valid(r->scope);
    }
  }
}

// One impossible part spoils the whole phrase: "9999 minutes from now at 25:00" yields nothing,
// although its first half could be read. Values are refused, not clamped or carried over, so hour
// 24 does not become midnight of the next day.
TEST(DateRulesOddInput, NumbersNoCalendarHasNameNoDate) {
  const auto cal = calendarIn("Europe/London");
  const AgentInstant now = at("Europe/London", "2026-12-16 10:00");
  for (const char* t : {"in 99999999999999999999999999 days", "at 99:99", "0th of march", "march 0", "from 99 to 99pm",
                        "9999 minutes from now at 25:00"}) {
    EXPECT_EQ(EnglishDate::parse(t, now, *cal), std::nullopt) << t;
  }
  for (const char* t : {"99999999999999999999時", "9999年99月99日", "0000年2月30日", "先週の曜", "24時の会議"}) {
    EXPECT_EQ(MeetingRequest::parseTime(t, now, *cal), std::nullopt) << t;
  }
}

// No spoken request comes near 1,000 bytes; a pasted page is not read, so that patterns whose time grows
// faster than the text never see it.
TEST(DateRulesOddInput, TextsPastTheLongestSpokenRequestAreNotRead) {
  const auto cal = calendarIn("Europe/London");
  const AgentInstant now = at("Europe/London", "2026-12-16 10:00");
  const std::string phrase = "tomorrow at 3pm ";
  // The phrase has 16 bytes and 984 letters follow, which makes exactly 1,000, the longest text
  // that is read. The limit counts bytes, so Japanese text reaches it with fewer characters.
  const std::string fits = phrase + std::string(1000 - phrase.size(), 'x');
  const std::string tooLong = fits + "x";
  EXPECT_TRUE(EnglishDate::parse(fits, now, *cal).has_value());
  EXPECT_FALSE(EnglishDate::parse(tooLong, now, *cal).has_value());
  EXPECT_TRUE(MeetingRequest::parseTime(fits, now, *cal).has_value());
  EXPECT_FALSE(MeetingRequest::parseTime(tooLong, now, *cal).has_value());
  // Four bytes are cut from the front to make room for "add ", so the length is again 1,000. The
  // cut removes only "tomo", and "at 3pm" is left to supply the time.
  EXPECT_TRUE(EnglishAgentRules::createEvent("add " + fits.substr(4), now, *cal).has_value());
  // Here three bytes go and four come, so 1,001 becomes 1,002 and the text is past the limit.
  EXPECT_FALSE(EnglishAgentRules::createEvent("add " + tooLong.substr(3), now, *cal).has_value());

  // The Japanese command is six characters of three bytes each, so 1000 - 2 - 18 = 980 spaces fill
  // the gap. Taking the size from the string keeps the sum right if the command changes.
  const std::string merge = "#7" + std::string(1000 - 2 - std::string("をマージして").size(), ' ') + "をマージして";
  EXPECT_EQ(PullRequestMergeRule::parse(merge), (PullRequestMergeRequest{AgentSelector::number(7), std::nullopt}));
  // One more byte in front makes 1,001, and the merge rule no longer reads the text.
  EXPECT_EQ(PullRequestMergeRule::parse("x" + merge), std::nullopt);
}

}  // namespace
}  // namespace koravo
