/*
 * Defines field-by-field equality for the row records and payload wrappers that an agent card
 * shows. The operators build on one another: comparing two Agenda payloads compares their days,
 * each day its items, and each item its own tied fields. AgentBlock's defaulted comparison enters
 * here through its variant, after the alternatives have been found to match.
 */
#include "KoravoCore/agent/agent_block.h"

#include "KoravoCore/agent/field_equality.h"

#include <tuple>

namespace koravo {

using FieldEquality::sameFields;

// Variadic, so that a whole comma-separated field list passes through to std::tie. The tie holds
// references into the record, so long mail bodies and row lists are not copied to build it.
#define KORAVO_AGENT_BLOCK_EQUALITY(Record, ...)                                                \
  bool operator==(const AgentBlock::Record& a, const AgentBlock::Record& b) {                   \
    return sameFields(a, b, [](const AgentBlock::Record& r) { return std::tie(__VA_ARGS__); }); \
  }

// Only the fields listed take part, so a member added to a struct must be added to its list too,
// or two records differing just in that member would compare equal. Since r.id is listed, two chat
// lines with the same sender and text but different ids are unequal.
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
