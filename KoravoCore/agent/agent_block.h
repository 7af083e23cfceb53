// What an agent card shows below its heading: one of fourteen kinds of content (a chat, an agenda, an event
// about to be created, mails, pull requests, a draft, a merge check, …) and the row records of those lists.
// Plain values: built from all their fields, compared field by field, never validated.
#pragma once

#include "KoravoCore/agent/agent_block_attributed_string.h"
#include "KoravoCore/agent/japanese_date.h"
#include "KoravoCore/support/uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace koravo {

// Equality of every record below: texts compare under canonical equivalence (no folding, no trimming),
// instants by the millisecond, optionals by presence then value, lists position by position; `id` fields
// take part.
class AgentBlock {
 public:
  struct ChatLine {
    Uuid id;
    std::string sender;
    std::string text;
    bool isMe = false;
    std::optional<std::string> note;
    friend bool operator==(const ChatLine&, const ChatLine&);
  };

  struct AgendaItem {
    Uuid id;
    std::string title;
    AgentInstant start{};
    AgentInstant end{};
    std::optional<std::string> tag;
    std::optional<std::string> location;
    friend bool operator==(const AgendaItem&, const AgendaItem&);
  };

  struct AgendaDay {
    Uuid id;
    AgentInstant date{};  // only its calendar date is shown
    std::vector<AgendaItem> items;
    friend bool operator==(const AgendaDay&, const AgendaDay&);
  };

  struct EventDraft {
    std::string title;
    AgentInstant start{};
    AgentInstant end{};
    std::string calendar;
    std::vector<std::string> invitees;
    std::vector<std::string> missing;  // requested invitees without an address
    std::vector<AgendaItem> sameDay;   // the day's other events
    std::string missingNote;
    friend bool operator==(const EventDraft&, const EventDraft&);
  };

  struct MailRow {
    std::string id;  // the mail's identifier at its source
    std::string from;
    std::string subject;
    std::string snippet;
    std::optional<AgentInstant> date;
    bool unread = false;
    friend bool operator==(const MailRow&, const MailRow&);
  };

  struct MailDetail {
    std::string id;
    std::string from;
    std::optional<std::string> to;
    std::string subject;
    std::optional<AgentInstant> date;
    AttributedString body;
    friend bool operator==(const MailDetail&, const MailDetail&);
  };

  struct MailReplyDraft {
    std::string to;
    std::string subject;
    std::string originalFrom;
    std::string originalSubject;
    std::string originalLine;  // may be empty
    std::string body;
    friend bool operator==(const MailReplyDraft&, const MailReplyDraft&);
  };

  struct PRRow {
    std::string id;
    std::string repo;
    std::int64_t number = 0;
    std::string title;
    std::string author;
    std::optional<AgentInstant> updated;
    std::string state;                  // "open", "merged", "closed", "draft"
    std::optional<std::string> checks;  // "passed", "failed", "running"; absent when unknown
    friend bool operator==(const PRRow&, const PRRow&);
  };

  struct PRDetail {
    std::string id;
    std::string repo;
    std::int64_t number = 0;
    std::string title;
    std::string author;
    std::string state;
    std::optional<std::string> checks;
    std::vector<std::string> checkNotes;
    std::string branch;
    std::int64_t additions = 0;
    std::int64_t deletions = 0;
    std::int64_t files = 0;
    std::optional<std::string> review;
    AttributedString body;
    friend bool operator==(const PRDetail&, const PRDetail&);
  };

  struct RunRow {
    std::string id;
    std::string repo;
    std::string title;
    std::string workflow;
    std::string branch;
    std::string state;  // the status, or the conclusion once finished, in the code host's words
    std::optional<AgentInstant> created;
    friend bool operator==(const RunRow&, const RunRow&);
  };

  struct LinkRow {
    std::string id;
    std::string name;
    std::string host;
    std::optional<std::string> profile;  // the browser profile the link opens in
    friend bool operator==(const LinkRow&, const LinkRow&);
  };

  struct MergeSummary {
    std::string repo;
    std::int64_t number = 0;
    std::string title;
    std::string branch;
    std::int64_t additions = 0;
    std::int64_t deletions = 0;
    std::string ci;
    std::string review;
    std::optional<std::string> method;
    std::vector<std::string> reasons;
    friend bool operator==(const MergeSummary&, const MergeSummary&);
  };

  // The payload of each kind. Kinds with the same payload type have their own wrapper, so a chat never
  // equals a conversation over the same lines.
  struct Chat {
    std::vector<ChatLine> lines;
    friend bool operator==(const Chat&, const Chat&);
  };
  struct Conversation {
    std::vector<ChatLine> lines;
    friend bool operator==(const Conversation&, const Conversation&);
  };
  struct Outgoing {
    std::string text;
    friend bool operator==(const Outgoing&, const Outgoing&);
  };
  struct Agenda {
    std::vector<AgendaDay> days;
    friend bool operator==(const Agenda&, const Agenda&);
  };
  struct Mails {
    std::vector<MailRow> rows;
    friend bool operator==(const Mails&, const Mails&);
  };
  struct MailDraft {
    std::string to;
    std::string subject;
    std::string body;
    friend bool operator==(const MailDraft&, const MailDraft&);
  };
  struct Reminder {
    std::string title;
    std::optional<std::string> due;  // already formatted for display; absent when the reminder has none
    friend bool operator==(const Reminder&, const Reminder&);
  };
  struct PullRequests {
    std::vector<PRRow> rows;
    friend bool operator==(const PullRequests&, const PullRequests&);
  };
  struct Runs {
    std::vector<RunRow> rows;
    friend bool operator==(const Runs&, const Runs&);
  };
  struct Links {
    std::vector<LinkRow> rows;
    friend bool operator==(const Links&, const Links&);
  };
  struct None {
    friend bool operator==(const None&, const None&) { return true; }
  };

  enum class Kind {
    Chat,
    Conversation,
    Outgoing,
    Agenda,
    EventDraft,
    Mails,
    MailDraft,
    MailReply,
    MergeCheck,
    Reminder,
    PullRequests,
    Runs,
    Links,
    None,
  };

  // Alternatives in the order of `Kind`.
  using Payload = std::variant<Chat, Conversation, Outgoing, Agenda, EventDraft, Mails, MailDraft, MailReplyDraft,
                               MergeSummary, Reminder, PullRequests, Runs, Links, None>;

  AgentBlock() = default;  // none
  template <typename T>
  requires std::is_constructible_v<Payload, T&&> &&
      (!std::is_same_v<std::remove_cvref_t<T>, AgentBlock>)AgentBlock(T&& payload)
      : payload_(std::forward<T>(payload)) {}  // NOLINT(google-explicit-constructor)

  static AgentBlock chat(std::vector<ChatLine> lines) { return Chat{std::move(lines)}; }
  static AgentBlock conversation(std::vector<ChatLine> lines) { return Conversation{std::move(lines)}; }
  static AgentBlock outgoing(std::string text) { return Outgoing{std::move(text)}; }
  static AgentBlock agenda(std::vector<AgendaDay> days) { return Agenda{std::move(days)}; }
  static AgentBlock eventDraft(EventDraft draft) { return draft; }
  static AgentBlock mails(std::vector<MailRow> rows) { return Mails{std::move(rows)}; }
  static AgentBlock mailDraft(std::string to, std::string subject, std::string body) {
    return MailDraft{std::move(to), std::move(subject), std::move(body)};
  }
  static AgentBlock mailReply(MailReplyDraft draft) { return draft; }
  static AgentBlock mergeCheck(MergeSummary summary) { return summary; }
  static AgentBlock reminder(std::string title, std::optional<std::string> due) {
    return Reminder{std::move(title), std::move(due)};
  }
  static AgentBlock pullRequests(std::vector<PRRow> rows) { return PullRequests{std::move(rows)}; }
  static AgentBlock runs(std::vector<RunRow> rows) { return Runs{std::move(rows)}; }
  static AgentBlock links(std::vector<LinkRow> rows) { return Links{std::move(rows)}; }
  static AgentBlock none() { return None{}; }

  Kind kind() const { return static_cast<Kind>(payload_.index()); }
  const Payload& payload() const { return payload_; }
  // The payload when the block is of that kind, else null.
  template <typename T>
  const T* get() const {
    return std::get_if<T>(&payload_);
  }

  // The same kind with equal payloads; different kinds are never equal.
  friend bool operator==(const AgentBlock&, const AgentBlock&) = default;

 private:
  Payload payload_{None{}};
};

}  // namespace koravo
