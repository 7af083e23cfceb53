/*
 * Turns one spoken Japanese utterance into the mail to answer and the words to answer it with.
 * parse finds the reply verb, then offers the text before each に or へ to parseSource until one
 * reads as a source; the rest goes through cleanInstruction. A recognised source is not enough:
 * accepted then weighs it against the screen context and whether メール was said. The functions share
 * only their compiled patterns and hand each other UTF-8, while indexes into the text count UTF-16
 * units.
 */
#include "KoravoCore/agent/mail_reply_request.h"

#include "KoravoCore/agent/agent_target.h"
#include "KoravoCore/text/canonical_equivalence.h"
#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/unicode_string_support.h"

#include <unicode/regex.h>

namespace koravo {
namespace {

using text::FixedPattern;
using Source = MailReplyRequest::Source;

// 24 characters bound the whole trimmed source phrase, 15 the name inside it or a bare name.
// Longer text is refused, so a long stretch of instruction before a に is not taken for a sender.
constexpr std::size_t kMaxSourceLength = 24;
constexpr std::size_t kMaxNameLength = 15;

template <typename Pred>
icu::UnicodeString trimmedBy(const icu::UnicodeString& t, Pred drop) {
  int32_t begin = 0;
  int32_t end = t.length();
  while (begin < end && drop(t.charAt(begin))) ++begin;
  while (end > begin && drop(t.charAt(end - 1))) --end;
  return icu::UnicodeString(t, begin, end - begin);
}

bool isPhraseEdge(char16_t c) { return c == u' ' || c == u'\u3000' || c == u'、' || c == u','; }
bool isUtteranceEdge(char16_t c) { return c == u' ' || c == u'\u3000' || c == u'\n' || c == u'。'; }

std::size_t length(const icu::UnicodeString& t) { return text::characterCount(t); }

// A bare name is a mail request only while a mail is on screen. A reference is refused only beside
// a LINE chat without メール. Latest needs no test, because parseSource gives it only for phrases
// that end in メール.
bool accepted(const MailReplyRule::SourceReading& reading, MailReplyContext context) {
  switch (reading.source.kind) {
    case Source::Kind::Reference:
      return context != MailReplyContext::LineChat || reading.mentionsMail;
    case Source::Kind::Person:
      return reading.mentionsMail || context == MailReplyContext::Mail;
    case Source::Kind::Latest:
      return true;
  }
  return false;
}

}  // namespace

bool operator==(const Source& a, const Source& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Source::Kind::Reference:
      return a.selector == b.selector;
    case Source::Kind::Person:
      return text::canonicallyEquivalent(a.name, b.name);
    case Source::Kind::Latest:
      return true;
  }
  return false;
}

namespace MailReplyRule {

std::optional<MailReplyRequest> parse(std::string_view utterance, const PeopleDirectory& people,
                                      MailReplyContext context) {
  // The polite ending is part of the match, so 返信してください reaches the end of the text and leaves
  // nothing in after.
  static const FixedPattern kVerb(
      u"(?:返信|返事)(?:して|しといて|しておいて|お願い(?:します)?)(?:ください|おいて|くれる|もらえる|ほしい|欲しい)?");
  static const FixedPattern kOtherChannel(u"LINE|ライン|Slack|スラック|iMessage|アイメッセージ",
                                          UREGEX_CASE_INSENSITIVE);

  const icu::UnicodeString t = trimmedBy(text::toUnicodeString(utterance), isUtteranceEdge);
  if (t.isEmpty()) return std::nullopt;
  if (kOtherChannel.found(t) && t.indexOf(u"メール") < 0) return std::nullopt;

  // The verb that ends the request, else its first occurrence.
  int32_t verbStart = -1;
  int32_t verbEnd = -1;
  {
    auto m = kVerb.matcher(t);
    UErrorCode status = U_ZERO_ERROR;
    while (m->find() && U_SUCCESS(status)) {
      const int32_t start = m->start(status);
      const int32_t end = m->end(status);
      if (verbStart < 0 || end == t.length()) {
        verbStart = start;
        verbEnd = end;
      }
    }
  }
  if (verbStart < 0) return std::nullopt;
  const icu::UnicodeString before(t, 0, verbStart);
  const icu::UnicodeString after(t, verbEnd);

  std::optional<SourceReading> reading;
  icu::UnicodeString head;
  // The earliest particle that yields a source wins, and a later に stays in the instruction. In
  // 田中さんのメールに明日伺いますと返信して the first に gives 田中さんのメール, head becomes 明日伺いますと, and cleanInstruction
  // reduces that to 明日伺います.
  for (int32_t i = 0; i < before.length() && !reading; ++i) {
    const char16_t c = before.charAt(i);
    if (c != u'に' && c != u'へ') continue;
    reading = parseSource(text::toUtf8(icu::UnicodeString(before, 0, i)), people);
    if (reading) head = icu::UnicodeString(before, i + 1);
  }
  if (!reading) {
    // Handles an instruction spoken first, with the source right before the verb. The loop has
    // already tried everything before the final particle, so only a comma gives something new: the
    // piece after it is tried alone, which helps when the whole is over the length limit.
    if (!after.isEmpty() || before.isEmpty()) return std::nullopt;
    const char16_t last = before.charAt(before.length() - 1);
    if (last != u'に' && last != u'へ') return std::nullopt;
    const icu::UnicodeString body(before, 0, before.length() - 1);
    int32_t comma = body.length() - 1;
    while (comma >= 0 && body.charAt(comma) != u'、' && body.charAt(comma) != u',') --comma;
    const icu::UnicodeString candidate = comma >= 0 ? icu::UnicodeString(body, comma + 1) : body;
    head = comma >= 0 ? icu::UnicodeString(body, 0, comma) : icu::UnicodeString();
    reading = parseSource(text::toUtf8(candidate), people);
    if (!reading) return std::nullopt;
  }
  if (!accepted(*reading, context)) return std::nullopt;

  icu::UnicodeString instruction = head;
  instruction.append(u'、').append(after);
  return MailReplyRequest{reading->source, cleanInstruction(text::toUtf8(instruction)), reading->mentionsMail};
}

std::optional<SourceReading> parseSource(std::string_view phrase, const PeopleDirectory& people) {
  static const FixedPattern kThisMail(u"^(?:この|その|あの)メール$");
  static const FixedPattern kLatestMail(u"^(?:最新の?|最近の?|直近の?|一番新しい|新しい)?メール$");
  // The name is matched lazily: a greedy one would take 田中さんから out of 田中さんからのメール and leave only の
  // for the particle.
  static const FixedPattern kPersonMail(
      u"^(?<name>.+?)(?:の|から(?:の|来た|きた|届いた)?|が送ってきた|からきた)(?:最新の?|最近の?|直近の?|さっきの?)?メール$");

  const icu::UnicodeString s = trimmedBy(text::toUnicodeString(phrase), isPhraseEdge);
  if (s.isEmpty() || length(s) > kMaxSourceLength) return std::nullopt;
  const bool mentionsMail = s.indexOf(u"メール") >= 0;
  const std::string utf8 = text::toUtf8(s);

  if (const auto reference = AgentReference::parseJapanese(utf8); reference && reference->rest.empty()) {
    // An item number names a pull request or a link, never a mail.
    if (reference->selector.kind == AgentSelector::Kind::Number) return std::nullopt;
    return SourceReading{Source::reference(reference->selector), mentionsMail};
  }
  // This test and the next must come before kPersonMail, which would read このメール as a mail from こ
  // and 最新のメール as one from 最新.
  if (kThisMail.found(s)) return SourceReading{Source::reference(AgentSelector::it()), true};
  if (kLatestMail.found(s)) return SourceReading{Source::latest(), true};
  if (auto m = text::firstMatch(kPersonMail, s)) {
    const icu::UnicodeString name = text::trimmedSpacesAndTabs(*m->groups[1]);
    if (name.isEmpty() || length(name) > kMaxNameLength) return std::nullopt;
    return SourceReading{Source::person(text::toUtf8(name)), true};
  }
  if (!mentionsMail && length(s) <= kMaxNameLength && AgentTarget::isPersonName(utf8, people)) {
    return SourceReading{Source::person(utf8), false};
  }
  return std::nullopt;
}

std::string cleanInstruction(std::string_view input) {
  static const FixedPattern kMailLead(u"^(?:Gメール|メール)(?:で|に|を)?、?");
  static const FixedPattern kQuotingTail(
      u"(?:って|と)(?:言って|言っといて|言っておいて|伝えて|伝えといて|伝えておいて|返して|返信して|送って)?(?:ください)?$");

  // Trimmed first because the patterns are anchored: when head is empty, the comma that parse
  // inserts leads the text and would hide メールで from kMailLead.
  icu::UnicodeString t = trimmedBy(text::toUnicodeString(input), isPhraseEdge);
  t = kMailLead.replaceAll(t, u"");
  t = kQuotingTail.replaceAll(t, u"");
  t = trimmedBy(t, isPhraseEdge);
  // The pairs are tried in turn on the shortened text, so 「『了解』」 loses both. A pair with nothing
  // inside has length 2 and stays.
  for (const auto& [open, close] : {std::pair{u'「', u'」'}, std::pair{u'『', u'』'}}) {
    if (t.length() >= 2 && t.charAt(0) == open && t.charAt(t.length() - 1) == close && length(t) > 2) {
      t = icu::UnicodeString(t, 1, t.length() - 2);
    }
  }
  return text::toUtf8(trimmedBy(t, isPhraseEdge));
}

}  // namespace MailReplyRule
}  // namespace koravo
