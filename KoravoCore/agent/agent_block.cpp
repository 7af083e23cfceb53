#include "KoravoCore/agent/agent_block.h"

#include <cstddef>
#include <tuple>

#include "KoravoCore/text/canonical_equivalence.h"

namespace koravo {
namespace {

// Declared before any is defined: each may compare values through the others.
bool same(const std::string& a, const std::string& b);
template <typename T>
bool same(const T& a, const T& b);
template <typename T>
bool same(const std::optional<T>& a, const std::optional<T>& b);
template <typename T>
bool same(const std::vector<T>& a, const std::vector<T>& b);

bool same(const std::string& a, const std::string& b) { return text::canonicallyEquivalent(a, b); }

template <typename T>
bool same(const T& a, const T& b) {
  return a == b;
}

template <typename T>
bool same(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a.has_value() || same(*a, *b);
}

template <typename T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i])) return false;
  }
  return true;
}

// Every field in declaration order; `fields` lists a record's members as a tuple of references.
template <typename Record, typename Fields>
bool sameFields(const Record& a, const Record& b, Fields fields) {
  return std::apply(
      [&](const auto&... left) {
        return std::apply([&](const auto&... right) { return (same(left, right) && ...); }, fields(b));
      },
      fields(a));
}

}  // namespace

#define KORAVO_AGENT_BLOCK_EQUALITY(Record, ...)                                                \
  bool operator==(const AgentBlock::Record& a, const AgentBlock::Record& b) {                   \
    return sameFields(a, b, [](const AgentBlock::Record& r) { return std::tie(__VA_ARGS__); }); \
  }

KORAVO_AGENT_BLOCK_EQUALITY(ChatLine, r.id, r.sender, r.text, r.isMe, r.note)
KORAVO_AGENT_BLOCK_EQUALITY(AgendaItem, r.id, r.title, r.start, r.end, r.tag, r.location)
KORAVO_AGENT_BLOCK_EQUALITY(AgendaDay, r.id, r.date, r.items)
KORAVO_AGENT_BLOCK_EQUALITY(EventDraft, r.title, r.start, r.end, r.calendar, r.invitees, r.missing, r.sameDay,
                            r.missingNote)
KORAVO_AGENT_BLOCK_EQUALITY(MailRow, r.id, r.from, r.subject, r.snippet, r.date, r.unread)
KORAVO_AGENT_BLOCK_EQUALITY(MailDetail, r.id, r.from, r.to, r.subject, r.date, r.body)
KORAVO_AGENT_BLOCK_EQUALITY(MailReplyDraft, r.to, r.subject, r.originalFrom, r.originalSubject, r.originalLine, r.body)
KORAVO_AGENT_BLOCK_EQUALITY(PRRow, r.id, r.repo, r.number, r.title, r.author, r.updated, r.state, r.checks)
KORAVO_AGENT_BLOCK_EQUALITY(PRDetail, r.id, r.repo, r.number, r.title, r.author, r.state, r.checks, r.checkNotes,
                            r.branch, r.additions, r.deletions, r.files, r.review, r.body)
KORAVO_AGENT_BLOCK_EQUALITY(RunRow, r.id, r.repo, r.title, r.workflow, r.branch, r.state, r.created)
KORAVO_AGENT_BLOCK_EQUALITY(LinkRow, r.id, r.name, r.host, r.profile)
KORAVO_AGENT_BLOCK_EQUALITY(MergeSummary, r.repo, r.number, r.title, r.branch, r.additions, r.deletions, r.ci, r.review,
                            r.method, r.reasons)
KORAVO_AGENT_BLOCK_EQUALITY(Chat, r.lines)
KORAVO_AGENT_BLOCK_EQUALITY(Conversation, r.lines)
KORAVO_AGENT_BLOCK_EQUALITY(Outgoing, r.text)
KORAVO_AGENT_BLOCK_EQUALITY(Agenda, r.days)
KORAVO_AGENT_BLOCK_EQUALITY(Mails, r.rows)
KORAVO_AGENT_BLOCK_EQUALITY(MailDraft, r.to, r.subject, r.body)
KORAVO_AGENT_BLOCK_EQUALITY(Reminder, r.title, r.due)
KORAVO_AGENT_BLOCK_EQUALITY(PullRequests, r.rows)
KORAVO_AGENT_BLOCK_EQUALITY(Runs, r.rows)
KORAVO_AGENT_BLOCK_EQUALITY(Links, r.rows)

#undef KORAVO_AGENT_BLOCK_EQUALITY

}  // namespace koravo
