// Whether a GitHub pull request can be merged by voice from here, every obstacle as a Japanese sentence,
// and the card's CI and review lines.
#pragma once

#include "KoravoCore/agent/agent_reference.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

// A spoken Japanese merge request (「owner/app の ＃12 をマージして」): the item shown earlier it points at
// and the repository or pull request it names; neither for the pull request in context.
struct PullRequestMergeRequest {
  std::optional<AgentSelector> selector;
  std::optional<std::string> scope;
  bool operator==(const PullRequestMergeRequest&) const = default;
};

namespace PullRequestMergeRule {
// Nothing when the text does not end in a request to merge.
std::optional<PullRequestMergeRequest> parse(std::string_view text);
}  // namespace PullRequestMergeRule

enum class MergeMethod { Squash, Merge, Rebase };

namespace MergeMethods {
std::string_view rawValue(MergeMethod method);
std::optional<MergeMethod> fromRawValue(std::string_view raw);
// The merge command's flag of the GitHub command-line tool ("--squash").
std::string flag(MergeMethod method);
std::string label(MergeMethod method);
// The first allowed of squash, merge, rebase.
std::optional<MergeMethod> preferred(bool squashAllowed, bool mergeAllowed, bool rebaseAllowed);
}  // namespace MergeMethods

enum class CheckOutcome { Passed, Failed, Pending, Unknown };

// A commit status when `state` is given, else a check run read from status and conclusion.
CheckOutcome checkOutcome(const std::optional<std::string>& status, const std::optional<std::string>& conclusion,
                          const std::optional<std::string>& state);

struct CheckResult {
  std::string name;
  CheckOutcome outcome = CheckOutcome::Unknown;
  bool operator==(const CheckResult&) const = default;
};

// The pull request's state as GitHub reports it; `make` upper-cases the four GitHub enumeration texts.
struct MergeSnapshot {
  std::string state;
  bool isDraft = false;
  std::string mergeable;
  std::string mergeStateStatus;
  std::string reviewDecision;
  std::vector<CheckResult> checks;
  std::string headSHA;
  bool operator==(const MergeSnapshot&) const = default;

  static MergeSnapshot make(std::string_view state, bool isDraft, std::string_view mergeable,
                            std::string_view mergeStateStatus, std::string_view reviewDecision,
                            std::vector<CheckResult> checks, std::string headSHA);
};

// One obstacle to merging. `text` carries the state of NotOpen, the review decision of ProtectedBranch
// and the GitHub value of Unrecognized; `names` the check names of the three check cases.
struct MergeBlock {
  enum class Kind {
    NotOpen,
    ChecksFailed,
    ChecksPending,
    ChecksUnknown,
    ProtectedBranch,
    Unrecognized,
    SharedRepository,
    Draft,
    Conflicts,
    Behind,
    Computing,
    NoMethodAllowed,
  };
  Kind kind = Kind::Computing;
  std::string text;
  std::vector<std::string> names;
  bool operator==(const MergeBlock&) const = default;

  static MergeBlock of(Kind kind) { return MergeBlock{kind, {}, {}}; }
  static MergeBlock withText(Kind kind, std::string text) { return MergeBlock{kind, std::move(text), {}}; }
  static MergeBlock withNames(Kind kind, std::vector<std::string> names) {
    return MergeBlock{kind, {}, std::move(names)};
  }

  // The sentence shown on the card, in the language of this run.
  std::string reason() const;
};

struct MergeAssessment {
  std::vector<MergeBlock> blocks;  // empty: the pull request can be merged
  bool operator==(const MergeAssessment&) const = default;
  std::vector<std::string> reasons() const;
};

namespace MergeRules {

// True when the owner of "owner/name" is the login, ignoring case.
bool isOwnRepository(std::string_view fullName, const std::optional<std::string>& login);

MergeAssessment assess(const MergeSnapshot& snapshot, bool ownRepository, std::optional<MergeMethod> method);

// "CI: 1件失敗・3件成功", or "CI: なし" without checks.
std::string summary(const std::vector<CheckResult>& checks);
std::string reviewLine(std::string_view reviewDecision);

}  // namespace MergeRules
}  // namespace koravo
