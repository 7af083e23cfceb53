/*
 * Checks the first steps of reading an English request: stripping polite words, reading a yes or
 * no, and recognising a request to open something, together with the regex and word-splitting
 * helpers. Text is expected to be normalised before it reaches the open rule, which does not strip
 * openers itself. An empty optional means that the rule does not apply, which differs from a
 * negative answer. Requests are compared as whole values, and the included printer makes a
 * mismatch readable.
 */
#include "KoravoCore/agent/english_agent_rules.h"

#include "english_agent_request_printer.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using R = EnglishAgentRequest;

// Openers are taken from the front and closers from the end, up to four of each. In the long case
// hey, hi, ok and now go, so the fifth word, just, stays. For a reply the end may belong to the
// message itself: "saying thanks" is kept whole, and please goes only when a comma sets it apart.
TEST(EnglishAgentRules, NormalizeTable) {
  struct Case {
    const char* text;
    bool forReply;
    const char* expected;
  };
  const Case cases[] = {
      {"Please, can you open Slack in Chrome?", false, "open Slack in Chrome"},
      {"ok so just tell me what's new, thanks!!", false, "tell me what's new"},
      {"  okay, then, let's check mail for me please  ", false, "check mail"},
      {"hey hi ok now just show PRs please thanks for me now", false, "just show PRs"},  // four of each at most
      {"What’s new?", false, "What's new"},
      {"done...", false, "done"},
      {"really?...", false, "really?"},  // one pass: only the final run goes
      {"please.", false, "please"},      // an opener needs text after it
      {"please", false, "please"},
      {"   ", false, ""},
      {"...", false, ""},
      {"saying thanks, please", true, "saying thanks"},
      {"saying thanks", true, "saying thanks"},
      {"saying thanks please", true, "saying thanks please"},
      {"reply saying see you now", true, "reply saying see you now"},
      {"reply saying see you now", false, "reply saying see you"},
      {"So\nreply to John", false, "reply to John"},  // \s after the opener takes a line break
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EnglishAgentRules::normalize(c.text, c.forReply), c.expected) << c.text;
  }
}

// There are three outcomes: yes, no, and neither. The whole utterance has to be an answer, so
// "yes, send it" decides nothing. The curly apostrophe in don’t is not folded here, unlike in
// normalize, and that spelling also gives no answer.
TEST(EnglishAgentRules, ConfirmationTable) {
  const std::pair<const char*, std::optional<bool>> cases[] = {
      {"Yes please.", true},      {"Sounds good", true},        {"  OK!  ", true},
      {"that's right", true},     {"go for it, please", true},  {"never mind", false},
      {"nevermind", false},       {"don't", false},             {"Don't do it.", false},
      {"don’t", std::nullopt},    {"yes, send it", std::nullopt}, {"", std::nullopt},
      {"yes 2", true},            {"no no", std::nullopt},      {"sí", std::nullopt},
  };
  for (const auto& [utterance, expected] : cases) {
    EXPECT_EQ(EnglishAgentRules::confirmation(utterance), expected) << utterance;
  }
}

// References to items already shown are tried as such and not as app names: "the first one"
// becomes index 0, and "PR #12" becomes number 12. A name may have up to four words once my or the
// is gone. The browser is cut off the end, and its name is given in a standard form, so "my google
// chrome window" gives Chrome.
TEST(EnglishAgentRules, OpenAppTable) {
  const std::pair<const char*, std::optional<R>> cases[] = {
      {"open Slack in Chrome", R{R::OpenApp{"Slack", "Chrome"}}},
      {"launch notion on my google chrome window", R{R::OpenApp{"notion", "Chrome"}}},
      {"go to github with Firefox", R{R::OpenApp{"github", "Firefox"}}},
      {"pull up the docs site in a new tab", R{R::OpenApp{"docs", std::nullopt}}},
      {"Open the Google Calendar app", R{R::OpenApp{"Google Calendar", std::nullopt}}},
      {"open up my budget sheet.", R{R::OpenApp{"budget sheet", std::nullopt}}},
      {"open the first one in a new tab", R{R::OpenShown{AgentSelector::index(0), std::nullopt}}},
      {"open PR #12 in Safari", R{R::OpenShown{AgentSelector::number(12), "Safari"}}},
      {"switch to that link", R{R::OpenShown{AgentSelector::it(), std::nullopt}}},
      {"open them", std::nullopt},
      {"open number 0", std::nullopt},  // a reference form that reads as no item
      {"open a new document", std::nullopt},
      {"open another window", std::nullopt},
      {"open my project tracker board for sales", std::nullopt},  // five words
      {"open project tracker board sales", R{R::OpenApp{"project tracker board sales", std::nullopt}}},
      {"open the app", R{R::OpenApp{"app", std::nullopt}}},  // the noun goes only after a word
      {"open , .", std::nullopt},                           // nothing left to open
      {"open", std::nullopt},
      {"opening hours", std::nullopt},
      {"please open Slack", std::nullopt},  // the rule reads normalised text only
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(EnglishAgentRules::openApp(text), expected) << text;
  }
}

TEST(EnglishAgentRules, CapturesAndWords) {
  using C = EnglishAgentRules::Captures;
  // Entry 0 is the whole match and the groups follow in order. Matching ignores case, and the dot
  // also takes a line break, so text on a second line is not lost.
  EXPECT_EQ(EnglishAgentRules::captures("^merge\\b(?:\\s+(.*))?$", "MERGE it\nnow"), (C{"MERGE it\nnow", "it\nnow"}));
  EXPECT_EQ(EnglishAgentRules::captures("^merge\\b(?:\\s+(.*))?$", "merge"), (C{"merge", std::nullopt}));
  // A group that took no part keeps its place as an empty optional, so the later groups don't
  // shift. The pattern has no anchor and is found in the middle of the text.
  EXPECT_EQ(EnglishAgentRules::captures("(a)|(b)", "xb"), (C{"b", std::nullopt, "b"}));
  EXPECT_EQ(EnglishAgentRules::captures("^merge", "emerge"), std::nullopt);
  // A pattern that does not compile gives the same result as no match; no exception reaches the
  // caller.
  EXPECT_EQ(EnglishAgentRules::captures("(unclosed", "unclosed"), std::nullopt);
  // Runs of spaces, tabs and line breaks count as one separator, and no empty words appear at
  // either end.
  EXPECT_EQ(EnglishAgentRules::words(" a\tb\n\nc  d "), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_TRUE(EnglishAgentRules::words(" \t\n").empty());
}

}  // namespace
}  // namespace koravo
