// The GitHub connector: the `gh` command-line tool found on the search path, run without a shell, one
// command at a time, off the main thread. Without the tool it reports itself unavailable.
#pragma once

#include "KoravoCore/support/clock.h"
#include "app/agent/code_host.h"
#include "platform/ports/process_runner.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

class GitHubService final : public QObject, public CodeHost {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kCommandTimeout = std::chrono::seconds(30);
  // Repository names are read again after this long.
  static constexpr Duration kRepositoryCacheAge = std::chrono::minutes(10);

  // `searchPath` is where the tool is looked for (a PATH value), once, on first use.
  GitHubService(ProcessRunner& runner, const Clock& clock, std::string searchPath,
                std::chrono::milliseconds commandTimeout = kCommandTimeout, QObject* parent = nullptr);

  std::string id() const override { return "gh"; }
  std::string displayName() const override { return "GitHub（gh）"; }
  bool isAvailable() const override { return toolPath().has_value(); }

  QCoro::Task<CodeHostResult<std::string>> login() override;
  QCoro::Task<CodeHostResult<std::vector<std::string>>> repositoryNames() override;
  QCoro::Task<CodeHostResult<std::vector<AgentBlock::PRRow>>> pullRequests(GitHubQuery::PullRequests query) override;
  QCoro::Task<CodeHostResult<std::vector<AgentBlock::RunRow>>> runs(GitHubQuery::Runs query) override;
  QCoro::Task<CodeHostResult<PullRequestState>> pullRequest(std::string repo, std::int64_t number) override;
  QCoro::Task<CodeHostResult<std::optional<MergeMethod>>> mergeMethod(std::string repo) override;
  QCoro::Task<CodeHostResult<bool>> merge(std::string repo, std::int64_t number, MergeMethod method,
                                          std::string headSHA) override;

  // The tool as found on first use; none when it is not installed.
  std::optional<std::string> toolPath() const;

 private:
  struct Command {
    std::optional<std::string> output;  // none: the tool is missing, did not start or failed
    bool missing = false;
  };
  // Runs `gh` with the arguments on a worker thread.
  QCoro::Task<Command> gh(std::vector<std::string> arguments);
  QCoro::Task<CodeHostResult<std::vector<std::string>>> cachedRepositoryNames();
  QCoro::Task<std::optional<std::string>> resolve(const std::optional<std::string>& scope, std::string& failure);

  ProcessRunner& runner_;
  const Clock& clock_;
  const std::string searchPath_;
  const std::chrono::milliseconds commandTimeout_;
  mutable std::once_flag lookedUp_;
  mutable std::optional<std::string> tool_;
  // Commands never overlap; shared with the workers that run them.
  std::shared_ptr<std::mutex> commandMutex_ = std::make_shared<std::mutex>();
  std::optional<std::string> loginCache_;
  struct RepoCache {
    std::vector<std::string> names;
    TimePoint at;
  };
  std::optional<RepoCache> repoCache_;
};

}  // namespace koravo
