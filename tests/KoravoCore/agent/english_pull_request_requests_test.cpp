#include "KoravoCore/agent/english_pull_request_requests.h"

#include "english_agent_request_printer.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using R = EnglishAgentRequest;
using Scope = std::optional<std::string>;

TEST(EnglishPullRequestRequests, MergeTable) {
  const auto merge = [](std::optional<AgentSelector> selector, Scope scope) {
    return std::optional(R{R::MergePullRequest{selector, std::move(scope)}});
  };
  const auto it = AgentSelector::it();
  const std::pair<const char*, std::optional<R>> cases[] = {
      {"merge it", merge(it, std::nullopt)},
      {"merge", std::nullopt},
      {"merge   ", std::nullopt},
      {"merging it", std::nullopt},
      {"merge PR #12 in website", merge(AgentSelector::number(12), "website")},
      {"Merge pull request 7 on the repo api.v2 project", merge(AgentSelector::number(7), "api.v2")},
      {"merge website #12", merge(AgentSelector::number(12), "website")},
      {"merge design system #12", merge(AgentSelector::number(12), "design system")},
      {"merge one two three four #12", std::nullopt},  // a prefix of four words names no repository
      {"merge the first PR in api-server", merge(AgentSelector::index(0), "api-server")},
      {"merge the website PR", merge(std::nullopt, "website")},
      {"merge the PR", merge(std::nullopt, std::nullopt)},
      {"merge my open PRs", std::nullopt},
      {"merge that in website", merge(it, "website")},
      {"merge it for me in the morning light", std::nullopt},  // no repository phrase, no reference
      // ‘my’ is no scope, so the phrase does not count and the whole text is no pull-request phrase.
      {"merge the PR in my repo", std::nullopt},
      {"merge the branches", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(EnglishAgentRules::mergePullRequest(text), expected) << text;
  }
}

TEST(EnglishPullRequestRequests, ListingTable) {
  const auto prs = [](Scope scope, bool mine, bool review, bool all) {
    return std::optional(R{R::PullRequests{std::move(scope), mine, review, all}});
  };
  const auto runs = [](Scope scope) { return std::optional(R{R::Runs{std::move(scope)}}); };
  const std::pair<const char*, std::optional<R>> cases[] = {
      {"show my PRs", prs(std::nullopt, true, false, false)},
      {"any PRs waiting for my review in website", prs("website", false, true, false)},
      {"list the latest merged pull requests for design system", prs("design system", false, false, true)},
      {"show website PRs", prs("website", false, false, false)},
      {"are there PRs", std::nullopt},  // a question needs a listing word
      {"did the build pass", runs(std::nullopt)},
      {"show deploys for api", runs("api")},
      {"is the build broken on main", runs("main")},
      {"how's the pipeline going in mobile app", runs("mobile")},
      {"the build failed", std::nullopt},
      {"did the deploy work", runs(std::nullopt)},
      {"did the deploy happen", std::nullopt},
      {"show builds", std::nullopt},  // builds alone need a status word
      {"show PRs and builds", prs(std::nullopt, true, false, false)},
      {"show me the calendar", std::nullopt},
      {"show deploys for a b c d", runs("b c d")},
      {"show deploys for w x y z", runs(std::nullopt)},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(EnglishAgentRules::pullRequests(text), expected) << text;
  }
}

TEST(EnglishPullRequestRequests, RepositoryScopeTable) {
  const std::pair<const char*, Scope> cases[] = {
      {"website", "website"},
      {"the website's", "website"},
      {"my review in Design System", "Design System"},
      {"a b c", "b c"},
      {"one two three four", std::nullopt},
      {"web and app", "web"},  // dropped from the end first
      {"web and mobile", std::nullopt},
      {"api or web", std::nullopt},
      {"#12 website", std::nullopt},
      {"＃12", std::nullopt},
      {"the latest open PRs", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(EnglishAgentRules::repositoryScope(text), expected) << text;
  }
}

}  // namespace
}  // namespace koravo
