#include "KoravoCore/agent/english_mail_requests.h"

#include "english_agent_request_printer.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using R = EnglishAgentRequest;
using Source = MailReplyRequest::Source;
using Context = MailReplyContext;

const std::string kUnsupported(EnglishAgentRules::unsupportedMessage);

R mail(std::optional<std::string> sender, std::optional<std::string> account, bool unread,
       std::optional<std::string> topic) {
  return R{R::ReadMail{std::move(sender), std::move(account), unread, std::move(topic)}};
}

TEST(EnglishMailRequests, ReadMailTable) {
  const std::string topic60(60, 'x');
  const std::pair<std::string, std::optional<R>> cases[] = {
      {"check my unread emails from John about the budget", mail("John", std::nullopt, true, "the budget")},
      {"any new emails in my keltrap inbox", mail(std::nullopt, "keltrap", false, std::nullopt)},
      {"what new emails do I have from Anna", mail("Anna", std::nullopt, true, std::nullopt)},
      {"what emails are there", mail(std::nullopt, std::nullopt, false, std::nullopt)},
      {"what's new in my inbox", mail(std::nullopt, std::nullopt, false, std::nullopt)},
      {"what's on my calendar", std::nullopt},
      {"what is in the work inbox today", mail(std::nullopt, std::nullopt, false, std::nullopt)},
      {"show me keltrap morvane mail", mail(std::nullopt, "morvane", false, std::nullopt)},  // the later wins
      {"show mail from the Morvane account", mail(std::nullopt, "morvane", false, std::nullopt)},
      {"read emails from Dr. Smith's", mail("Smith", std::nullopt, false, std::nullopt)},
      {"list email from Ann from Bob", mail("Bob", std::nullopt, false, std::nullopt)},  // a later sender wins
      {"show emails regarding “Q3 plan” from Ann", mail("Ann", std::nullopt, false, "Q3 plan")},
      {"show emails about “Q3 plan”, unread", mail(std::nullopt, std::nullopt, false, "Q3 plan”, unread")},
      {"show emails unread about budget", mail(std::nullopt, std::nullopt, true, "budget")},
      {"do I have mail in gmail still waiting", mail(std::nullopt, std::nullopt, false, std::nullopt)},
      {"show my emails from me", std::nullopt},  // ‘me’ is never a name
      {"show my emails blah", std::nullopt},
      {"show my emails about " + topic60, mail(std::nullopt, std::nullopt, false, topic60)},
      {"show my emails about " + topic60 + "y", std::nullopt},
      {"show my emails about \"\"", std::nullopt},
      {"show emails now now now now now now now now now", std::nullopt},  // more than eight phrases
      {"show emails now now now now now now now now", mail(std::nullopt, std::nullopt, false, std::nullopt)},
      {"show me the calendar", std::nullopt},
      {"show my mailbox", std::nullopt},  // mail is no whole word here
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(EnglishAgentRules::readMail(text), expected) << text;
  }
}

TEST(EnglishMailRequests, ReplyMailTable) {
  struct Case {
    const char* text;  // already normalised for a reply
    Context context;
    std::optional<R> expected;
  };
  const auto reply = [](Source source, const char* instruction) {
    return std::optional(R{R::ReplyMail{std::move(source), instruction}});
  };
  const auto it = Source::reference(AgentSelector::it());
  const auto unsupported = std::optional(R{R::Unsupported{kUnsupported}});
  const Case cases[] = {
      {"reply saying I'll be there at 5", Context::None, reply(it, "I'll be there at 5")},
      {"reply saying I'll be there at 5", Context::LineChat, unsupported},
      {"Respond back, tell him that we agree", Context::Mail, reply(it, "we agree")},
      {"reply to John, I'll be late", Context::Mail, reply(Source::person("John"), "I'll be late")},
      {"reply to John, I'll be late", Context::None, unsupported},
      {"reply to John", Context::Mail, reply(Source::person("John"), "")},
      {"reply to Mary Ann Lee saying ok.", Context::Mail, reply(Source::person("Mary Ann Lee"), "ok.")},
      {"reply to the latest email saying thanks", Context::None, reply(Source::latest(), "thanks")},
      {"reply to the latest email saying thanks", Context::LineChat, reply(Source::latest(), "thanks")},
      {"reply to the first email saying ok", Context::None,
       reply(Source::reference(AgentSelector::index(0)), "ok")},
      {"reply to the first email saying ok", Context::LineChat, unsupported},
      {"reply to the email from Ken, see you", Context::None, reply(Source::person("Ken"), "see you")},
      {"reply to the email from Ken: saying see you", Context::None, reply(Source::person("Ken"), "see you")},
      // Only a comma or the saying words end the addressee: the name runs on to the end.
      {"reply to the email from Ken: see you", Context::None, reply(Source::person("Ken: see you"), "")},
      {"reply to Ken's email that I agree", Context::None, reply(Source::person("Ken"), "I agree")},
      {"reply to Ken, and then some", Context::None, unsupported},  // a bare name needs a mail on screen
      {"reply to #12 saying merged", Context::Mail, std::nullopt},
      {"reply on Slack saying hi", Context::Mail, std::nullopt},
      {"reply to the slack email saying hi", Context::Mail, std::nullopt},  // no addressee phrase reads
      {"reply saying “see you soon”", Context::Mail, reply(it, "see you soon")},
      {"reply saying \"ok\"", Context::Mail, reply(it, "ok")},
      {"reply saying \"\"", Context::Mail, reply(it, "\"\"")},  // two characters keep their quotes
      {"reply to john about it", Context::Mail, std::nullopt},   // lower case is no bare name
      {"reply", Context::Mail, std::nullopt},
      {"replying to Ken", Context::Mail, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EnglishAgentRules::replyMail(c.text, c.context), c.expected)
        << c.text << " / context " << static_cast<int>(c.context);
  }
}

TEST(EnglishMailRequests, ReplySourcesAndNames) {
  using S = EnglishAgentRules::ReplySource;
  const std::pair<std::string, std::optional<S>> sources[] = {
      {"that email", S{Source::reference(AgentSelector::it()), true, false}},
      {"the second one", S{Source::reference(AgentSelector::index(1)), false, false}},
      {"PR #3", std::nullopt},
      {"my mail", S{Source::latest(), true, false}},
      {"the most recent e-mail", S{Source::latest(), true, false}},
      {"the last email from Mr. Tanaka", S{Source::person("Tanaka"), true, false}},
      {"Anna’s latest mail", S{Source::person("Anna"), true, false}},
      {"James' email", S{Source::person("Jame"), true, false}},
      {"Dr. Ruth Ann Lee", S{Source::person("Ruth Ann Lee"), false, true}},
      {"Ruth Ann Lee Smith", std::nullopt},  // four words
      {"Me", std::nullopt},
      {std::string(61, 'A'), std::nullopt},
  };
  for (const auto& [phrase, expected] : sources) {
    EXPECT_EQ(EnglishAgentRules::replySource(phrase), expected) << phrase;
  }

  const std::pair<std::string, std::optional<std::string>> names[] = {
      {" “Mrs. O'Neil’s”; ", "O'Neil"},
      {"Prof", std::nullopt},
      {"everybody", std::nullopt},
      {"Today", std::nullopt},
      {std::string(40, 'b'), std::string(40, 'b')},
      {std::string(41, 'b'), std::nullopt},
      {"Jo.", "Jo"},
  };
  for (const auto& [text, expected] : names) {
    EXPECT_EQ(EnglishAgentRules::personName(text), expected) << text;
  }
}

}  // namespace
}  // namespace koravo
