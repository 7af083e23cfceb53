/*
 * Pins down how an AgentAction is identified: the exact text of its channels, the number of each
 * kind and what makes two actions equal. The first test maps raw text to a channel and back, the
 * second walks a list with one action per listed kind, and the third runs a table of action pairs
 * with the expected verdict. The tests share only two constant instants and a target builder, so
 * they can run in any order.
 */
#include "KoravoCore/agent/agent_action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koravo {
namespace {

using Action = AgentAction;
using Channel = AgentAction::Channel;

// Fixed rather than read from the clock, so each run compares the same values.
const AgentInstant kActionStart{std::chrono::milliseconds(1'797'382'800'000LL)};
// Serves both as the end of a range and as a second, different time, as in the row that compares
// reminders due at the start and at the end.
const AgentInstant kActionEnd = kActionStart + std::chrono::hours(1);

// One name with the flag false; the group row repeats the name with the flag true, so that flag
// alone has to make the messages unequal.
AgentTarget tanaka() { return {{"田中さん"}, false}; }

TEST(AgentActionTest, ChannelRawValuesAreExact) {
  // The rows without a channel show that matching is exact: "LINE" fails on case, "line " on its
  // trailing space, and empty text gives no channel instead of a default.
  const std::vector<std::pair<std::string, std::optional<Channel>>> cases = {
      {"line", Channel::Line}, {"slack", Channel::Slack},  {"mail", Channel::Mail}, {"imessage", Channel::IMessage},
      {"LINE", std::nullopt},  {"iMessage", std::nullopt}, {"", std::nullopt},      {"line ", std::nullopt},
  };
  for (const auto& [raw, channel] : cases) {
    EXPECT_EQ(Action::channelFromRawValue(raw), channel) << raw;
    // Only recognised text has a way back; dereferencing the empty optional of a rejected row
    // would be undefined.
    if (channel) {
      EXPECT_EQ(Action::rawValue(*channel), raw);
    }
  }
}

TEST(AgentActionTest, KindsFollowTheCaseOrder) {
  // Position is the expected value here: Meeting is 0, Remind is 3 and ListLinks is 17. A kind
  // inserted in the middle shifts the number of those after it, so this list has to change in step
  // with the type.
  const std::vector<Action> actions = {
      Action::Meeting{},      Action::SendMessage{}, Action::ReadMessages{},     Action::Remind{},
      Action::ViewCalendar{}, Action::CreateEvent{}, Action::ReadMail{},         Action::DeleteEvent{},
      Action::Answer{},       Action::OpenApp{},     Action::GitHub{},           Action::SaveLink{},
      Action::Draft{},        Action::ReplyMail{},   Action::MergePullRequest{}, Action::OpenShown{},
      Action::Unsupported{},  Action::ListLinks{},
  };
  for (std::size_t i = 0; i < actions.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(actions[i].kind()), i);
    // Compares each pair in both orders, and each action with itself. The payloads are left at
    // their defaults, so kinds with similar payloads, such as Answer and OpenApp, must be told
    // apart by kind alone.
    for (std::size_t j = 0; j < actions.size(); ++j) EXPECT_EQ(actions[i] == actions[j], i == j) << i << " " << j;
  }
  // get yields a pointer to the payload when the kind matches and null otherwise, so callers can
  // test and read in one step.
  EXPECT_NE(Action(Action::Remind{"薬", kActionStart}).get<Action::Remind>(), nullptr);
  EXPECT_EQ(Action(Action::Remind{"薬", kActionStart}).get<Action::Answer>(), nullptr);
}

TEST(AgentActionTest, EqualityComparesTheCaseAndEveryPayloadField) {
  // The copy is taken before its operation changes, so the two requests differ in that field
  // alone. The row expecting them to differ also relies on the default operation not being Copy.
  MeetingRequest nextMeeting;
  nextMeeting.source = MeetingRequest::Source::Next;
  MeetingRequest copyNext = nextMeeting;
  copyNext.operation = MeetingRequest::Operation::Copy;
  // Varies just the scope and the first flag; the other two flags stay false, so a mismatch can
  // come only from what the row passes.
  const auto prs = [](std::optional<std::string> scope, bool mine) {
    return Action::GitHub{{GitHubQuery::PullRequests{std::move(scope), mine, false, false}}};
  };
  struct Case {
    const char* name;
    Action a;
    Action b;
    bool equal;
  };
  // Most rows change a single field, so a failure points to the comparison that ignores it. Absent
  // is distinct from empty: a topic of nullopt differs from "". Text is compared by canonical
  // equivalence, not bytes: "が" equals "か" followed by U+3099, though letter case still counts.
  // Selectors compare by kind as well as value, so index(1), the second item, differs from
  // number(1). The order of people in an event matters too.
  const Case cases[] = {
      {"messages differing only in channel", Action::SendMessage{tanaka(), "遅れます", Channel::Line},
       Action::SendMessage{tanaka(), "遅れます", Channel::Slack}, false},
      {"same message", Action::SendMessage{tanaka(), "遅れます", Channel::Mail},
       Action::SendMessage{tanaka(), "遅れます", Channel::Mail}, true},
      {"message to the group", Action::SendMessage{tanaka(), "遅れます", Channel::Line},
       Action::SendMessage{{{"田中さん"}, true}, "遅れます", Channel::Line}, false},
      {"body composed and decomposed", Action::SendMessage{tanaka(), "が", Channel::Line},
       Action::SendMessage{tanaka(), "か\u3099", Channel::Line}, true},
      {"delete without time and with one", Action::DeleteEvent{kActionStart, std::nullopt, "定例", false},
       Action::DeleteEvent{kActionStart, kActionStart, "定例", false}, false},
      {"delete of what was just created", Action::DeleteEvent{kActionStart, std::nullopt, std::nullopt, true},
       Action::DeleteEvent{kActionStart, std::nullopt, std::nullopt, false}, false},
      {"merge without selector, same scope", Action::MergePullRequest{std::nullopt, "koravo"},
       Action::MergePullRequest{std::nullopt, "koravo"}, true},
      {"merge without selector and of 'it'", Action::MergePullRequest{std::nullopt, "koravo"},
       Action::MergePullRequest{AgentSelector::it(), "koravo"}, false},
      {"merge of different numbers", Action::MergePullRequest{AgentSelector::number(12), std::nullopt},
       Action::MergePullRequest{AgentSelector::number(13), std::nullopt}, false},
      {"open the second and open #1", Action::OpenShown{AgentSelector::index(1), std::nullopt},
       Action::OpenShown{AgentSelector::number(1), std::nullopt}, false},
      {"open in another browser", Action::OpenShown{AgentSelector::it(), "仕事"},
       Action::OpenShown{AgentSelector::it(), std::nullopt}, false},
      {"topic absent and empty", Action::ReadMessages{tanaka(), std::nullopt}, Action::ReadMessages{tanaka(), ""},
       false},
      {"unread mail and all mail", Action::ReadMail{tanaka(), "見積もり", true},
       Action::ReadMail{tanaka(), "見積もり", false}, false},
      {"remind without due", Action::Remind{"薬", std::nullopt}, Action::Remind{"薬", std::nullopt}, true},
      {"remind at another time", Action::Remind{"薬", kActionStart}, Action::Remind{"薬", kActionEnd}, false},
      {"calendar label", Action::ViewCalendar{kActionStart, kActionEnd, "今日"},
       Action::ViewCalendar{kActionStart, kActionEnd, "明日"}, false},
      {"event people order",
       Action::CreateEvent{"定例", kActionStart, kActionEnd, {"田中", "佐藤"}, true, std::nullopt},
       Action::CreateEvent{"定例", kActionStart, kActionEnd, {"佐藤", "田中"}, true, std::nullopt}, false},
      {"event calendar", Action::CreateEvent{"定例", kActionStart, kActionEnd, {}, false, "仕事"},
       Action::CreateEvent{"定例", kActionStart, kActionEnd, {}, false, std::nullopt}, false},
      {"answer and app of one text", Action::Answer{"天気"}, Action::OpenApp{"天気"}, false},
      {"unsupported and answer of one text", Action::Unsupported{"天気"}, Action::Answer{"天気"}, false},
      {"case of the text counts", Action::OpenApp{"Slack"}, Action::OpenApp{"slack"}, false},
      {"list links", Action::ListLinks{}, Action::ListLinks{}, true},
      {"save link without name and with", Action::SaveLink{std::nullopt}, Action::SaveLink{"資料"}, false},
      {"pull requests and runs of one scope", prs("koravo", false), Action::GitHub{{GitHubQuery::Runs{"koravo"}}},
       false},
      {"my pull requests and all", prs("koravo", true), prs("koravo", false), false},
      {"runs of one scope", Action::GitHub{{GitHubQuery::Runs{"koravo"}}},
       Action::GitHub{{GitHubQuery::Runs{"koravo"}}}, true},
      {"draft for another person", Action::Draft{"お礼", tanaka()}, Action::Draft{"お礼", AgentTarget::latest}, false},
      {"reply to the latest and to #1", Action::ReplyMail{MailReplyRequest::Source::latest(), "了解"},
       Action::ReplyMail{MailReplyRequest::Source::reference(AgentSelector::number(1)), "了解"}, false},
      {"reply to the same person", Action::ReplyMail{MailReplyRequest::Source::person("田中さん"), "了解"},
       Action::ReplyMail{MailReplyRequest::Source::person("田中さん"), "了解"}, true},
      {"meeting show and copy", Action::Meeting{nextMeeting}, Action::Meeting{copyNext}, false},
      {"same meeting", Action::Meeting{nextMeeting}, Action::Meeting{nextMeeting}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    // The swapped comparison catches an equality that looks at only one side, for example one that
    // skips a field when the left value has none.
    EXPECT_EQ(c.b == c.a, c.equal) << c.name;
  }
}

}  // namespace
}  // namespace koravo
