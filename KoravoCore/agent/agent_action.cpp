/*
 * Translates message channels to and from their texts and defines equality for the payload records
 * whose comparison the header only declares. Each generated operator passes two records to
 * FieldEquality::sameFields with a function that ties their fields. Comparing two AgentAction
 * values reaches these operators through the variant, once both sides hold the same alternative.
 */
#include "KoravoCore/agent/agent_action.h"

#include "KoravoCore/agent/field_equality.h"

#include <array>
#include <tuple>

namespace koravo {
namespace {

// Indexed by the Channel value, so the order must follow the enum: Channel::Mail is 2 and gives
// "mail".
constexpr std::array<std::string_view, 4> kChannelRaw = {"line", "slack", "mail", "imessage"};

}  // namespace

std::string_view AgentAction::rawValue(Channel channel) { return kChannelRaw.at(static_cast<std::size_t>(channel)); }

// "slack" is found at index 1 and becomes Channel::Slack; "Slack" matches no entry and gives
// nullopt.
std::optional<AgentAction::Channel> AgentAction::channelFromRawValue(std::string_view raw) {
  for (std::size_t i = 0; i < kChannelRaw.size(); ++i) {
    if (kChannelRaw[i] == raw) return static_cast<Channel>(i);
  }
  return std::nullopt;
}

// The lambda's parameter must stay named r, because the field lists below refer to it.
#define KORAVO_AGENT_ACTION_EQUALITY(Case, ...)                                                               \
  bool operator==(const AgentAction::Case& a, const AgentAction::Case& b) {                                   \
    return FieldEquality::sameFields(a, b, [](const AgentAction::Case& r) { return std::tie(__VA_ARGS__); }); \
  }

KORAVO_AGENT_ACTION_EQUALITY(SendMessage, r.target, r.body, r.channel)
KORAVO_AGENT_ACTION_EQUALITY(ReadMessages, r.target, r.topic)
KORAVO_AGENT_ACTION_EQUALITY(Remind, r.title, r.due)
KORAVO_AGENT_ACTION_EQUALITY(ViewCalendar, r.from, r.to, r.label)
KORAVO_AGENT_ACTION_EQUALITY(CreateEvent, r.title, r.start, r.end, r.people, r.invite, r.calendar)
KORAVO_AGENT_ACTION_EQUALITY(ReadMail, r.target, r.topic, r.unread)
KORAVO_AGENT_ACTION_EQUALITY(DeleteEvent, r.day, r.time, r.keywords, r.justCreated)
KORAVO_AGENT_ACTION_EQUALITY(Answer, r.question)
KORAVO_AGENT_ACTION_EQUALITY(OpenApp, r.query)
KORAVO_AGENT_ACTION_EQUALITY(SaveLink, r.name)
KORAVO_AGENT_ACTION_EQUALITY(Draft, r.instruction, r.target)
KORAVO_AGENT_ACTION_EQUALITY(ReplyMail, r.source, r.instruction)
KORAVO_AGENT_ACTION_EQUALITY(MergePullRequest, r.selector, r.scope)
KORAVO_AGENT_ACTION_EQUALITY(OpenShown, r.selector, r.browser)
KORAVO_AGENT_ACTION_EQUALITY(Unsupported, r.text)

#undef KORAVO_AGENT_ACTION_EQUALITY

}  // namespace koravo
