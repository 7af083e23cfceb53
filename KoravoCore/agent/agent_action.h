// What the voice agent is to do for one request: send a message, read mail, create or delete an event,
// list pull requests, open something shown earlier, … One comparable value per request, so the agent can
// remember the last one it carried out and a card can offer one to run.
#pragma once

#include "KoravoCore/agent/agent_reference.h"
#include "KoravoCore/agent/agent_target.h"
#include "KoravoCore/agent/github_query.h"
#include "KoravoCore/agent/japanese_date.h"
#include "KoravoCore/agent/mail_reply_request.h"
#include "KoravoCore/agent/meeting_request.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace koravo {

// Equality: the same case with every payload field equal; texts under canonical equivalence, optionals by
// presence then value, instants by the millisecond, the rule values (meeting requests, targets, selectors,
// reply sources) by their own equality.
class AgentAction {
 public:
  enum class Channel { Line, Slack, Mail, IMessage };
  // "line", "slack", "mail", "imessage"; compared exactly.
  static std::string_view rawValue(Channel channel);
  static std::optional<Channel> channelFromRawValue(std::string_view raw);

  struct Meeting {
    MeetingRequest request;
    friend bool operator==(const Meeting&, const Meeting&) = default;
  };
  struct SendMessage {
    AgentTarget target;
    std::string body;
    Channel channel = Channel::Line;
    friend bool operator==(const SendMessage&, const SendMessage&);
  };
  struct ReadMessages {
    AgentTarget target;
    std::optional<std::string> topic;
    friend bool operator==(const ReadMessages&, const ReadMessages&);
  };
  struct Remind {
    std::string title;
    std::optional<AgentInstant> due;
    friend bool operator==(const Remind&, const Remind&);
  };
  struct ViewCalendar {
    AgentInstant from{};
    AgentInstant to{};
    std::string label;
    friend bool operator==(const ViewCalendar&, const ViewCalendar&);
  };
  struct CreateEvent {
    std::string title;
    AgentInstant start{};
    AgentInstant end{};
    std::vector<std::string> people;
    bool invite = false;
    std::optional<std::string> calendar;
    friend bool operator==(const CreateEvent&, const CreateEvent&);
  };
  struct ReadMail {
    AgentTarget target;
    std::optional<std::string> topic;
    bool unread = false;
    friend bool operator==(const ReadMail&, const ReadMail&);
  };
  struct DeleteEvent {
    AgentInstant day{};
    std::optional<AgentInstant> time;
    std::optional<std::string> keywords;
    bool justCreated = false;
    friend bool operator==(const DeleteEvent&, const DeleteEvent&);
  };
  struct Answer {
    std::string question;
    friend bool operator==(const Answer&, const Answer&);
  };
  struct OpenApp {
    std::string query;
    friend bool operator==(const OpenApp&, const OpenApp&);
  };
  struct GitHub {
    GitHubQuery query;
    friend bool operator==(const GitHub&, const GitHub&) = default;
  };
  struct SaveLink {
    std::optional<std::string> name;
    friend bool operator==(const SaveLink&, const SaveLink&);
  };
  struct Draft {
    std::string instruction;
    AgentTarget target;
    friend bool operator==(const Draft&, const Draft&);
  };
  struct ReplyMail {
    MailReplyRequest::Source source;
    std::string instruction;
    friend bool operator==(const ReplyMail&, const ReplyMail&);
  };
  struct MergePullRequest {
    std::optional<AgentSelector> selector;
    std::optional<std::string> scope;
    friend bool operator==(const MergePullRequest&, const MergePullRequest&);
  };
  struct OpenShown {
    AgentSelector selector;
    std::optional<std::string> browser;
    friend bool operator==(const OpenShown&, const OpenShown&);
  };
  struct Unsupported {
    std::string text;
    friend bool operator==(const Unsupported&, const Unsupported&);
  };
  struct ListLinks {
    friend bool operator==(const ListLinks&, const ListLinks&) { return true; }
  };

  enum class Kind {
    Meeting,
    SendMessage,
    ReadMessages,
    Remind,
    ViewCalendar,
    CreateEvent,
    ReadMail,
    DeleteEvent,
    Answer,
    OpenApp,
    GitHub,
    SaveLink,
    Draft,
    ReplyMail,
    MergePullRequest,
    OpenShown,
    Unsupported,
    ListLinks,
  };

  // Alternatives in the order of `Kind`.
  using Payload =
      std::variant<Meeting, SendMessage, ReadMessages, Remind, ViewCalendar, CreateEvent, ReadMail, DeleteEvent, Answer,
                   OpenApp, GitHub, SaveLink, Draft, ReplyMail, MergePullRequest, OpenShown, Unsupported, ListLinks>;

  template <typename T>
  requires std::is_constructible_v<Payload, T&&> &&
      (!std::is_same_v<std::remove_cvref_t<T>, AgentAction>)AgentAction(T&& payload)
      : payload_(std::forward<T>(payload)) {}  // NOLINT(google-explicit-constructor)

  Kind kind() const { return static_cast<Kind>(payload_.index()); }
  const Payload& payload() const { return payload_; }
  // The payload when the action is of that kind, else null.
  template <typename T>
  const T* get() const {
    return std::get_if<T>(&payload_);
  }

  friend bool operator==(const AgentAction&, const AgentAction&) = default;

 private:
  Payload payload_;
};

}  // namespace koravo
