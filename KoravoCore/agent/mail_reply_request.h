// A spoken Japanese request to answer a mail (「田中さんのメールに明日伺いますと返信して」): which message is
// answered, what the reply is to say in the user's words, and whether the user said 「メール」.
#pragma once

#include "KoravoCore/agent/agent_reference.h"
#include "KoravoCore/agent/people_directory.h"

#include <optional>
#include <string>
#include <string_view>

namespace koravo {

// What is on screen while the request is made.
enum class MailReplyContext { None, Mail, LineChat };

struct MailReplyRequest {
  struct Source {
    enum class Kind { Reference, Person, Latest };

    Kind kind = Kind::Latest;
    AgentSelector selector;  // Reference only
    std::string name;        // Person only: as spoken, honorific kept

    static Source reference(AgentSelector selector) { return {Kind::Reference, selector, {}}; }
    static Source person(std::string name) { return {Kind::Person, {}, std::move(name)}; }
    static Source latest() { return {}; }

    // Names compare under canonical equivalence, case-sensitively.
    friend bool operator==(const Source& a, const Source& b);
  };

  Source source;
  std::string instruction;  // may be empty
  bool mentionsMail = false;

  bool operator==(const MailReplyRequest&) const = default;
};

namespace MailReplyRule {

struct SourceReading {
  MailReplyRequest::Source source;
  bool mentionsMail = false;
  bool operator==(const SourceReading&) const = default;
};

// Nothing when the utterance is not a mail reply request (or asks for a reply on another channel).
std::optional<MailReplyRequest> parse(std::string_view utterance, const PeopleDirectory& people,
                                      MailReplyContext context);
std::optional<SourceReading> parseSource(std::string_view phrase, const PeopleDirectory& people);
std::string cleanInstruction(std::string_view text);

}  // namespace MailReplyRule
}  // namespace koravo
