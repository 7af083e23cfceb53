// Reading what the GitHub command-line tool prints (its JSON output) into the agent's records, and
// choosing the repository a spoken scope means.
#pragma once

#include "KoravoCore/agent/agent_block.h"
#include "KoravoCore/agent/pull_request_merge_rules.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::GitHubOutput {

// "2024-05-01T09:30:00Z" (fractions and numeric offsets allowed); none for anything else.
std::optional<AgentInstant> parseTimestamp(std::string_view text);

// Each reader gives none when the output is not the JSON it expects.
// `gh repo list --json nameWithOwner`
std::optional<std::vector<std::string>> repositoryNames(std::string_view output);
// `gh search prs --json id,number,title,author,repository,updatedAt,state,isDraft`
std::optional<std::vector<AgentBlock::PRRow>> pullRequestRows(std::string_view output);
// `gh run list --json databaseId,displayTitle,workflowName,headBranch,status,conclusion,createdAt`
std::optional<std::vector<AgentBlock::RunRow>> runRows(std::string_view output, std::string_view repo);

struct PullRequestState {
  AgentBlock::PRDetail detail;
  MergeSnapshot snapshot;
  bool operator==(const PullRequestState&) const = default;
};
// `gh pr view --json id,number,title,author,state,isDraft,headRefName,headRefOid,additions,deletions,
// changedFiles,reviewDecision,mergeable,mergeStateStatus,statusCheckRollup,body`
std::optional<PullRequestState> pullRequestState(std::string_view output, std::string_view repo);
// `gh repo view --json squashMergeAllowed,mergeCommitAllowed,rebaseMergeAllowed`: the preferred
// allowed method, or an empty optional inside when none is allowed.
std::optional<std::optional<MergeMethod>> allowedMergeMethod(std::string_view output);

// "owner/name" of letters, digits, '-', '_' and '.', neither part starting with '-' nor being "." or "..":
// a name that can never be read as an option of the tool nor step out of a repository's API path.
bool isRepositoryName(std::string_view name);

// The repository a scope names among `names` ("owner/name"): the full name, else the name part, compared
// ignoring ASCII case; else the one name containing the scope. None when no single repository fits.
std::optional<std::string> resolveRepository(std::string_view scope, const std::vector<std::string>& names);

}  // namespace koravo::GitHubOutput
