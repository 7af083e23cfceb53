// A code host the agent asks about pull requests and runs, and merges through.
#pragma once

#include "KoravoCore/agent/agent_block.h"
#include "KoravoCore/agent/connector_github.h"
#include "KoravoCore/agent/github_query.h"
#include "KoravoCore/agent/pull_request_merge_rules.h"
#include "app/agent/connector.h"

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace koravo {

// A value, or the user-facing reason there is none.
template <typename T>
struct CodeHostResult {
  std::optional<T> value;
  std::string failure;

  static CodeHostResult success(T v) { return {std::move(v), {}}; }
  static CodeHostResult failed(std::string reason) { return {std::nullopt, std::move(reason)}; }
  bool ok() const { return value.has_value(); }
};

class CodeHost : public Connector {
 public:
  using PullRequestState = GitHubOutput::PullRequestState;

  // The signed-in account's login.
  virtual QCoro::Task<CodeHostResult<std::string>> login() = 0;
  // The names ("owner/name") of the repositories the account works on.
  virtual QCoro::Task<CodeHostResult<std::vector<std::string>>> repositoryNames() = 0;
  // Open pull requests: the account's own, those awaiting its review, or all it is involved in; in the
  // repository the scope names when there is one.
  virtual QCoro::Task<CodeHostResult<std::vector<AgentBlock::PRRow>>> pullRequests(
      GitHubQuery::PullRequests query) = 0;
  // The latest workflow runs of the repository the scope names.
  virtual QCoro::Task<CodeHostResult<std::vector<AgentBlock::RunRow>>> runs(GitHubQuery::Runs query) = 0;
  // One pull request in full, with the state the merge rules judge.
  virtual QCoro::Task<CodeHostResult<PullRequestState>> pullRequest(std::string repo, std::int64_t number) = 0;
  // The method a merge uses in this repository; an empty optional when it allows none.
  virtual QCoro::Task<CodeHostResult<std::optional<MergeMethod>>> mergeMethod(std::string repo) = 0;
  // Merges exactly the head commit that was checked; a newer push makes it fail instead.
  virtual QCoro::Task<CodeHostResult<bool>> merge(std::string repo, std::int64_t number, MergeMethod method,
                                                  std::string headSHA) = 0;
};

}  // namespace koravo
