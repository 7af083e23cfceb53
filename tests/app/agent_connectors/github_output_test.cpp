#include "KoravoCore/agent/connector_github.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using namespace std::chrono;

AgentInstant at(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0) {
  return AgentInstant(sys_days(year(y) / month(mo) / day(d)).time_since_epoch() + hours(h) + minutes(mi) +
                      seconds(s) + milliseconds(ms));
}

TEST(GitHubOutputTest, timestampsInTheToolsFormsAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<AgentInstant> expected;
  };
  const Case cases[] = {
      {"2024-05-01T09:30:00Z", at(2024, 5, 1, 9, 30, 0)},
      {"2024-05-01T09:30:00.250Z", at(2024, 5, 1, 9, 30, 0, 250)},
      {"2024-05-01T09:30:00+09:00", at(2024, 5, 1, 0, 30, 0)},
      {"2024-02-29T23:59:59-01:30", at(2024, 3, 1, 1, 29, 59)},
      {"0001-01-01T00:00:00Z", at(1, 1, 1, 0, 0, 0)},
      {"2024-05-01T09:30:00", std::nullopt},
      {"2023-02-29T09:30:00Z", std::nullopt},
      {"2024-05-01 09:30:00Z", std::nullopt},
      {"2024-05-01T24:00:00Z", std::nullopt},
      {"2024-05-01T09:30:00.Z", std::nullopt},
      {"2024-05-01T09:30:00Zjunk", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(GitHubOutput::parseTimestamp(c.text), c.expected) << c.text;
}

TEST(GitHubOutputTest, pullRequestRowsFromSearchOutput) {
  const auto rows = GitHubOutput::pullRequestRows(R"([
    {"id":"PR_1","number":12,"title":"Fix the card","author":{"login":"octo"},
     "repository":{"name":"koravo","nameWithOwner":"octo/koravo"},"updatedAt":"2024-05-01T09:30:00Z",
     "state":"open","isDraft":false},
    {"number":3,"title":"WIP","author":{"login":"bot"},"repository":{"nameWithOwner":"team/web"},
     "updatedAt":"garbage","state":"open","isDraft":true},
    {"number":4,"title":"Done","author":null,"repository":{"nameWithOwner":"team/web"},"state":"MERGED"}
  ])");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].id, "PR_1");
  EXPECT_EQ((*rows)[0].repo, "octo/koravo");
  EXPECT_EQ((*rows)[0].number, 12);
  EXPECT_EQ((*rows)[0].title, "Fix the card");
  EXPECT_EQ((*rows)[0].author, "octo");
  EXPECT_EQ((*rows)[0].updated, at(2024, 5, 1, 9, 30, 0));
  EXPECT_EQ((*rows)[0].state, "open");
  EXPECT_EQ((*rows)[0].checks, std::nullopt);
  // Without an id the row is still told apart from the others.
  EXPECT_EQ((*rows)[1].id, "team/web#3");
  EXPECT_EQ((*rows)[1].state, "draft");
  EXPECT_EQ((*rows)[1].updated, std::nullopt);
  EXPECT_EQ((*rows)[2].state, "merged");
  EXPECT_EQ((*rows)[2].author, "");
  for (const char* bad : {"", "{}", "[1]", "not json", "[{\"number\":1}", "null"}) {
    EXPECT_EQ(GitHubOutput::pullRequestRows(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(GitHubOutput::pullRequestRows("[]"), std::vector<AgentBlock::PRRow>{});
}

TEST(GitHubOutputTest, runRowsTakeTheConclusionOnceFinished) {
  const auto rows = GitHubOutput::runRows(R"([
    {"databaseId":987654321012,"displayTitle":"Build","workflowName":"CI","headBranch":"main",
     "status":"completed","conclusion":"failure","createdAt":"2024-05-01T09:30:00Z"},
    {"databaseId":5,"displayTitle":"Deploy","workflowName":"CD","headBranch":"release",
     "status":"in_progress","conclusion":"","createdAt":"2024-05-01T10:00:00Z"}
  ])", "octo/koravo");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].id, "987654321012");
  EXPECT_EQ((*rows)[0].repo, "octo/koravo");
  EXPECT_EQ((*rows)[0].state, "failure");
  EXPECT_EQ((*rows)[0].workflow, "CI");
  EXPECT_EQ((*rows)[1].state, "in_progress");
  EXPECT_EQ((*rows)[1].branch, "release");
  EXPECT_EQ((*rows)[1].created, at(2024, 5, 1, 10, 0, 0));
  EXPECT_EQ(GitHubOutput::runRows("{\"databaseId\":1}", "x/y"), std::nullopt);
}

TEST(GitHubOutputTest, aPullRequestViewGivesTheDetailAndTheMergeSnapshot) {
  const auto state = GitHubOutput::pullRequestState(R"({
    "id":"PR_9","number":9,"title":"Add merge","author":{"login":"octo"},"state":"OPEN","isDraft":false,
    "headRefName":"feature","headRefOid":"abc123","additions":10,"deletions":2,"changedFiles":3,
    "reviewDecision":"APPROVED","mergeable":"mergeable","mergeStateStatus":"clean","body":"Body text",
    "statusCheckRollup":[
      {"__typename":"CheckRun","name":"build","status":"COMPLETED","conclusion":"SUCCESS"},
      {"__typename":"CheckRun","name":"lint","status":"COMPLETED","conclusion":"FAILURE"},
      {"__typename":"StatusContext","context":"ci/legacy","state":"PENDING"},
      {"__typename":"CheckRun","name":"queued","status":"QUEUED","conclusion":""}
    ]})", "octo/koravo");
  ASSERT_TRUE(state);
  const auto& d = state->detail;
  EXPECT_EQ(d.id, "PR_9");
  EXPECT_EQ(d.repo, "octo/koravo");
  EXPECT_EQ(d.number, 9);
  EXPECT_EQ(d.state, "open");
  EXPECT_EQ(d.checks, "failed");
  EXPECT_EQ(d.checkNotes, std::vector<std::string>{"lint"});
  EXPECT_EQ(d.branch, "feature");
  EXPECT_EQ(d.additions, 10);
  EXPECT_EQ(d.deletions, 2);
  EXPECT_EQ(d.files, 3);
  EXPECT_EQ(d.review, "APPROVED");
  EXPECT_EQ(d.body, AttributedString("Body text"));
  const MergeSnapshot expected = MergeSnapshot::make(
      "OPEN", false, "MERGEABLE", "CLEAN", "APPROVED",
      {{"build", CheckOutcome::Passed}, {"lint", CheckOutcome::Failed}, {"ci/legacy", CheckOutcome::Pending},
       {"queued", CheckOutcome::Pending}},
      "abc123");
  EXPECT_EQ(state->snapshot, expected);

  struct Case {
    const char* rollup;
    std::optional<std::string> checks;
  };
  const Case summaries[] = {
      {"[]", std::nullopt},
      {R"([{"name":"a","status":"COMPLETED","conclusion":"SUCCESS"}])", "passed"},
      {R"([{"name":"a","status":"IN_PROGRESS"},{"name":"b","status":"COMPLETED","conclusion":"SUCCESS"}])",
       "running"},
      {R"([{"context":"x","state":"ERROR"},{"name":"b","status":"IN_PROGRESS"}])", "failed"},
      {R"([{"name":"a","status":"COMPLETED","conclusion":"SUCCESS"},{"name":"b","status":""}])", std::nullopt},
  };
  for (const Case& c : summaries) {
    const auto s = GitHubOutput::pullRequestState(
        std::string(R"({"number":1,"state":"OPEN","isDraft":true,"statusCheckRollup":)") + c.rollup + "}", "a/b");
    ASSERT_TRUE(s) << c.rollup;
    EXPECT_EQ(s->detail.checks, c.checks) << c.rollup;
    EXPECT_EQ(s->detail.state, "draft");
    EXPECT_TRUE(s->snapshot.isDraft);
  }
  for (const char* bad : {"", "[]", "{}", "{\"number\":1", "\"text\""}) {
    EXPECT_EQ(GitHubOutput::pullRequestState(bad, "a/b"), std::nullopt) << bad;
  }
}

TEST(GitHubOutputTest, mergeMethodIsThePreferredAllowedOne) {
  EXPECT_EQ(GitHubOutput::allowedMergeMethod(
                R"({"squashMergeAllowed":false,"mergeCommitAllowed":true,"rebaseMergeAllowed":true})"),
            std::optional<std::optional<MergeMethod>>(MergeMethod::Merge));
  EXPECT_EQ(GitHubOutput::allowedMergeMethod(R"({"squashMergeAllowed":true,"mergeCommitAllowed":true})"),
            std::optional<std::optional<MergeMethod>>(MergeMethod::Squash));
  const auto none = GitHubOutput::allowedMergeMethod("{}");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::nullopt);
  EXPECT_EQ(GitHubOutput::allowedMergeMethod("[]"), std::nullopt);
}

TEST(GitHubOutputTest, repositoriesAreResolvedOnlyWhenOneFits) {
  const std::vector<std::string> names = {"octo/koravo", "octo/web", "team/web", "team/koravo-site"};
  struct Case {
    const char* scope;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"octo/koravo", "octo/koravo"}, {"Octo/Koravo", "octo/koravo"}, {"koravo", "octo/koravo"},
      {"KORAVO", "octo/koravo"},      {"web", std::nullopt},          {"team/web", "team/web"},
      {"site", "team/koravo-site"},   {"octo", std::nullopt},         {"missing", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(GitHubOutput::resolveRepository(c.scope, names), c.expected) << c.scope;

  for (const char* good : {"octo/koravo", "a-b/c.d_e", "O/x"}) EXPECT_TRUE(GitHubOutput::isRepositoryName(good));
  for (const char* bad : {"", "koravo", "/x", "x/", "--web/x", "x/--web", "a/b/c", "a b/c", "a/b;c", "-a/b",
                          "octo/..", "../x", "./x", "octo/."}) {
    EXPECT_FALSE(GitHubOutput::isRepositoryName(bad)) << bad;
  }
}

}  // namespace
}  // namespace koravo
