// The English mail rules: listing mail (‘check my unread emails from John about the budget’) and
// replying to one (‘reply to the latest email saying thanks’).
#pragma once

#include "KoravoCore/agent/english_agent_request.h"
#include "KoravoCore/agent/english_agent_rules.h"
#include "KoravoCore/agent/mail_reply_request.h"

#include <optional>
#include <string>
#include <string_view>

namespace koravo::EnglishAgentRules {

// A ReadMail request from the normalised text, or nothing.
std::optional<EnglishAgentRequest> readMail(std::string_view normalized);

// A ReplyMail or Unsupported request from the text normalised for a reply, or nothing.
std::optional<EnglishAgentRequest> replyMail(std::string_view normalizedForReply, MailReplyContext context);

// Reads the tail of a mail query (‘from John about the budget in my keltrap inbox’) into the four values;
// false when a phrase of it is not understood.
bool mailQualifiers(std::string_view tail, std::optional<std::string>& account, std::optional<std::string>& sender,
                    std::optional<std::string>& topic, bool& unread);

// The name without title, possessive and surrounding punctuation; nothing for a word that is never a name.
std::optional<std::string> personName(std::string_view text);

struct ReplySource {
  MailReplyRequest::Source source;
  bool mentionsMail = false;  // the phrase itself names e-mail
  bool nameOnly = false;      // the person was taken from a bare capitalised name
  bool operator==(const ReplySource&) const = default;
};
std::optional<ReplySource> replySource(std::string_view phrase);

// Trimmed, and one pair of surrounding quotes removed.
std::string replyInstruction(std::string_view text);

}  // namespace koravo::EnglishAgentRules
