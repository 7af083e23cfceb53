// The one entry of the English agent rules: the request normalised, then each rule family tried in a
// fixed order; requests that are recognised but not handled in English get a fixed message.
#pragma once

#include "KoravoCore/agent/english_agent_request.h"
#include "KoravoCore/agent/mail_reply_request.h"

#include <unicode/calendar.h>

#include <optional>
#include <string_view>

namespace koravo::EnglishAgentRules {

// Nothing when the text is no English agent request. Days are reckoned in `calendar` against `now`;
// `context` says what is on screen (a mail, a chat).
std::optional<EnglishAgentRequest> parse(std::string_view text, AgentInstant now, const icu::Calendar& calendar,
                                         MailReplyContext context);

}  // namespace koravo::EnglishAgentRules
