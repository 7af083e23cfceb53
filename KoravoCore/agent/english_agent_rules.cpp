/*
 * Reduces an English request to its bare wording and reads two kinds of it: a yes or no, and a
 * request to open something. Text arrives as UTF-8, is matched as ICU UTF-16 and goes back out as
 * UTF-8. normalize has to run before openApp, whose verb pattern is anchored at the start and
 * would miss "please open Slack"; confirmation does its own cleaning. Input that fits no rule
 * gives an empty optional, so a caller can try another reading.
 */
#include "KoravoCore/agent/english_agent_rules.h"

#include "KoravoCore/agent/english_rule_text.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/locid.h>

#include <memory>

namespace koravo::EnglishAgentRules {
namespace {

using text::FixedPattern;

// The matcher must already hold a match. Entry g is group g: a group that took no part stays as an
// empty entry, so later groups keep their numbers.
Captures capturesFrom(icu::RegexMatcher& m) {
  Captures out;
  UErrorCode status = U_ZERO_ERROR;
  for (int32_t g = 0; g <= m.groupCount(); ++g) {
    if (m.start(g, status) < 0) {
      out.emplace_back(std::nullopt);
    } else {
      out.emplace_back(text::toUtf8(m.group(g, status)));
    }
  }
  return out;
}

// "tab", "window" and "browser" name no browser and give nothing, so "in a new tab" can be cut
// from a request without choosing one.
std::optional<std::string> browserNamed(icu::UnicodeString what) {
  what.toLower(icu::Locale::getRoot());
  const std::string w = text::toUtf8(what);
  if (w == "chrome" || w == "google chrome") return "Chrome";
  if (w == "safari") return "Safari";
  if (w == "firefox") return "Firefox";
  if (w == "arc") return "Arc";
  if (w == "edge") return "Edge";
  if (w == "brave") return "Brave";
  return std::nullopt;
}

// A run of spaces separates once, so "a  b" counts 2; a tab does not separate.
std::size_t spaceSeparatedWordCount(std::string_view s) {
  std::size_t count = 0;
  bool inWord = false;
  for (const char c : s) {
    if (c == ' ') {
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      ++count;
    }
  }
  return count;
}

}  // namespace

std::optional<Captures> capturesOf(const FixedPattern& pattern, std::string_view input) {
  // The ICU matcher refers to this string instead of copying it, so it has to outlive the matcher.
  const icu::UnicodeString t = text::toUnicodeString(input);
  auto m = pattern.matcher(t);
  UErrorCode status = U_ZERO_ERROR;
  if (!m->find(0, status) || U_FAILURE(status)) return std::nullopt;
  return capturesFrom(*m);
}

std::string trimmedOf(std::string_view input, std::u16string_view set) {
  return text::trimmedBy(input, [set](char32_t c) {
    // The set holds UTF-16 units. Without the range test the cast would turn U+1002E into '.' and
    // trim it.
    return c <= 0xFFFF && set.find(static_cast<char16_t>(c)) != std::u16string_view::npos;
  });
}

std::string normalize(std::string_view input, bool forReply) {
  static const FixedPattern kApostrophes(u"[’‘]");
  static const FixedPattern kFinalMarks(u"[?!]+$|\\.+$");
  static const FixedPattern kOpener(
      u"(?i)^(?:please|hey|hi|ok|okay|now|just|and|so|then|can you|could you|would you|will you|go ahead and|"
      u"i want you to|i would like you to|i'd like you to|i need you to|i want to|i'd like to|let's|let us)[,]?\\s+");
  static const FixedPattern kTail(u"(?i)[,]?\\s+(?:please|for me|thanks|thank you|now|right now)$");
  static const FixedPattern kReplyTail(u"(?i),\\s*please$");

  icu::UnicodeString t = text::trimmedWhiteSpace(text::toUnicodeString(input));
  t = kApostrophes.replaceAll(t, u"'");
  // Final marks go before the tails, which are anchored at the end: "open Slack please?" would
  // otherwise keep its "please".
  t = kFinalMarks.replaceAll(t, u"");
  const FixedPattern& tail = forReply ? kReplyTail : kTail;
  // One pass takes at most one opener and one tail. "hey can you please open Slack for me thanks"
  // becomes "can you please open Slack for me", then "please open Slack", then "open Slack".
  for (int pass = 0; pass < 4; ++pass) {
    t = kOpener.replaceAll(t, u"");
    t = tail.replaceAll(t, u"");
  }
  return text::toUtf8(text::trimmedWhiteSpace(t));
}

std::optional<bool> confirmation(std::string_view utterance) {
  static const FixedPattern kOther(u"[^a-z' ]");
  static const FixedPattern kSpaces(u"\\s+");
  static const FixedPattern kYes(
      u"^(?:yes|yeah|yep|yup|ok|okay|sure|confirm|confirmed|do it|go ahead|add it|create it|send it|book it|save it|"
      u"looks good|sounds good|that's right|that's correct|correct|please do|go for it|approve)(?: please)?$");
  static const FixedPattern kNo(
      u"^(?:no|nope|cancel|stop|never ?mind|don't|do not|abort|close|dismiss|forget it|scratch that|cancel that|"
      u"don't do it)(?: please)?$");

  icu::UnicodeString t = text::toUnicodeString(utterance);
  t.toLower(icu::Locale::getRoot());
  // Lower case has to come first, since kOther blanks whatever is not a-z, an apostrophe or a
  // space. "Yes, please!" ends as "yes please". The answer patterns span the whole text, so "yes
  // but later" is no answer.
  t = kSpaces.replaceAll(kOther.replaceAll(t, u" "), u" ");
  t = text::trimmedSpacesAndTabs(t);
  if (kYes.found(t)) return true;
  if (kNo.found(t)) return false;
  return std::nullopt;
}

std::optional<EnglishAgentRequest> openApp(std::string_view normalized) {
  static const FixedPattern kOpen(
      u"(?i)^(?:open(?: up)?|launch|start|bring up|pull up|fire up|switch to|go to|take me to)\\s+(?<object>.+)$");
  static const FixedPattern kBrowser(
      u"(?i)\\s+(?:in|on|with|using)\\s+(?:a\\s+|the\\s+|my\\s+)?(?:new\\s+)?"
      u"(?<what>tab|window|browser|chrome|google chrome|safari|firefox|arc|edge|brave)(?:\\s+(?:tab|window))?$");
  static const FixedPattern kLeadingArticle(u"(?i)^(?:up\\s+)?(?:the\\s+|my\\s+|our\\s+)");
  static const FixedPattern kTrailingNoun(
      u"(?i)\\s+(?:app|application|website|web site|site|web page|page|for me|please)$");
  static const FixedPattern kUnreadReference(
      u"(?i)^(?:it|this|that|them|these|those|one|the first|first|second|third|#\\d+|number \\d+|\\d+)\\b");
  static const FixedPattern kCreation(u"(?i)^(?:an?|new|another)\\s");

  const icu::UnicodeString n = text::toUnicodeString(normalized);
  const auto open = text::firstMatch(kOpen, n);
  if (!open) return std::nullopt;
  icu::UnicodeString object = *open->groups[1];

  std::optional<std::string> browser;
  // The browser phrase is read only at the end and cut before the name is tidied: "the Slack app
  // in Chrome" leaves "the Slack app", then "Slack".
  if (const auto b = text::firstMatch(kBrowser, object)) {
    browser = browserNamed(*b->groups[1]);
    object = icu::UnicodeString(object, 0, b->start);
  }
  object = kTrailingNoun.replaceAll(kLeadingArticle.replaceAll(object, u""), u"");
  const std::string query = trimmedOf(text::toUtf8(object), u" ,.");
  if (query.empty()) return std::nullopt;

  // References to shown items are tried before names, so that a query which parses as a selector
  // is not opened as an application.
  if (const auto selector = AgentReference::parseEnglish(query)) {
    return EnglishAgentRequest{EnglishAgentRequest::OpenShown{*selector, browser}};
  }
  // Pointing words that gave no selector, and things to be made such as "a new document", are not
  // names. kLeadingArticle leaves "a" and "new" in place so that kCreation can see them.
  if (text::found(kUnreadReference, query) || text::found(kCreation, query)) return std::nullopt;
  // Five words or more are taken for a sentence; "Visual Studio Code Insiders" has four and
  // passes.
  if (spaceSeparatedWordCount(query) >= 5) return std::nullopt;
  return EnglishAgentRequest{EnglishAgentRequest::OpenApp{query, browser}};
}

std::optional<Captures> captures(std::string_view pattern, std::string_view input) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  const std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(text::toUnicodeString(pattern), kCaptureFlags, parseError, status));
  if (U_FAILURE(status) || !compiled) return std::nullopt;
  const icu::UnicodeString t = text::toUnicodeString(input);
  // The matcher uses both the compiled pattern and t; declared last, it is destroyed first.
  const std::unique_ptr<icu::RegexMatcher> m(compiled->matcher(t, status));
  if (U_FAILURE(status) || !m || !m->find(0, status) || U_FAILURE(status)) return std::nullopt;
  return capturesFrom(*m);
}

std::vector<std::string> words(std::string_view input) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The loop runs one step past the end so that the last word is closed like the others; empty
  // pieces are dropped.
  for (std::size_t i = 0; i <= input.size(); ++i) {
    if (i == input.size() || input[i] == ' ' || input[i] == '\t' || input[i] == '\n') {
      if (i > start) out.emplace_back(input.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

}  // namespace koravo::EnglishAgentRules
