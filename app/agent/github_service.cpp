/*
 * Answers questions about GitHub and merges pull requests by running the `gh` tool. A public call
 * builds an argument list, awaits gh() and, where it needs data, has the output parsed; a missing
 * tool, a failed command or unreadable output comes back as a localized failure. gh() runs the
 * process on a worker, and a shared mutex puts the commands of one service in sequence. The login
 * and the repository names are cached only after a success, so a failed read is tried again on the
 * next call.
 */
#include "app/agent/github_service.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/text/utf8.h"
#include "app/speech/background_call.h"

namespace koravo {

namespace {

std::string notInstalled() { return localized("GitHub（gh）がインストールされていません"); }
std::string readFailed() { return localized("GitHubから情報を取得できませんでした"); }
std::string unknownRepository() { return localized("どのリポジトリか分かりませんでした"); }

// Picks the message for a command without output: `missing` means the tool was not found, and
// false stands for any other reason, such as output that is not valid UTF-8.
template <typename T>
CodeHostResult<T> failedCommand(bool missing) {
  return CodeHostResult<T>::failed(missing ? notInstalled() : readFailed());
}

}  // namespace

GitHubService::GitHubService(ProcessRunner& runner, const Clock& clock, std::string searchPath,
                             std::chrono::milliseconds commandTimeout, QObject* parent)
    : QObject(parent), runner_(runner), clock_(clock), searchPath_(std::move(searchPath)),
      commandTimeout_(commandTimeout) {}

std::optional<std::string> GitHubService::toolPath() const {
  // The lookup runs once even if several threads ask together, and a miss is kept as well: a tool
  // installed later is not seen by this object.
  std::call_once(lookedUp_, [this] { tool_ = runner_.findExecutable("gh", searchPath_); });
  return tool_;
}

// The returned output is set only for a successful run with valid UTF-8. `missing` is set only
// when no tool was found, and then no worker is started.
QCoro::Task<GitHubService::Command> GitHubService::gh(std::vector<std::string> arguments) {
  const auto tool = toolPath();
  if (!tool) co_return Command{std::nullopt, true};
  ProcessRequest request;
  request.arguments = {*tool};
  request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
  request.timeout = commandTimeout_;
  // The worker holds nothing of this object, which may be gone before the tool ends.
  BackgroundCall<Command> call(this, [runner = &runner_, serial = commandMutex_, request = std::move(request)] {
    // The worker's own shared pointer keeps the mutex alive after the service is gone. The runner
    // is a plain pointer and has to outlive the workers. Waiting here comes before run(), so time
    // spent behind another command does not count against this command's timeout.
    std::lock_guard lock(*serial);
    ProcessResult result = runner->run(request);
    Command command;
    if (result.succeeded() && text::isValidUtf8(result.standardOutput)) {
      command.output = std::move(result.standardOutput);
    }
    return command;
  });
  Command command = co_await call;
  co_return command;
}

QCoro::Task<CodeHostResult<std::string>> GitHubService::login() {
  // Once read, the login is kept for the life of the object.
  if (loginCache_) co_return CodeHostResult<std::string>::success(*loginCache_);
  std::vector<std::string> arguments = {"api", "user", "--jq", ".login"};
  const Command command = co_await gh(std::move(arguments));
  if (!command.output) co_return failedCommand<std::string>(command.missing);
  const std::string name = text::trimmed(*command.output);
  // Trimming removes the line end of the output; a space, newline or slash still inside means the
  // text is no login name. For example \"octo\\n\" gives \"octo\", while \"not found\" is refused
  // and not cached.
  if (name.empty() || name.find_first_of(" \n/") != std::string::npos) {
    co_return CodeHostResult<std::string>::failed(readFailed());
  }
  loginCache_ = name;
  co_return CodeHostResult<std::string>::success(name);
}

QCoro::Task<CodeHostResult<std::vector<std::string>>> GitHubService::repositoryNames() {
  co_return co_await cachedRepositoryNames();
}

QCoro::Task<CodeHostResult<std::vector<std::string>>> GitHubService::cachedRepositoryNames() {
  using Result = CodeHostResult<std::vector<std::string>>;
  // The comparison is strict: with the limit of 10 minutes, a list aged 9 min 59 s is served from
  // the cache and one aged exactly 10 min is read again.
  if (repoCache_ && clock_.now() - repoCache_->at < kRepositoryCacheAge) co_return Result::success(repoCache_->names);
  std::vector<std::string> arguments = {"repo", "list", "--json", "nameWithOwner", "--limit", "200"};
  const Command command = co_await gh(std::move(arguments));
  if (!command.output) co_return failedCommand<std::vector<std::string>>(command.missing);
  auto names = GitHubOutput::repositoryNames(*command.output);
  if (!names) co_return Result::failed(readFailed());
  // The time is taken after the command has ended, so the age counts from the answer, not from the
  // request. The names are copied into the cache first because the next line moves them out.
  repoCache_ = RepoCache{*names, clock_.now()};
  co_return Result::success(std::move(*names));
}

// Has three outcomes: a repository; none with `failure` untouched, when no scope was given; none
// with `failure` filled, when the names could not be read or nothing matched. Callers must pass in
// an empty `failure` to tell the last two apart. Both references point into the caller, which has
// to stay alive until this task ends, as it does when it awaits the task directly.
QCoro::Task<std::optional<std::string>> GitHubService::resolve(const std::optional<std::string>& scope,
                                                               std::string& failure) {
  if (!scope || scope->empty()) co_return std::nullopt;
  const auto names = co_await cachedRepositoryNames();
  if (!names.ok()) {
    failure = names.failure;
    co_return std::nullopt;
  }
  auto repo = GitHubOutput::resolveRepository(*scope, *names.value);
  if (!repo) failure = unknownRepository();
  co_return repo;
}

QCoro::Task<CodeHostResult<std::vector<AgentBlock::PRRow>>> GitHubService::pullRequests(
    GitHubQuery::PullRequests query) {
  using Result = CodeHostResult<std::vector<AgentBlock::PRRow>>;
  if (!isAvailable()) co_return Result::failed(notInstalled());
  std::string failure;
  const auto repo = co_await resolve(query.scope, failure);
  // A missing repository alone is no error here, since a query without a scope searches across
  // repositories; only the failure text decides.
  if (!failure.empty()) co_return Result::failed(failure);
  std::vector<std::string> arguments = {"search", "prs", "--state", "open", "--limit", "30", "--json",
                                        "id,number,title,author,repository,updatedAt,state,isDraft"};
  // The two filters add up when both are set. With neither set, all plus a repository lists that
  // repository's open pull requests without a person filter, while all without a repository, or a
  // repository without all, is narrowed to those involving the account.
  if (query.mine) arguments.push_back("--author=@me");
  if (query.review) arguments.push_back("--review-requested=@me");
  // Without a repository, "all" still means the account's own world, not every pull request there is.
  if (!query.mine && !query.review && (!query.all || !repo)) arguments.push_back("--involves=@me");
  if (repo) arguments.insert(arguments.end(), {"--repo", *repo});
  const Command command = co_await gh(std::move(arguments));
  if (!command.output) co_return failedCommand<std::vector<AgentBlock::PRRow>>(command.missing);
  auto rows = GitHubOutput::pullRequestRows(*command.output);
  if (!rows) co_return Result::failed(readFailed());
  co_return Result::success(std::move(*rows));
}

QCoro::Task<CodeHostResult<std::vector<AgentBlock::RunRow>>> GitHubService::runs(GitHubQuery::Runs query) {
  using Result = CodeHostResult<std::vector<AgentBlock::RunRow>>;
  if (!isAvailable()) co_return Result::failed(notInstalled());
  std::string failure;
  const auto repo = co_await resolve(query.scope, failure);
  // Runs are listed for one repository, so unlike in pullRequests() an absent scope is a failure.
  // resolve() leaves the text empty in that case, and the unknown-repository message fills in.
  if (!repo) co_return Result::failed(failure.empty() ? unknownRepository() : failure);
  std::vector<std::string> arguments = {"run", "list", "--repo", *repo, "--limit", "20", "--json",
                                        "databaseId,displayTitle,workflowName,headBranch,status,conclusion,createdAt"};
  const Command command = co_await gh(std::move(arguments));
  if (!command.output) co_return failedCommand<std::vector<AgentBlock::RunRow>>(command.missing);
  // The requested fields do not include the repository, so its name is handed to the parser
  // separately.
  auto rows = GitHubOutput::runRows(*command.output, *repo);
  if (!rows) co_return Result::failed(readFailed());
  co_return Result::success(std::move(*rows));
}

QCoro::Task<CodeHostResult<CodeHost::PullRequestState>> GitHubService::pullRequest(std::string repo,
                                                                                    std::int64_t number) {
  using Result = CodeHostResult<PullRequestState>;
  // The name comes from the caller and not from resolve(), so its form is checked before it
  // becomes an argument.
  if (!GitHubOutput::isRepositoryName(repo)) co_return Result::failed(unknownRepository());
  // A number below 1 names no pull request, and "-5" would read as an option of the tool.
  if (number < 1) co_return Result::failed(readFailed());
  std::vector<std::string> arguments = {
      "pr", "view", std::to_string(number), "--repo", repo, "--json",
      "id,number,title,author,state,isDraft,headRefName,headRefOid,additions,deletions,changedFiles,"
      "reviewDecision,mergeable,mergeStateStatus,statusCheckRollup,body"};
  const Command command = co_await gh(std::move(arguments));
  if (!command.output) co_return failedCommand<PullRequestState>(command.missing);
  auto state = GitHubOutput::pullRequestState(*command.output, repo);
  if (!state) co_return Result::failed(readFailed());
  co_return Result::success(std::move(*state));
}

// Turns the three merge settings of the repository into the method value that merge() takes;
// output the parser cannot use is a failed read.
QCoro::Task<CodeHostResult<std::optional<MergeMethod>>> GitHubService::mergeMethod(std::string repo) {
  using Result = CodeHostResult<std::optional<MergeMethod>>;
  if (!GitHubOutput::isRepositoryName(repo)) co_return Result::failed(unknownRepository());
  std::vector<std::string> arguments = {"repo", "view", repo, "--json",
                                        "squashMergeAllowed,mergeCommitAllowed,rebaseMergeAllowed"};
  const Command command = co_await gh(std::move(arguments));
  if (!command.output) co_return failedCommand<std::optional<MergeMethod>>(command.missing);
  const auto method = GitHubOutput::allowedMergeMethod(*command.output);
  if (!method) co_return Result::failed(readFailed());
  co_return Result::success(*method);
}

QCoro::Task<CodeHostResult<bool>> GitHubService::merge(std::string repo, std::int64_t number, MergeMethod method,
                                                       std::string headSHA) {
  using Result = CodeHostResult<bool>;
  // Without the checked head the merge could take commits nobody looked at.
  if (headSHA.empty() || number < 1 || !GitHubOutput::isRepositoryName(repo)) {
    co_return Result::failed(localized("マージできませんでした"));
  }
  // With --match-head-commit the merge goes through only if the pull request's head is still
  // headSHA, so a push made after the caller read the state ends in the failure below.
  std::vector<std::string> arguments = {"pr", "merge", std::to_string(number), "--repo", repo,
                                       MergeMethods::flag(method), "--match-head-commit", headSHA};
  const Command command = co_await gh(std::move(arguments));
  // A missing tool leaves the output empty too, so it has to be tested first to get its own
  // message.
  if (command.missing) co_return Result::failed(notInstalled());
  if (!command.output) co_return Result::failed(localized("マージできませんでした"));
  co_return Result::success(true);
}

}  // namespace koravo
