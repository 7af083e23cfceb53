/*
 * Covers the decision whether a pull request may be merged from the app, the sentences that
 * explain a refusal, and the parsing of spoken merge requests. Raw GitHub texts are turned into
 * check outcomes and a snapshot, assess turns the snapshot into an ordered list of blocks, and
 * each block renders its own reason. An empty list means nothing stands in the way. The sentences
 * depend on a process-wide display language, so the tests that compare them set it first and put
 * it back afterwards.
 */
#include "KoravoCore/agent/pull_request_merge_rules.h"

#include "KoravoCore/i18n/strings.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using Kind = MergeBlock::Kind;

// The display language is shared by the whole process. SetUp remembers it before switching to
// Japanese and TearDown restores it even after a failed assertion, so no other test in the same
// run sees the change.
class MergeRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = currentDisplayLanguage();
    setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  }
  void TearDown() override { setCurrentDisplayLanguage(saved_); }
  DisplayLanguage saved_ = DisplayLanguage::Japanese;
};

TEST_F(MergeRulesTest, MethodsHaveFlagsLabelsAndPreference) {
  EXPECT_EQ(MergeMethods::flag(MergeMethod::Squash), "--squash");
  EXPECT_EQ(MergeMethods::flag(MergeMethod::Rebase), "--rebase");
  EXPECT_EQ(MergeMethods::label(MergeMethod::Merge), "マージコミットでマージ（merge）");
  EXPECT_EQ(MergeMethods::fromRawValue("merge"), MergeMethod::Merge);
  EXPECT_EQ(MergeMethods::fromRawValue("Merge"), std::nullopt);
  // The arguments say whether squash, merge and rebase are allowed, in that order, which is also
  // the order of preference. With none allowed there is no method, which assess reports as
  // NoMethodAllowed.
  EXPECT_EQ(MergeMethods::preferred(true, true, true), MergeMethod::Squash);
  EXPECT_EQ(MergeMethods::preferred(false, true, true), MergeMethod::Merge);
  EXPECT_EQ(MergeMethods::preferred(false, false, true), MergeMethod::Rebase);
  EXPECT_EQ(MergeMethods::preferred(false, false, false), std::nullopt);
}

TEST_F(MergeRulesTest, CheckOutcomeTable) {
  using O = std::optional<std::string>;
  struct Case {
    O status, conclusion, state;
    CheckOutcome expected;
  };
  // A commit status fills only state, a check run fills status and conclusion. A non-empty state
  // wins outright, so "weird" gives Unknown despite the FAILURE beside it, while an empty state
  // falls through to the run. A conclusion counts only once the status is COMPLETED: IN_PROGRESS
  // with SUCCESS is still Pending, and SUCCESS without a status is Unknown. Case does not matter,
  // and a skipped or neutral run counts as passed.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "expected", CheckOutcome::Pending},  // commit status, lower case
      {std::nullopt, std::nullopt, "SUCCESS", CheckOutcome::Passed},
      {std::nullopt, std::nullopt, "error", CheckOutcome::Failed},
      {"COMPLETED", "FAILURE", "weird", CheckOutcome::Unknown},  // a state decides even with a run's fields
      {"completed", "skipped", std::nullopt, CheckOutcome::Passed},
      {"COMPLETED", "NEUTRAL", "", CheckOutcome::Passed},
      {"COMPLETED", "TIMED_OUT", std::nullopt, CheckOutcome::Failed},
      {"COMPLETED", "STALE", std::nullopt, CheckOutcome::Failed},
      {"COMPLETED", std::nullopt, std::nullopt, CheckOutcome::Unknown},
      {"queued", std::nullopt, std::nullopt, CheckOutcome::Pending},
      {"IN_PROGRESS", "SUCCESS", std::nullopt, CheckOutcome::Pending},
      {std::nullopt, "SUCCESS", std::nullopt, CheckOutcome::Unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checkOutcome(c.status, c.conclusion, c.state), c.expected)
        << c.status.value_or("-") << "/" << c.conclusion.value_or("-") << "/" << c.state.value_or("-");
  }
}

TEST_F(MergeRulesTest, OwnRepositoryTable) {
  EXPECT_TRUE(MergeRules::isOwnRepository("Owner/app", "owner"));
  // Empty pieces between slashes are ignored, so this still splits into exactly two parts. One
  // part or three parts are refused, even when the first one is the owner.
  EXPECT_TRUE(MergeRules::isOwnRepository("/owner//app/", "OWNER"));
  EXPECT_FALSE(MergeRules::isOwnRepository("owner/app/extra", "owner"));
  EXPECT_FALSE(MergeRules::isOwnRepository("owner", "owner"));
  EXPECT_FALSE(MergeRules::isOwnRepository("other/app", "owner"));
  // An unknown owner, whether empty or absent, owns nothing, so the answer falls to the side that
  // does not allow a merge.
  EXPECT_FALSE(MergeRules::isOwnRepository("owner/app", std::string()));
  EXPECT_FALSE(MergeRules::isOwnRepository("owner/app", std::nullopt));
}

TEST_F(MergeRulesTest, AssessTable) {
  // One failed and two pending checks show that names are grouped by outcome into one block each,
  // in the order the checks were given.
  const std::vector<CheckResult> mixed = {{"lint", CheckOutcome::Failed},
                                          {"build", CheckOutcome::Pending},
                                          {"test", CheckOutcome::Pending}};
  struct Case {
    const char* what;
    MergeSnapshot snapshot;
    bool own;
    std::optional<MergeMethod> method;
    std::vector<MergeBlock> expected;
  };
  // Keeps the rows short by fixing the commit id, which plays no part in the expected blocks. The
  // texts are passed in mixed case on purpose, because "merged" has to come back as "MERGED" in
  // the block.
  const auto snap = [](const char* state, bool draft, const char* mergeable, const char* status,
                       const char* review, std::vector<CheckResult> checks = {}) {
    return MergeSnapshot::make(state, draft, mergeable, status, review, std::move(checks), "abc123");
  };
  const auto squash = std::optional<MergeMethod>(MergeMethod::Squash);
  // A pull request that is not open and a repository of someone else each end the assessment at
  // once, so the failed check and the conflict in those rows are not reported. Otherwise obstacles
  // add up in a fixed order: draft, conflicts, failed checks, pending checks. The merge status
  // speaks when none of those was found, so "dirty" adds nothing next to Conflicts. UNKNOWN in
  // either field means GitHub is still computing, and a value without a rule blocks the merge as
  // Unrecognized instead of letting it through.
  const Case cases[] = {
      {"merged stops at once", snap("merged", false, "", "", "", {{"ci", CheckOutcome::Failed}}), true, squash,
       {MergeBlock::withText(Kind::NotOpen, "MERGED")}},
      {"shared repository stops at once", snap("OPEN", true, "CONFLICTING", "DIRTY", ""), false, squash,
       {MergeBlock::of(Kind::SharedRepository)}},
      {"every obstacle in order", snap("open", true, "conflicting", "dirty", "", mixed), true, squash,
       {MergeBlock::of(Kind::Draft), MergeBlock::of(Kind::Conflicts),
        MergeBlock::withNames(Kind::ChecksFailed, {"lint"}),
        MergeBlock::withNames(Kind::ChecksPending, {"build", "test"})}},
      {"clean and mergeable", snap("OPEN", false, "MERGEABLE", "CLEAN", "APPROVED"), true, squash, {}},
      {"no method", snap("OPEN", false, "MERGEABLE", "CLEAN", ""), true, std::nullopt,
       {MergeBlock::of(Kind::NoMethodAllowed)}},
      {"no method and blocked", snap("OPEN", false, "MERGEABLE", "BLOCKED", "REVIEW_REQUIRED"), true,
       std::nullopt,
       {MergeBlock::of(Kind::NoMethodAllowed), MergeBlock::withText(Kind::ProtectedBranch, "REVIEW_REQUIRED")}},
      {"hooks still computing", snap("OPEN", false, "UNKNOWN", "HAS_HOOKS", ""), true, squash,
       {MergeBlock::of(Kind::Computing)}},
      {"status unknown", snap("OPEN", false, "MERGEABLE", "unknown", ""), true, squash,
       {MergeBlock::of(Kind::Computing)}},
      {"clean with odd mergeable", snap("OPEN", false, "MAYBE", "CLEAN", ""), true, squash,
       {MergeBlock::withText(Kind::Unrecognized, "MAYBE")}},
      {"behind", snap("OPEN", false, "MERGEABLE", "BEHIND", ""), true, squash, {MergeBlock::of(Kind::Behind)}},
      {"draft status only", snap("OPEN", false, "MERGEABLE", "DRAFT", ""), true, squash,
       {MergeBlock::of(Kind::Draft)}},
      {"odd status", snap("OPEN", false, "MERGEABLE", "UNSTABLE", ""), true, squash,
       {MergeBlock::withText(Kind::Unrecognized, "UNSTABLE")}},
      {"empty status", snap("OPEN", false, "MERGEABLE", "", ""), true, squash,
       {MergeBlock::withText(Kind::Unrecognized, "不明")}},
  };
  for (const Case& c : cases) {
    // Compares whole lists, so an extra block or a different order fails as well as a missing one.
    EXPECT_EQ(MergeRules::assess(c.snapshot, c.own, c.method).blocks, c.expected) << c.what;
  }
}

TEST_F(MergeRulesTest, ReasonSentences) {
  struct Case {
    MergeBlock block;
    const char* sentence;
  };
  // A NotOpen block words MERGED and CLOSED specially and quotes any other state. Check names are
  // listed up to three and the rest are counted: six names give a, b, c and "ほか3件", four give
  // "ほか1件", and three are listed without a count. With no names, or no review text for a protected
  // branch, the bracket is left out altogether.
  const Case cases[] = {
      {MergeBlock::withText(Kind::NotOpen, "MERGED"), "すでにマージされています"},
      {MergeBlock::withText(Kind::NotOpen, "CLOSED"), "閉じられています（マージされていません）"},
      {MergeBlock::withText(Kind::NotOpen, "LOCKED"), "オープンではありません（LOCKED）"},
      {MergeBlock::withNames(Kind::ChecksFailed, {}), "CI が失敗しています"},
      {MergeBlock::withNames(Kind::ChecksFailed, {"lint", "test"}), "CI が失敗しています（lint、test）"},
      {MergeBlock::withNames(Kind::ChecksPending, {"a", "b", "c"}), "CI がまだ実行中です（a、b、c）"},
      {MergeBlock::withNames(Kind::ChecksUnknown, {"a", "b", "c", "d", "e", "f"}),
       "CI の結果を判断できません（a、b、c ほか3件）"},
      {MergeBlock::withNames(Kind::ChecksPending, {"a", "b", "c", "d"}), "CI がまだ実行中です（a、b、c ほか1件）"},
      {MergeBlock::withText(Kind::ProtectedBranch, "REVIEW_REQUIRED"),
       "ブランチ保護の条件を満たしていません（必須のレビューが済んでいません）"},
      {MergeBlock::withText(Kind::ProtectedBranch, "CHANGES_REQUESTED"),
       "ブランチ保護の条件を満たしていません（修正を求められています）"},
      {MergeBlock::withText(Kind::ProtectedBranch, ""), "ブランチ保護の条件を満たしていません"},
      {MergeBlock::withText(Kind::Unrecognized, "MAYBE"), "GitHub の判定（MAYBE）でマージできない状態です"},
      {MergeBlock::of(Kind::SharedRepository),
       "自分のリポジトリではないため、ここからはマージできません。GitHub で開いてマージしてください"},
      {MergeBlock::of(Kind::Draft), "下書き（draft）の PR です"},
      {MergeBlock::of(Kind::Conflicts), "コンフリクトがあります"},
      {MergeBlock::of(Kind::Behind), "ベースブランチの最新を取り込んでいません。ブランチを更新してください"},
      {MergeBlock::of(Kind::Computing), "GitHub がマージできるかを確認中です。少し待ってからもう一度頼んでください"},
      {MergeBlock::of(Kind::NoMethodAllowed), "このリポジトリでは、どのマージ方法も許可されていません"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.block.reason(), c.sentence);
  }
  // The reasons keep the order of the blocks, so the order fixed by assess is also the order the
  // user reads.
  const MergeAssessment two{{MergeBlock::of(Kind::Draft), MergeBlock::of(Kind::Conflicts)}};
  EXPECT_EQ(two.reasons(), (std::vector<std::string>{"下書き（draft）の PR です", "コンフリクトがあります"}));
}

TEST_F(MergeRulesTest, SummaryAndReviewLines) {
  EXPECT_EQ(MergeRules::summary({}), "CI: なし");
  // Failures come first although the list starts with a success, and outcomes with a count of zero
  // are not mentioned.
  EXPECT_EQ(MergeRules::summary({{"a", CheckOutcome::Passed},
                                 {"b", CheckOutcome::Failed},
                                 {"c", CheckOutcome::Passed},
                                 {"d", CheckOutcome::Passed}}),
            "CI: 1件失敗・3件成功");
  // Pending comes before unknown, again regardless of the input order.
  EXPECT_EQ(MergeRules::summary({{"a", CheckOutcome::Unknown}, {"b", CheckOutcome::Pending}}),
            "CI: 1件実行中・1件判定不能");
  EXPECT_EQ(MergeRules::reviewLine("approved"), "レビュー: 承認済み");
  EXPECT_EQ(MergeRules::reviewLine("CHANGES_REQUESTED"), "レビュー: 修正を求められています");
  // An empty decision reads the same as REVIEW_REQUIRED: without an explicit approval the line
  // says not approved.
  EXPECT_EQ(MergeRules::reviewLine(""), "レビュー: 未承認");
  EXPECT_EQ(MergeRules::reviewLine("REVIEW_REQUIRED"), "レビュー: 未承認");
}

}  // namespace
}  // namespace koravo

namespace koravo {
namespace {

// Stands outside the fixture because it needs English, so it saves and restores the language by
// hand. Only EXPECT is used in between: a failing ASSERT would return early and leave English set
// for the tests that follow.
TEST(MergeRulesEnglish, SentencesFollowTheDisplayLanguage) {
  const DisplayLanguage saved = currentDisplayLanguage();
  setCurrentDisplayLanguage(DisplayLanguage::English);
  // The same limit of three names applies in English, but separators and the closing count have
  // their own wording, so the sentence is not simply the Japanese pattern with words replaced.
  EXPECT_EQ(MergeBlock::withNames(MergeBlock::Kind::ChecksPending, {"a", "b", "c", "d"}).reason(),
            "CI is still running (a, b, c and 1 more)");
  EXPECT_EQ(MergeBlock::withText(MergeBlock::Kind::NotOpen, "LOCKED").reason(), "Not open (LOCKED)");
  EXPECT_EQ(MergeRules::summary({{"a", CheckOutcome::Failed}, {"b", CheckOutcome::Passed}}),
            "CI: 1 failed · 1 passed");
  EXPECT_EQ(MergeRules::reviewLine("APPROVED"), "Review: approved");
  setCurrentDisplayLanguage(saved);
}

}  // namespace
}  // namespace koravo

namespace koravo {
namespace {

TEST(PullRequestMergeRuleParse, SelectorAndScopeOfSpokenMergeRequests) {
  struct Case {
    const char* text;
    std::optional<PullRequestMergeRequest> expected;
  };
  // Wraps the request in an outer optional. That keeps a request with neither selector nor scope,
  // as for "マージして", apart from nullopt, which means the text is no merge request at all.
  const auto request = [](std::optional<AgentSelector> selector, std::optional<std::string> scope) {
    return std::optional(PullRequestMergeRequest{selector, std::move(scope)});
  };
  const auto number = AgentSelector::number;
  // The index counts from zero, so the spoken "2番目" is index(1), whereas number carries the pull
  // request number as it was said.
  const auto index = AgentSelector::index;
  // The text has to end in a request form of マージする; what stands before it is split into a
  // reference and a scope. In "owner/app の ＃12 をマージして" the reference is 12, and the の and spaces
  // between the two belong to neither. Without a reference or a PR word the whole remaining text
  // becomes the scope, as with APRIL. Full-width signs, a leading full-width space and a final
  // full stop or line break make no difference.
  const Case cases[] = {
      {"PRをマージして", request(std::nullopt, std::nullopt)},
      {"マージして", request(std::nullopt, std::nullopt)},
      {"＃12をマージしてください", request(number(12), std::nullopt)},
      {"owner/app の ＃12 をマージして", request(number(12), "owner/app")},
      {"owner/app で 2番目のプルリクをマージしておいて。", request(index(1), "owner/app")},
      // A reference starts only after a space, 、, ',' or の.
      {"owner/appで2番目のプルリクをマージして", request(std::nullopt, "owner/appで2番目")},
      {"api リポジトリの それ、マージしといて", request(AgentSelector::it(), "api リポジトリ")},
      {"それをマージして欲しい", request(AgentSelector::it(), std::nullopt)},
      {"web の pull request を マージして", request(std::nullopt, "web")},
      {"webのPRは、マージしちゃって", request(std::nullopt, "web")},
      {"ログイン修正のプルリクエストをマージしてもらえる", request(std::nullopt, "ログイン修正")},
      {"　#7をマージしてください。\n", request(number(7), std::nullopt)},
      {"#7 、は 、 マージして", request(number(7), std::nullopt)},  // separators on both sides of the particle
      {"webのPR をを マージして", request(std::nullopt, "webの")},  // one particle goes with the verb, one with the subject
      // The PR word is cut only as a word of its own.
      {"APRIL をマージして", request(std::nullopt, "APRIL")},
      {"マージしてくれた？", std::nullopt},  // a question about a merge, not a request
      {"PRをマージ", std::nullopt},
      {"マージしてから教えて", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PullRequestMergeRule::parse(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace koravo
