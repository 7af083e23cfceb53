/*
 * Turns one English request into an agent request by normalising it and offering it to one rule
 * family after another; the first that answers wins, so the order of the calls is part of the
 * behaviour. The refusal check stands between the mail and pull-request rules and the calendar and
 * app rules, and what it catches never reaches those later ones.
 */
#include "KoravoCore/agent/english_request_dispatch.h"

#include "KoravoCore/agent/english_agent_rules.h"
#include "KoravoCore/agent/english_calendar_rules.h"
#include "KoravoCore/agent/english_mail_requests.h"
#include "KoravoCore/agent/english_pull_request_requests.h"
#include "KoravoCore/agent/english_rule_text.h"
#include "KoravoCore/text/pattern_text.h"

namespace koravo::EnglishAgentRules {
namespace {

using text::FixedPattern;

// A message, mail, reminder or approval request, which only the Japanese rules carry out.
bool isUnsupported(std::string_view n) {
  static const FixedPattern kVerb(
      u"^(?:send|text|dm|message|email|e-?mail|mail|reply|respond|forward|write(?: back| to)?|tell(?! me)|ping|"
      u"remind|set (?:a )?reminder|approve|line)\\b",
      kCaptureFlags);
  static const FixedPattern kPhrase(
      u"\\b(?:reminder|remind me|reply to|send (?:a |an |the )?(?:message|email|mail|text|dm)|my messages|"
      u"new emails?)\\b",
      kCaptureFlags);
  static const FixedPattern kCalendarWord(u"\\b(?:calendar|schedule|agenda)\\b", kCaptureFlags);
  // A calendar word lifts the refusal: 'send me my schedule' matches kVerb, yet goes on to
  // viewCalendar.
  return (text::found(kVerb, n) || text::found(kPhrase, n)) && !text::found(kCalendarWord, n);
}

}  // namespace

std::optional<EnglishAgentRequest> parse(std::string_view text, AgentInstant now, const icu::Calendar& calendar,
                                         MailReplyContext context) {
  const std::string n = normalize(text, false);
  if (n.empty()) return std::nullopt;
  if (auto r = mergePullRequest(n)) return r;
  if (auto r = replyMail(normalize(text, true), context)) return r;
  if (auto r = readMail(n)) return r;
  if (auto r = pullRequests(n)) return r;
  // Comes after replyMail and readMail because kVerb also catches requests that begin with 'reply'
  // or 'email'.
  if (isUnsupported(n)) return EnglishAgentRequest{EnglishAgentRequest::Unsupported{std::string(unsupportedMessage)}};
  if (auto r = viewCalendar(n, now, calendar)) return r;
  if (auto r = createEvent(n, now, calendar)) return r;
  return openApp(n);
}

}  // namespace koravo::EnglishAgentRules
