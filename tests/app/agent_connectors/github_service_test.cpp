#include "app/agent/github_service.h"

#include "KoravoCore/i18n/strings.h"
#include "platform/linux/process/posix_process_runner.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace koravo {
namespace {

using namespace std::chrono_literals;

// A `gh` made by the test on a search path of its own: it logs its arguments one per line (a blank line
// ends a call) and answers by subcommand.
class GitHubServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(bin());
    setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  }
  void TearDown() override { setCurrentDisplayLanguage(before); }

  std::filesystem::path bin() const { return dir.path() / "bin"; }
  std::filesystem::path log() const { return dir.path() / "calls.log"; }

  void installGh(const std::string& answers) {
    const auto path = bin() / "gh";
    std::ofstream(path) << "#!/bin/sh\n"
                        << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log().string() << "'; done\n"
                        << "echo >> '" << log().string() << "'\n"
                        << "case \"$1 $2\" in\n"
                        << answers << "\n"
                        << "*) echo unexpected >&2; exit 1 ;;\n"
                        << "esac\n";
    ::chmod(path.c_str(), 0755);
  }

  // Every call's arguments, in order.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> out(1);
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) {
        out.emplace_back();
      } else {
        out.back().push_back(line);
      }
    }
    out.pop_back();
    return out;
  }

  std::unique_ptr<GitHubService> service(std::chrono::milliseconds timeout = 10s) {
    return std::make_unique<GitHubService>(runner, scheduler, "/nonexistent:" + bin().string(), timeout);
  }

  template <typename T>
  static T wait(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
  }

  DisplayLanguage before = currentDisplayLanguage();
  test::TempDir dir{"kvgh"};
  PosixProcessRunner runner;
  test::ManualScheduler scheduler;
};

const char* const kRepos =
    R"("repo list") echo '[{"nameWithOwner":"octo/koravo"},{"nameWithOwner":"team/web"}]' ;;)";

TEST_F(GitHubServiceTest, withoutTheToolItIsUnavailableAndEveryOperationSaysSo) {
  auto gh = service();
  EXPECT_EQ(gh->id(), "gh");
  EXPECT_EQ(gh->displayName(), "GitHub（gh）");
  EXPECT_FALSE(gh->isAvailable());
  const std::string notInstalled = "GitHub（gh）がインストールされていません";
  EXPECT_EQ(wait(gh->login()).failure, notInstalled);
  EXPECT_EQ(wait(gh->repositoryNames()).failure, notInstalled);
  EXPECT_EQ(wait(gh->pullRequests({})).failure, notInstalled);
  EXPECT_EQ(wait(gh->runs({"koravo"})).failure, notInstalled);
  EXPECT_EQ(wait(gh->pullRequest("octo/koravo", 1)).failure, notInstalled);
  EXPECT_EQ(wait(gh->merge("octo/koravo", 1, MergeMethod::Squash, "abc")).failure, notInstalled);
  // Looked for once: a tool installed later in the run is not taken.
  installGh(R"("api user") echo octo ;;)");
  EXPECT_FALSE(gh->isAvailable());
  EXPECT_FALSE(std::filesystem::exists(log()));
}

TEST_F(GitHubServiceTest, loginAndRepositoriesAreReadOnceAndCached) {
  installGh(std::string(R"("api user") echo octo ;;)") + "\n" + kRepos);
  auto gh = service();
  EXPECT_TRUE(gh->isAvailable());
  EXPECT_EQ(gh->toolPath(), (bin() / "gh").string());
  EXPECT_EQ(wait(gh->login()).value, "octo");
  EXPECT_EQ(wait(gh->login()).value, "octo");
  const std::vector<std::string> names = {"octo/koravo", "team/web"};
  EXPECT_EQ(wait(gh->repositoryNames()).value, names);
  scheduler.advance(GitHubService::kRepositoryCacheAge - 1s);
  EXPECT_EQ(wait(gh->repositoryNames()).value, names);
  EXPECT_EQ(calls().size(), 2u);
  scheduler.advance(1s);
  EXPECT_EQ(wait(gh->repositoryNames()).value, names);
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[0], (std::vector<std::string>{"api", "user", "--jq", ".login"}));
  EXPECT_EQ(calls()[2], (std::vector<std::string>{"repo", "list", "--json", "nameWithOwner", "--limit", "200"}));
}

TEST_F(GitHubServiceTest, pullRequestsAskForTheRightSetInTheNamedRepository) {
  installGh(std::string(kRepos) + "\n" +
            R"("search prs") echo '[{"id":"P","number":7,"title":"T","author":{"login":"a"},)"
            R"("repository":{"nameWithOwner":"octo/koravo"},"state":"open","isDraft":false}]' ;;)");
  auto gh = service();
  struct Case {
    GitHubQuery::PullRequests query;
    std::vector<std::string> filters;
  };
  const Case cases[] = {
      {{std::nullopt, true, false, false}, {"--author=@me"}},
      {{std::nullopt, false, true, false}, {"--review-requested=@me"}},
      {{std::nullopt, false, false, false}, {"--involves=@me"}},
      {{std::nullopt, false, false, true}, {"--involves=@me"}},
      {{"koravo", false, false, true}, {"--repo", "octo/koravo"}},
      {{"Koravo", true, true, false}, {"--author=@me", "--review-requested=@me", "--repo", "octo/koravo"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(log());
    const auto result = wait(gh->pullRequests(c.query));
    ASSERT_TRUE(result.ok()) << result.failure;
    ASSERT_EQ(result.value->size(), 1u);
    EXPECT_EQ((*result.value)[0].number, 7);
    const auto all = calls();
    ASSERT_FALSE(all.empty());
    const auto& last = all.back();
    std::vector<std::string> expected = {"search", "prs", "--state", "open", "--limit", "30", "--json",
                                         "id,number,title,author,repository,updatedAt,state,isDraft"};
    expected.insert(expected.end(), c.filters.begin(), c.filters.end());
    EXPECT_EQ(last, expected);
  }
  const auto unknown = wait(gh->pullRequests({"nothing-like-it", false, false, false}));
  EXPECT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.failure, "どのリポジトリか分かりませんでした");
}

TEST_F(GitHubServiceTest, runsNeedARepository) {
  installGh(std::string(kRepos) + "\n" +
            R"("run list") echo '[{"databaseId":1,"displayTitle":"Build","workflowName":"CI",)"
            R"("headBranch":"main","status":"completed","conclusion":"success"}]' ;;)");
  auto gh = service();
  const auto runs = wait(gh->runs({"web"}));
  ASSERT_TRUE(runs.ok()) << runs.failure;
  ASSERT_EQ(runs.value->size(), 1u);
  EXPECT_EQ((*runs.value)[0].repo, "team/web");
  EXPECT_EQ((*runs.value)[0].state, "success");
  EXPECT_EQ(calls().back()[3], "team/web");
  EXPECT_EQ(wait(gh->runs({std::nullopt})).failure, "どのリポジトリか分かりませんでした");
}

TEST_F(GitHubServiceTest, failuresOfTheToolAreReportedNotShownAsEmptyResults) {
  struct Case {
    const char* name;
    std::string answers;
  };
  const Case cases[] = {
      {"exits non-zero", R"("search prs") echo '[]'; echo 'HTTP 401' >&2; exit 1 ;;)"},
      {"garbage output", R"("search prs") echo 'Welcome to GitHub CLI' ;;)"},
      {"not UTF-8", R"("search prs") printf '[\377]' ;;)"},
      {"hangs", R"("search prs") exec sleep 30 ;;)"},
  };
  for (const Case& c : cases) {
    installGh(c.answers);
    auto gh = service(200ms);
    const auto result = wait(gh->pullRequests({}));
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.failure, "GitHubから情報を取得できませんでした") << c.name;
  }
}

TEST_F(GitHubServiceTest, mergeUsesTheCheckedHeadAndTheChosenMethod) {
  installGh(R"("pr merge") [ "$8" = abc123 ] || exit 1 ;;
"pr view") echo '{"number":5,"state":"OPEN","headRefOid":"abc123","mergeable":"MERGEABLE"}' ;;
"repo view") echo '{"squashMergeAllowed":false,"mergeCommitAllowed":false,"rebaseMergeAllowed":true}' ;;)");
  auto gh = service();
  const auto state = wait(gh->pullRequest("octo/koravo", 5));
  ASSERT_TRUE(state.ok()) << state.failure;
  EXPECT_EQ(state.value->snapshot.headSHA, "abc123");
  EXPECT_EQ(state.value->detail.repo, "octo/koravo");
  const auto method = wait(gh->mergeMethod("octo/koravo"));
  ASSERT_TRUE(method.ok());
  EXPECT_EQ(*method.value, MergeMethod::Rebase);

  const auto merged = wait(gh->merge("octo/koravo", 5, MergeMethod::Rebase, "abc123"));
  EXPECT_TRUE(merged.ok()) << merged.failure;
  EXPECT_EQ(calls().back(), (std::vector<std::string>{"pr", "merge", "5", "--repo", "octo/koravo", "--rebase",
                                                      "--match-head-commit", "abc123"}));
  // A head that moved on since the check: the tool refuses, and so does the merge.
  EXPECT_EQ(wait(gh->merge("octo/koravo", 5, MergeMethod::Rebase, "def456")).failure, "マージできませんでした");

  // Names that could read as options never reach the tool.
  const auto before = calls().size();
  EXPECT_FALSE(wait(gh->merge("--web/x", 5, MergeMethod::Squash, "abc123")).ok());
  EXPECT_FALSE(wait(gh->merge("octo/koravo", 5, MergeMethod::Squash, "")).ok());
  EXPECT_FALSE(wait(gh->mergeMethod("--web")).ok());
  EXPECT_FALSE(wait(gh->pullRequest("octo", 5)).ok());
  EXPECT_FALSE(wait(gh->pullRequest("octo/koravo", -5)).ok());
  EXPECT_FALSE(wait(gh->merge("octo/koravo", -5, MergeMethod::Squash, "abc123")).ok());
  EXPECT_FALSE(wait(gh->merge("octo/koravo", 0, MergeMethod::Squash, "abc123")).ok());
  EXPECT_EQ(calls().size(), before);
}

}  // namespace
}  // namespace koravo
