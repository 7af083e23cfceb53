#include "KoravoCore/agent/english_request_dispatch.h"

#include "KoravoCore/agent/english_agent_rules.h"
#include "KoravoCore/agent/english_calendar_rules.h"
#include "KoravoCore/agent/agent_target.h"
#include "KoravoCore/text/utf8.h"
#include "english_agent_request_printer.h"
#include "zoned_time.h"

#include <gtest/gtest.h>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace koravo {
namespace {

using R = EnglishAgentRequest;
using Context = MailReplyContext;
using Source = MailReplyRequest::Source;

// 2026-12-16 10:00 JST, a Wednesday.
const AgentInstant kNow{std::chrono::milliseconds(1'797'382'800'000LL)};

class EnglishRequestDispatch : public ::testing::Test {
 protected:
  std::optional<R> parse(std::string_view text, Context context = Context::None) {
    return EnglishAgentRules::parse(text, kNow, tokyo_, context);
  }

  UErrorCode status_ = U_ZERO_ERROR;
  icu::GregorianCalendar tokyo_{icu::TimeZone::createTimeZone("Asia/Tokyo"), status_};
  const R unsupported_{R::Unsupported{std::string(EnglishAgentRules::unsupportedMessage)}};
};

TEST_F(EnglishRequestDispatch, OrderAndRefusals) {
  const std::pair<const char*, std::optional<R>> cases[] = {
      {"Please, can you open Slack in Chrome?", R{R::OpenApp{"Slack", "Chrome"}}},
      {"open the first one in a new tab", R{R::OpenShown{AgentSelector::index(0), std::nullopt}}},
      {"open a new document", std::nullopt},
      {"Merge PR #12, please", R{R::MergePullRequest{AgentSelector::number(12), std::nullopt}}},
      // The mail rules come before the pull-request listing, which would also read this.
      {"check my email about the PR", R{R::ReadMail{std::nullopt, std::nullopt, false, "the PR"}}},
      {"can you show my PRs", R{R::PullRequests{std::nullopt, true, false, false}}},
      {"did the build pass?", R{R::Runs{std::nullopt}}},
      // A reply keeps its final ‘now’; the other rules lose it.
      {"reply saying see you now", R{R::ReplyMail{Source::reference(AgentSelector::it()), "see you now"}}},
      {"reply to the latest email saying thanks, please", R{R::ReplyMail{Source::latest(), "thanks"}}},
      {"send a message to Ken", unsupported_},
      {"send a message to my sister", unsupported_},
      {"remind me to call mom", unsupported_},
      {"could you tell Ken I'm late", unsupported_},
      {"reply to #12 saying merged", unsupported_},
      {"reply on Slack saying hi", unsupported_},
      {"any new emails", R{R::ReadMail{std::nullopt, std::nullopt, false, std::nullopt}}},  // read before refused
      {"any new emails worth reading", unsupported_},  // not read by the mail rule, then refused
      {"tell me a joke", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"...", std::nullopt},
      {"please.", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse(text), expected) << text;
  }
}

TEST_F(EnglishRequestDispatch, ContextDecidesReplies) {
  const std::tuple<const char*, Context, std::optional<R>> cases[] = {
      {"reply to John, I'll be late", Context::Mail, R{R::ReplyMail{Source::person("John"), "I'll be late"}}},
      {"reply to John, I'll be late", Context::None, unsupported_},
      {"reply saying ok", Context::LineChat, unsupported_},
      {"reply saying ok", Context::Mail, R{R::ReplyMail{Source::reference(AgentSelector::it()), "ok"}}},
  };
  for (const auto& [text, context, expected] : cases) {
    EXPECT_EQ(parse(text, context), expected) << text;
  }
}

TEST_F(EnglishRequestDispatch, CalendarRulesComeAfterTheRefusals) {
  using agent_test::at;
  using Label = R::CalendarLabel;
  const char* tokyo = "Asia/Tokyo";
  const Label tomorrow = Label::of(Label::Kind::Tomorrow);
  const std::pair<const char*, std::optional<R>> cases[] = {
      {"What's on my calendar tomorrow?",
       R{R::ViewCalendar{at(tokyo, "2026-12-17 00:00"), at(tokyo, "2026-12-18 00:00"), tomorrow}}},
      // Tonight with a bare hour is in the evening.
      {"add dinner tonight at 8",
       R{R::CreateEvent{"Dinner", at(tokyo, "2026-12-16 20:00"), at(tokyo, "2026-12-16 21:00"), {}, false,
                        std::nullopt}}},
      {"add dentist tomorrow", R{R::Unsupported{std::string(EnglishAgentRules::missingTimeMessage)}}},
      {"remind me to call mom tonight at 8", unsupported_},  // refused before the event rule reads it
      {"Open the Google Calendar app", R{R::OpenApp{"Google Calendar", std::nullopt}}},
      {"text me my agenda", std::nullopt},  // not refused: it mentions the agenda; then no rule reads it
      // A calendar word lets a reminder through to the calendar rules.
      {"check my calendar for the reminder tomorrow",
       R{R::ViewCalendar{at(tokyo, "2026-12-17 00:00"), at(tokyo, "2026-12-18 00:00"), tomorrow}}},
      {"check the reminder tomorrow", unsupported_},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse(text), expected) << text;
  }
}

// Every text a rule hands back must be valid UTF-8, whatever bytes the recogniser delivered.
TEST_F(EnglishRequestDispatch, MalformedTextGivesValidTextOrNothing) {
  const std::string cases[] = {
      "show emails from \xff\xfe Ken about \xc3",
      "reply to J\xe2\x82n, see \x80you",
      "open \xf0\x9f\x98 in Chrome",
      "merge PR #12 in web\xc0site",
      std::string("reply saying a\0b", 16),
      "show emails about " + std::string(5000, 'x'),
      "merge " + std::string(2000, '#'),
      "\xe3\x81",
  };
  const auto checkText = [](const std::string& t) { EXPECT_TRUE(text::isValidUtf8(t)) << t; };
  PeopleDirectory nobody;
  for (const auto& c : cases) {
    for (const Context context : {Context::None, Context::Mail, Context::LineChat}) {
      if (const auto r = parse(c, context)) {
        std::visit(
            [&](const auto& v) {
              using T = std::decay_t<decltype(v)>;
              if constexpr (std::is_same_v<T, R::OpenApp>) checkText(v.query);
              if constexpr (std::is_same_v<T, R::ReadMail>) checkText(v.sender.value_or("") + v.topic.value_or(""));
              if constexpr (std::is_same_v<T, R::ReplyMail>) checkText(v.source.name + v.instruction);
              if constexpr (std::is_same_v<T, R::MergePullRequest>) checkText(v.scope.value_or(""));
            },
            r->value);
      }
      if (const auto m = MailReplyRule::parse(c, nobody, context)) checkText(m->source.name + m->instruction);
    }
    if (const auto j = AgentReference::parseJapanese(c)) checkText(j->rest);
    for (const auto& name : AgentTarget::extract(c, nobody, kNow, tokyo_).names) checkText(name);
    checkText(EnglishAgentRules::normalize(c, true));
  }
}

}  // namespace
}  // namespace koravo
