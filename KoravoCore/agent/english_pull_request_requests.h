// The English code-hosting rules: merging a pull request (‘merge PR #12 in website’), listing pull
// requests (‘any PRs waiting for my review’) and CI workflow runs (‘did the build pass’).
#pragma once

#include "KoravoCore/agent/english_agent_request.h"
#include "KoravoCore/text/fixed_pattern.h"

#include <optional>
#include <string>
#include <string_view>

namespace koravo::EnglishAgentRules {

std::optional<EnglishAgentRequest> mergePullRequest(std::string_view normalized);
// A PullRequests or Runs request, or nothing.
std::optional<EnglishAgentRequest> pullRequests(std::string_view normalized);

// One to three words of the text that can name a repository (‘website’, ‘design system’), or nothing.
std::optional<std::string> repositoryScope(std::string_view text);
// The repository named around the first match of `thing` (the words for pull requests or for runs).
std::optional<std::string> scopeAround(std::string_view text, const text::FixedPattern& thing);

}  // namespace koravo::EnglishAgentRules
