// What the fixed English agent rules understood from one request (‘what's on my calendar tomorrow’,
// ‘reply to the last email saying I'll be late’, ‘merge PR #12’, ‘open Slack in Chrome’).
#pragma once

#include "KoravoCore/agent/agent_reference.h"
#include "KoravoCore/agent/japanese_date.h"
#include "KoravoCore/agent/mail_reply_request.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace koravo {

struct EnglishAgentRequest {
  // The span a calendar view shows; `date` (the start of the day asked for) only for Kind::Date.
  struct CalendarLabel {
    enum class Kind { Date, Today, Tomorrow, DayAfterTomorrow, ThisWeek, NextWeek };
    Kind kind = Kind::Today;
    AgentInstant date{};

    static CalendarLabel on(AgentInstant day) { return {Kind::Date, day}; }
    static CalendarLabel of(Kind kind) { return {kind, {}}; }
    friend bool operator==(const CalendarLabel& a, const CalendarLabel& b) {
      return a.kind == b.kind && (a.kind != Kind::Date || a.date == b.date);
    }
  };

  // An application, site or saved item by name, in the named browser when one is given.
  struct OpenApp {
    std::string query;
    std::optional<std::string> browser;
    bool operator==(const OpenApp&) const = default;
  };
  // The calendar from `from` up to `to`.
  struct ViewCalendar {
    AgentInstant from;
    AgentInstant to;
    CalendarLabel label;
    bool operator==(const ViewCalendar&) const = default;
  };
  struct CreateEvent {
    std::string title;
    AgentInstant start;
    AgentInstant end;
    std::vector<std::string> people;
    bool invite = false;
    std::optional<std::string> calendar;
    bool operator==(const CreateEvent&) const = default;
  };
  struct ReadMail {
    std::optional<std::string> sender;
    std::optional<std::string> account;  // "keltrap" or "morvane"
    bool unread = false;
    std::optional<std::string> topic;
    bool operator==(const ReadMail&) const = default;
  };
  struct ReplyMail {
    MailReplyRequest::Source source;
    std::string instruction;
    bool operator==(const ReplyMail&) const = default;
  };
  struct PullRequests {
    std::optional<std::string> scope;
    bool mine = false;
    bool review = false;
    bool all = false;
    bool operator==(const PullRequests&) const = default;
  };
  // CI workflow runs.
  struct Runs {
    std::optional<std::string> scope;
    bool operator==(const Runs&) const = default;
  };
  // An item that was shown earlier.
  struct OpenShown {
    AgentSelector selector;
    std::optional<std::string> browser;
    bool operator==(const OpenShown&) const = default;
  };
  struct MergePullRequest {
    std::optional<AgentSelector> selector;
    std::optional<std::string> scope;
    bool operator==(const MergePullRequest&) const = default;
  };
  // Recognised but not handled in English: the message for the user.
  struct Unsupported {
    std::string message;
    bool operator==(const Unsupported&) const = default;
  };

  using Value = std::variant<OpenApp, ViewCalendar, CreateEvent, ReadMail, ReplyMail, PullRequests, Runs, OpenShown,
                             MergePullRequest, Unsupported>;
  Value value;

  // Implicit: a request is its case.
  EnglishAgentRequest(Value v) : value(std::move(v)) {}
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&value);
  }
  bool operator==(const EnglishAgentRequest&) const = default;
};

}  // namespace koravo
