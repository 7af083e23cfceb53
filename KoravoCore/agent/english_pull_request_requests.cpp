/*
 * Reads sentences about pull requests and build or deploy runs, and commands to merge, into
 * requests that carry a repository scope when one is named. Listing first needs a command or
 * question opening, then a subject word, and takes the scope from the words around that subject.
 * Merging looks for a reference at the end of the words, with the scope in a trailing phrase or in
 * the words before the reference. Both paths pass a candidate scope through the same filter, which
 * strips everyday words from its ends.
 */
#include "KoravoCore/agent/english_pull_request_requests.h"

#include "KoravoCore/agent/english_rule_text.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/transliteration.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/locid.h>

#include <string>
#include <unordered_set>

namespace koravo::EnglishAgentRules {
namespace {

using text::FixedPattern;

constexpr std::size_t kMaxScopeWords = 3;
constexpr std::size_t kMaxScopePrefixWords = 3;

// Applied from the two ends of a phrase inward, so a listed word between two others stays: ‘house
// of cards’ keeps its ‘of’.
bool isNeverScope(const std::string& word) {
  static const std::unordered_set<std::string> kWords = {
      "the",    "a",      "an",     "my",      "our",       "your",    "mine",    "me",     "all",      "any",
      "some",   "latest", "recent", "recently", "newest",   "new",     "open",    "opened", "merged",   "closed",
      "current", "pending", "waiting", "ready", "last",      "of",      "for",     "in",     "on",       "at",
      "review", "reviews", "github", "and",     "is",        "are",     "there",   "it",     "that",     "this",
      "today",  "yesterday", "tomorrow", "week", "month",    "year",    "now",     "status", "repo",     "repository",
      "project", "app",   "prs",    "pr",      "pull",      "request", "requests", "what",  "which",    "how",
      "do",     "i",      "have",   "got",     "did",       "does",    "show",    "list",   "check",    "see",
      "view",   "display", "tell",
  };
  return kWords.contains(text::lowerCasedUtf8(word));
}

const FixedPattern& pullRequestWord() {
  static const FixedPattern kPattern(u"\\b(?:prs?|pull[ -]?requests?)\\b", kCaptureFlags);
  return kPattern;
}

// Serves two purposes: a question about runs must contain one of these words, and scopeAround
// blanks them out of a place phrase so that they do not end up in the repository's name.
const FixedPattern& statusWord() {
  static const FixedPattern kPattern(
      u"\\b(?:pass|passed|passing|fail|failed|failing|green|red|status|going|go|work|worked|working|succeed|"
      u"succeeded|finish|finished|done|complete|completed|broken|ok|okay|look|looking|doing|state|result|results|"
      u"health|healthy|how(?:'s| is| are)|hows)\\b",
      kCaptureFlags);
  return kPattern;
}

// Whether the words of `head` from some position to the end read as a reference, or `head` is a
// pull-request phrase (‘the website PR’).
bool namesPullRequest(std::string_view head) {
  static const FixedPattern kPhrase(
      u"^(?:the\\s+|this\\s+|that\\s+|my\\s+|our\\s+)?(?:\\S+\\s+)?(?:prs?|pull[ -]?requests?)$", kCaptureFlags);
  const std::vector<std::string> w = words(head);
  // Tries each tail of the words, longest first, so words in front of a reference do not hide it.
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (AgentReference::parseEnglish(text::joined(std::span(w).subspan(i), " "))) return true;
  }
  return text::found(kPhrase, head);
}

}  // namespace

// Possessives go first, then everyday words at both ends, and the length limit applies to what
// remains: ‘my website's’ gives ‘website’. An item number or a joining ‘and’ or ‘or’ gives
// nothing, as the phrase is then not one repository.
std::optional<std::string> repositoryScope(std::string_view input) {
  static const FixedPattern kPossessive(u"(?i)(?:'s|’s)$");
  std::vector<std::string> w = words(input);
  for (auto& word : w) word = text::replacedAll(kPossessive, word);
  std::size_t begin = 0;
  std::size_t end = w.size();
  while (begin < end && isNeverScope(w[begin])) ++begin;
  while (end > begin && isNeverScope(w[end - 1])) --end;
  if (end == begin || end - begin > kMaxScopeWords) return std::nullopt;
  for (std::size_t i = begin; i < end; ++i) {
    const std::string l = text::lowerCasedUtf8(w[i]);
    if (w[i].starts_with("#") || w[i].starts_with("＃") || l == "and" || l == "or") return std::nullopt;
  }
  return text::joined(std::span(w).subspan(begin, end - begin), " ");
}

// A place phrase after the subject is preferred to the words before it. ‘did the deploy for the
// website pass’ has ‘website pass’ after ‘for the’; blanking ‘pass’ leaves ‘website’. ‘is the
// website build passing’ has no place phrase, so ‘is’ is stripped from the front and ‘the website’
// is filtered to ‘website’.
std::optional<std::string> scopeAround(std::string_view input, const FixedPattern& thing) {
  static const FixedPattern kPlace(u"\\b(?:in|on|for|from|at|of)\\s+(?:the\\s+)?(.+)$", kCaptureFlags);
  static const FixedPattern kLeadingQuestion(
      u"^(?:(?:show(?: me)?|check|read|list|see|view|display|look at|get(?: me)?|fetch|give me|"
      u"what(?:'s| is| are)?|whats|any|are there|is there|do i have|have i got|did|does|is|are|was|were|has|have|"
      u"how(?:'s| is| are| many)|hows|tell me|find|which)\\s+)+",
      kCaptureFlags);

  const icu::UnicodeString t = text::toUnicodeString(input);
  const auto match = text::firstMatch(thing, t);
  if (!match) return std::nullopt;
  const std::string before = text::toUtf8(icu::UnicodeString(t, 0, match->start));
  const std::string after = text::toUtf8(icu::UnicodeString(t, match->end));
  if (const auto c = capturesOf(kPlace, after)) {
    if (auto scope = repositoryScope(text::replacedAll(statusWord(), group(*c, 1), u" "))) return scope;
  }
  return repositoryScope(text::replacedAll(kLeadingQuestion, before));
}

std::optional<EnglishAgentRequest> pullRequests(std::string_view t) {
  static const FixedPattern kCommand(
      u"^(?:show(?: me)?|check|read|list|see|view|display|look at|get(?: me)?|fetch|give me)\\b", kCaptureFlags);
  static const FixedPattern kQuestion(
      u"^(?:whats|any|are there|is there|do i have|have i got|did|does|what(?:'s| is| are)?|is|are|was|were|has|"
      u"have|how(?:'s| is| are| many)|hows|tell me|find|which)\\b",
      kCaptureFlags);
  static const FixedPattern kCiWord(
      u"\\b(?:deploy(?:s|ed|ment|ments)?|ci|ci/cd|workflows?|github actions|pipelines?)\\b", kCaptureFlags);
  static const FixedPattern kBuildWord(u"\\bbuilds?\\b", kCaptureFlags);
  static const FixedPattern kShortStatus(
      u"\\b(?:pass|passed|passing|fail|failed|failing|green|red|status|broken|succeeded)\\b", kCaptureFlags);
  static const FixedPattern kRunThing(
      u"\\b(?:deploy(?:s|ed|ment|ments)?|ci|ci/cd|workflows?|github actions|pipelines?|builds?)\\b", kCaptureFlags);
  static const FixedPattern kListWord(
      u"\\b(?:any|my|open|opened|latest|recent|recently|new|merged|review|reviews|waiting|pending|ready|all|"
      u"how many|which|what|mine)\\b",
      kCaptureFlags);
  static const FixedPattern kReview(u"\\breview(?:s|ing)?\\b", kCaptureFlags);
  static const FixedPattern kAll(u"\\b(?:latest|recent|recently|newest|new|merged|closed|last|all)\\b",
                                 kCaptureFlags);

  const bool command = text::found(kCommand, t);
  const bool question = !command && text::found(kQuestion, t);
  if (!command && !question) return std::nullopt;

  if (text::found(pullRequestWord(), t)) {
    // A question needs a listing word, so ‘did the PR pass’ is not taken as a request for a list.
    if (question && !text::found(kListWord, t)) return std::nullopt;
    auto scope = scopeAround(t, pullRequestWord());
    // Follows from the missing scope, not from the word ‘my’, and is worked out before `scope` is
    // moved from.
    const bool mine = !scope.has_value();
    return EnglishAgentRequest{
        EnglishAgentRequest::PullRequests{std::move(scope), mine, text::found(kReview, t), text::found(kAll, t)}};
  }
  // ‘Build’ is an ordinary word, so it counts only beside a status word: ‘show deploys’ asks for
  // runs, ‘show builds’ does not.
  const bool runs = text::found(kCiWord, t) || (text::found(kBuildWord, t) && text::found(kShortStatus, t));
  if (!runs) return std::nullopt;
  if (question && !text::found(statusWord(), t)) return std::nullopt;
  return EnglishAgentRequest{EnglishAgentRequest::Runs{scopeAround(t, kRunThing)}};
}

std::optional<EnglishAgentRequest> mergePullRequest(std::string_view t) {
  static const FixedPattern kMerge(u"^merge\\b(?:\\s+(.*))?$", kCaptureFlags);
  static const FixedPattern kRepositoryPhrase(
      u"^(.+?)\\s+(?:in|on|from|for|at|of)\\s+(?:the\\s+)?(?:repo(?:sitory)?\\s+)?([\\w.\\-/]+(?:\\s+[\\w.\\-]+){0,2}?)"
      u"(?:\\s+(?:repo|repository|project))?$",
      kCaptureFlags);
  static const FixedPattern kUnnamed(
      u"^(?:the\\s+|this\\s+|that\\s+|my\\s+|our\\s+)?(?:([\\w.\\-/]+(?:\\s+[\\w.\\-/]+)?)\\s+)?"
      u"(?:prs?|pull[ -]?requests?)$",
      kCaptureFlags);
  using Merge = EnglishAgentRequest::MergePullRequest;

  const auto merge = capturesOf(kMerge, t);
  if (!merge || !(*merge)[1]) return std::nullopt;
  const std::string rest = text::trimmedSpacesAndTabs(group(*merge, 1));
  if (rest.empty()) return std::nullopt;

  std::string x = rest;
  std::optional<std::string> phraseScope;
  // The trailing phrase is split off only if the words before it name a pull request and the words
  // after it pass as a scope; otherwise `x` stays the whole text and is read below without a
  // phrase scope.
  if (const auto c = capturesOf(kRepositoryPhrase, rest); c && (*c)[1] && (*c)[2]) {
    if (namesPullRequest(group(*c, 1))) {
      if (auto scope = repositoryScope(group(*c, 2))) {
        x = group(*c, 1);
        phraseScope = std::move(scope);
      }
    }
  }

  const std::vector<std::string> w = words(x);
  for (std::size_t i = 0; i < w.size(); ++i) {
    const auto selector = AgentReference::parseEnglish(text::joined(std::span(w).subspan(i), " "));
    if (!selector) continue;
    if (i == 0) return EnglishAgentRequest{Merge{selector, phraseScope}};
    // Up to three words before the reference may name the repository, though a scope from the
    // trailing phrase takes precedence. If they hold no scope, the loop goes on to a shorter tail.
    if (i <= kMaxScopePrefixWords) {
      if (auto scope = repositoryScope(text::joined(std::span(w).first(i), " "))) {
        return EnglishAgentRequest{Merge{selector, phraseScope ? phraseScope : scope}};
      }
    }
  }

  const auto c = capturesOf(kUnnamed, x);
  if (!c) return std::nullopt;
  if (!(*c)[1]) return EnglishAgentRequest{Merge{std::nullopt, phraseScope}};
  auto scope = repositoryScope(group(*c, 1));
  // Words before ‘PR’ that are no scope, as in ‘latest PR’, give nothing here instead of a merge
  // request with the scope left out.
  if (!scope) return std::nullopt;
  return EnglishAgentRequest{Merge{std::nullopt, phraseScope ? phraseScope : scope}};
}

}  // namespace koravo::EnglishAgentRules
