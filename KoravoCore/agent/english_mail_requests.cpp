/*
 * Turns a normalised sentence about mail into a request by fixed patterns, and gives nothing when
 * the wording fits none of them. For a listing, the words before the mail word supply first
 * values, and the tail after it is peeled phrase by phrase until it is empty; one unknown phrase
 * rejects the sentence. For a reply, growing runs of words after ‘to’ are tried as the source
 * until what follows can be an instruction, and the chat context then accepts that source or makes
 * the request Unsupported.
 */
#include "KoravoCore/agent/english_mail_requests.h"

#include "KoravoCore/agent/english_rule_text.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/transliteration.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/locid.h>

#include <algorithm>
#include <array>

namespace koravo::EnglishAgentRules {
namespace {

using text::FixedPattern;
using Source = MailReplyRequest::Source;

// Eight phrases can be peeled from a tail; anything left after the eighth rejects the whole query.
constexpr std::size_t kMaxQualifierPasses = 8;
constexpr std::size_t kMaxTopicLength = 60;
constexpr std::size_t kMaxNameLength = 40;
constexpr std::size_t kMaxSourcePhraseLength = 60;
constexpr std::size_t kMaxAddresseeWords = 8;

// Compared with the whole lower-cased name, not word by word: ‘me’ is refused, while ‘my boss’
// passes.
bool isNeverAName(const std::string& lowered) {
  static constexpr std::array<std::string_view, 30> kWords = {
      "me",      "you",      "him",      "her",       "them",     "us",        "it",    "that",
      "this",    "anyone",   "anybody",  "someone",   "somebody", "everyone",  "everybody", "noone",
      "nobody",  "today",    "yesterday", "tomorrow", "work",     "home",      "my",    "our",
      "the",     "a",        "an",       "all",       "one",      "mine",
  };
  return std::find(kWords.begin(), kWords.end(), lowered) != kWords.end();
}

// `account` and `unread` arrive with what the words before the mail word said. The tail can
// replace the account, but it can only turn `unread` on, never off.
std::optional<EnglishAgentRequest> readMailResult(std::string_view tail, std::optional<std::string> account,
                                                  bool unread) {
  std::optional<std::string> sender;
  std::optional<std::string> topic;
  if (!mailQualifiers(tail, account, sender, topic, unread)) return std::nullopt;
  return EnglishAgentRequest{EnglishAgentRequest::ReadMail{sender, account, unread, topic}};
}

EnglishAgentRequest unsupported() {
  return EnglishAgentRequest{EnglishAgentRequest::Unsupported{std::string(unsupportedMessage)}};
}

// The instruction words after an addressee or after ‘reply’ (‘saying …’, ‘tell him that …’, ‘with …’).
#define KORAVO_SAY_WORDS                                                                                   \
  u"(?:and\\s+|then\\s+)?(?:say|says|saying|tell(?:ing)?\\s+(?:him|her|them)(?:\\s+that)?|"               \
  u"let\\s+(?:him|her|them)\\s+know(?:\\s+that)?|that|with(?:\\s+the message)?)\\b\\s*[,:]?\\s*(.+)$"

}  // namespace

std::optional<EnglishAgentRequest> readMail(std::string_view t) {
  static const FixedPattern kCommand(
      u"^(?:show(?: me)?|check|read|list|see|view|display|look at|get(?: me)?|fetch|give me)\\s+(.+)$", kCaptureFlags);
  static const FixedPattern kQuestion(
      u"^(?:(?:do|did) i (?:have|get|receive)|have i (?:got|received)|is there|are there|got|any more|any|anything|"
      u"how many)\\s+(.+)$",
      kCaptureFlags);
  static const FixedPattern kWhatsIn(u"^what(?:'s| is| do i have| have i got)?\\s+(?:new\\s+)?(?:in|on)\\s+(.+)$",
                                     kCaptureFlags);
  static const FixedPattern kInbox(u"^(?:my\\s+|the\\s+)?(?:\\w+\\s+)?inbox\\b", kCaptureFlags);
  // Group 1 is the whole run of modifiers and group 2 the tail: ‘my unread emails from John’ gives
  // ‘my unread ’ and ‘ from John’. An unlisted word before the mail word fails the match, so ‘show
  // me the budget email’ is no listing.
  static const FixedPattern kObject(
      u"^((?:(?:my|the|all|any|some|an?|new|unread|latest|recent|newest|incoming|more|other|today's|your|work|"
      u"business|personal|google|gmail|inbox|e-?mail|keltrap|morvane)\\s+)*)(?:e-?mails?|mail|inbox|gmail)\\b(.*)$",
      kCaptureFlags);
  static const FixedPattern kKeltrap(u"\\bkeltrap\\b");
  static const FixedPattern kMorvane(u"\\bmorvane\\b");
  static const FixedPattern kWhatMail(
      u"^what\\s+((?:unread|new)\\s+)?e-?mails?\\s+(?:do i have|have i got|are there)(.*)$", kCaptureFlags);

  std::optional<std::string> object;
  for (const FixedPattern* p : {&kCommand, &kQuestion}) {
    if (const auto c = capturesOf(*p, t)) {
      object = group(*c, 1);
      break;
    }
  }
  if (!object) {
    if (const auto c = capturesOf(kWhatsIn, t)) {
      if (!text::found(kInbox, group(*c, 1))) return std::nullopt;
      object = group(*c, 1);
    }
  }
  if (object) {
    const auto c = capturesOf(kObject, *object);
    if (!c) return std::nullopt;
    const std::string modifiers = text::lowerCasedUtf8(group(*c, 1));
    std::optional<std::string> account;
    if (text::found(kKeltrap, modifiers)) account = "keltrap";
    if (text::found(kMorvane, modifiers)) account = "morvane";
    return readMailResult(group(*c, 2), account, modifiers.find("unread") != std::string::npos);
  }
  const auto c = capturesOf(kWhatMail, t);
  if (!c) return std::nullopt;
  // The group is present for ‘new’ as well as for ‘unread’, so either word sets the flag here;
  // among the modifiers above, ‘new’ leaves it unset.
  return readMailResult(group(*c, 2), std::nullopt, (*c)[1].has_value());
}

// Each pass cuts one phrase off the front. ‘from John about the budget in my keltrap inbox’ gives
// the sender John, then the topic ‘the budget’, then the account keltrap, and nothing is left. A
// repeated phrase overwrites the earlier value. On false, values read before the failing phrase
// remain in the parameters, so they must not be used.
bool mailQualifiers(std::string_view tail, std::optional<std::string>& account, std::optional<std::string>& sender,
                    std::optional<std::string>& topic, bool& unread) {
  // The name stops at a word that opens another phrase. The lookahead does not consume that word,
  // so the next pass can start on it.
  static const FixedPattern kSender(
      u"^from\\s+(.+?)(?=\\s+(?:about|regarding|concerning|re|in|on|from|today|yesterday|this|since|that|which|"
      u"waiting|please|lately|recently|and)\\b|$)",
      kCaptureFlags);
  static const FixedPattern kAccountName(
      u"^(?:the\\s+|my\\s+)?(keltrap|morvane)(?:\\s+(?:inbox|e-?mails?|mail|account))?$", kCaptureFlags);
  static const FixedPattern kTopic(
      u"^(?:about|regarding|concerning|re)\\s+(.+?)(?=\\s+(?:from|in|on|today|yesterday|this|since)\\b|$)",
      kCaptureFlags);
  static const FixedPattern kAccount(
      u"^(?:in|on|for|at)\\s+(?:my\\s+|the\\s+)?(keltrap|morvane)(?:\\s+(?:inbox|e-?mails?|mail|account))?\\b",
      kCaptureFlags);
  static const FixedPattern kMailbox(u"^(?:in|on)\\s+(?:my\\s+|the\\s+)?(?:inbox|e-?mail|mail|gmail)\\b",
                                     kCaptureFlags);
  static const FixedPattern kUnread(u"^(unread)\\b", kCaptureFlags);
  static const FixedPattern kFiller(
      u"^(?:today|yesterday|this morning|this week|right now|now|lately|recently|waiting|still|new|please|"
      u"do i have|have i got|i have|are there|there are|and)\\b",
      kCaptureFlags);

  std::string t = trimmedOf(tail, u" \t,");
  for (std::size_t pass = 0; !t.empty(); ++pass) {
    if (pass == kMaxQualifierPasses) return false;
    std::optional<Captures> c;
    if ((c = capturesOf(kSender, t))) {
      // Accounts are tested first, because ‘from my keltrap inbox’ has the form of a sender and
      // personName would accept it.
      if (const auto a = capturesOf(kAccountName, group(*c, 1))) {
        account = text::lowerCasedUtf8(group(*a, 1));
      } else if (auto name = personName(group(*c, 1))) {
        sender = std::move(name);
      } else {
        return false;
      }
    } else if ((c = capturesOf(kTopic, t))) {
      const std::string about = trimmedOf(group(*c, 1), u" \t,.\"“”");
      if (about.empty() || text::graphemeCount(about) > kMaxTopicLength) return false;
      topic = about;
    } else if ((c = capturesOf(kAccount, t))) {
      account = text::lowerCasedUtf8(group(*c, 1));
    } else if ((c = capturesOf(kUnread, t))) {
      unread = true;
    } else if (!(c = capturesOf(kMailbox, t)) && !(c = capturesOf(kFiller, t))) {
      return false;
    }
    // `t` is valid UTF-8 since the first trim, so the whole match is exactly its first bytes.
    t = trimmedOf(std::string_view(t).substr(std::min(group(*c, 0).size(), t.size())), u" \t,");
  }
  return true;
}

// Outer punctuation goes first so that the anchored title and possessive patterns meet the name
// itself: ‘“Dr. Smith's”,’ becomes ‘Smith’. A title alone, such as ‘Mr.’, ends up empty and gives
// nothing.
std::optional<std::string> personName(std::string_view input) {
  static const FixedPattern kTitle(u"(?i)^(?:ms|mr|mrs|miss|dr|prof|mx)\\.?(?:\\s+|$)");
  static const FixedPattern kPossessive(u"(?i)(?:'s|’s)$");
  std::string name = trimmedOf(input, u" \t,;:\"“”");
  name = text::replacedAll(kPossessive, text::replacedAll(kTitle, name));
  name = trimmedOf(name, u" \t,;:\"“”.");
  if (name.empty() || text::graphemeCount(name) > kMaxNameLength || isNeverAName(text::lowerCasedUtf8(name))) {
    return std::nullopt;
  }
  return name;
}

// The readings are tried in order: a reference, the latest mail, a person tied to a mail word, and
// last a bare name. The two flags keep how the person was found, which replyMail needs for its
// context check.
std::optional<ReplySource> replySource(std::string_view input) {
  static const FixedPattern kMailWord(u"\\be-?mails?\\b|\\bmail\\b", kCaptureFlags);
  static const FixedPattern kLatest(
      u"^(?:the\\s+|my\\s+|your\\s+|an?\\s+)?(?:(?:latest|last|newest|most recent|recent)\\s+)?(?:e-?mail|mail)$",
      kCaptureFlags);
  static const FixedPattern kMailFrom(
      u"^(?:the\\s+|my\\s+|an?\\s+)?(?:(?:latest|last|newest|most recent|recent)\\s+)?(?:e-?mail|mail)\\s+from\\s+"
      u"(.+)$",
      kCaptureFlags);
  static const FixedPattern kPossessiveMail(
      u"^(.+?)(?:'s|’s|s')\\s+(?:(?:latest|last|newest|most recent|recent)\\s+)?(?:e-?mails?|mail)$", kCaptureFlags);
  // Case matters here: one to three words, each opening with a capital from A to Z, after an
  // optional title.
  static const FixedPattern kBareName(
      u"^(?:(?:Ms|Mr|Mrs|Miss|Dr|Prof|Mx)\\.?\\s+)?[A-Z][\\p{L}'’\\-]*(?:\\s+[A-Z][\\p{L}'’\\-]*){0,2}$");

  const std::string phrase = trimmedOf(input, u" \t,.;:");
  if (phrase.empty() || text::graphemeCount(phrase) > kMaxSourcePhraseLength) return std::nullopt;
  const bool mentionsMail = text::found(kMailWord, phrase);

  if (const auto selector = AgentReference::parseEnglish(phrase)) {
    // An item number names a pull request or a link, never a mail.
    if (selector->kind == AgentSelector::Kind::Number) return std::nullopt;
    return ReplySource{Source::reference(*selector), mentionsMail, false};
  }
  if (text::found(kLatest, phrase)) return ReplySource{Source::latest(), true, false};
  for (const FixedPattern* p : {&kMailFrom, &kPossessiveMail}) {
    if (const auto c = capturesOf(*p, phrase)) {
      if (auto name = personName(group(*c, 1))) return ReplySource{Source::person(*name), true, false};
    }
  }
  if (text::found(kBareName, phrase)) {
    if (auto name = personName(phrase)) return ReplySource{Source::person(*name), false, true};
  }
  return std::nullopt;
}

std::string replyInstruction(std::string_view input) {
  constexpr std::u16string_view kEdges = u" \t,;:";
  icu::UnicodeString t = text::toUnicodeString(trimmedOf(input, kEdges));
  for (const auto& [open, close] : {std::pair{u'"', u'"'}, std::pair{u'“', u'”'}, std::pair{u'\'', u'\''}}) {
    // More than two characters are required so that something lies between the quotes; a text of
    // just two quote marks stays as it is.
    if (t.length() >= 2 && t.charAt(0) == open && t.charAt(t.length() - 1) == close &&
        text::characterCount(t) > 2) {
      t = icu::UnicodeString(t, 1, t.length() - 2);
    }
  }
  return trimmedOf(text::toUtf8(t), kEdges);
}

std::optional<EnglishAgentRequest> replyMail(std::string_view t, MailReplyContext context) {
  static const FixedPattern kReply(u"^(?:reply|respond)(?:\\s+back)?\\b[,]?\\s*(.*)$", kCaptureFlags);
  static const FixedPattern kChat(u"\\b(?:line|slack|imessage|sms|text message|dm)\\b", kCaptureFlags);
  static const FixedPattern kMailWord(u"\\be-?mails?\\b", kCaptureFlags);
  // The shared words hold a single capturing group, the instruction, so it is group 1 in both
  // patterns built from them.
  static const FixedPattern kBareInstruction(u"^" KORAVO_SAY_WORDS, kCaptureFlags);
  static const FixedPattern kAddressee(u"^to\\s+(.+)$", kCaptureFlags);
  static const FixedPattern kInstructionAfter(u"^[,;:]?\\s*" KORAVO_SAY_WORDS, kCaptureFlags);
  static const FixedPattern kOnlyStops(u"^[,.]*$");

  const auto reply = capturesOf(kReply, t);
  if (!reply || !(*reply)[1]) return std::nullopt;
  const std::string rest = group(*reply, 1);
  if (text::found(kChat, t) && !text::found(kMailWord, t)) return std::nullopt;

  if (const auto c = capturesOf(kBareInstruction, rest)) {
    if (context == MailReplyContext::LineChat) return unsupported();
    return EnglishAgentRequest{
        EnglishAgentRequest::ReplyMail{Source::reference(AgentSelector::it()), replyInstruction(group(*c, 1))}};
  }

  const auto addressee = capturesOf(kAddressee, rest);
  if (!addressee) return std::nullopt;
  const std::string to = group(*addressee, 1);
  const std::vector<std::string> w = words(to);
  std::optional<ReplySource> found;
  std::string instruction;
  // The shortest run of words wins that reads as a source and is followed by something acceptable.
  // For ‘John Smith saying thanks’, ‘John’ reads as a name, but ‘Smith saying thanks’ is no
  // instruction, so the loop goes on; ‘John Smith’ leaves ‘saying thanks’, and the instruction
  // becomes ‘thanks’.
  for (std::size_t k = 1; k <= std::min(kMaxAddresseeWords, w.size()) && !found; ++k) {
    const std::string phrase = trimmedOf(text::joined(std::span(w).first(k), " "), u",:");
    const auto source = replySource(phrase);
    if (!source) continue;
    const std::string after = text::trimmedSpacesAndTabs(text::joined(std::span(w).subspan(k), " "));
    if (after.empty() || text::found(kOnlyStops, after)) {
      found = source;
    } else if (const auto c = capturesOf(kInstructionAfter, after)) {
      found = source;
      instruction = group(*c, 1);
    } else if (to.starts_with(phrase + ",") || after.starts_with(",")) {
      // Without instruction words a comma must mark the boundary, as in ‘John, thanks for the
      // file’. It was trimmed off `phrase`, so it is looked for in `to`, or at the head of `after`
      // when it stands apart.
      found = source;
      instruction = trimmedOf(after, u", ");
    }
  }
  if (!found) return std::nullopt;

  bool refused = false;
  switch (found->source.kind) {
    case Source::Kind::Reference:
      refused = context == MailReplyContext::LineChat;
      break;
    case Source::Kind::Person:
      // Outside the Mail context a person must be tied to a mail word: ‘John's email’ is accepted,
      // the bare ‘John’ refused.
      refused = context != MailReplyContext::Mail && !(found->mentionsMail && !found->nameOnly);
      break;
    // This source names mail by itself, so no context refuses it.
    case Source::Kind::Latest:
      break;
  }
  if (refused) return unsupported();
  return EnglishAgentRequest{EnglishAgentRequest::ReplyMail{found->source, replyInstruction(instruction)}};
}

#undef KORAVO_SAY_WORDS

}  // namespace koravo::EnglishAgentRules
