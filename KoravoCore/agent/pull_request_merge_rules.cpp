/*
 * Reads a spoken request to merge a pull request and decides what stands in the way of that merge.
 * The parser splits the sentence into a reference and a scope. For the decision, raw check fields
 * are reduced to outcomes and gathered with GitHub's state words in a snapshot, which assess turns
 * into a list of blocks. The blocks carry their kind and data, and the wording is produced only
 * when a reason is asked for. MergeSnapshot::make must supply the state words, because assess
 * compares them with upper-case literals.
 */
#include "KoravoCore/agent/pull_request_merge_rules.h"

#include "KoravoCore/agent/calendar_days.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>

namespace koravo {
namespace {

// GitHub's enumeration texts are ASCII.
std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The parameter is unsigned char because tolower is undefined for negative values, which bytes
  // beyond ASCII can have as plain char.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Lists at most three names and counts the rest: five names give three and 「ほか2件」. No names give
// nullopt, so that sentenceWithNames leaves out the brackets.
std::optional<std::string> namesText(const std::vector<std::string>& names) {
  if (names.empty()) {
    return std::nullopt;
  }
  const std::string separator = localized("、");
  std::string joined;
  const std::size_t shown = std::min<std::size_t>(names.size(), 3);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) {
      joined += separator;
    }
    joined += names[i];
  }
  if (names.size() >= 4) {
    joined += localized(" ほか") + std::to_string(names.size() - 3) + localized("件");
  }
  return joined;
}

std::string sentenceWithNames(std::string_view sentence, const std::vector<std::string>& names) {
  const auto text = namesText(names);
  std::string out = localized(sentence);
  if (text) {
    out += localized("（") + *text + localized("）");
  }
  return out;
}

bool isSpaceOrIdeographicSpace(char32_t c) { return c == U' ' || c == U'\u3000'; }
bool isSeparatorOrSpace(char32_t c) { return c == U' ' || c == U'\u3000' || c == U'、' || c == U','; }

}  // namespace

// Gives nullopt when the sentence does not end in a merge phrase. Otherwise it gives a request,
// even if the text names no pull request: 「PRをマージして」 yields one with neither selector nor scope.
std::optional<PullRequestMergeRequest> PullRequestMergeRule::parse(std::string_view input) {
  static const text::FixedPattern kMergeVerb(
      u"マージ(?:して|しといて|しておいて|しちゃって)(?:ください|おいて|ほしい|欲しい|くれる|もらえる)?$");
  static const text::FixedPattern kPullRequestWord(
      u"(?<![A-Za-z])(?:PR|Pull ?Request)(?![A-Za-z])|ＰＲ|プルリクエスト|プルリク|ピーアール", UREGEX_CASE_INSENSITIVE);
  static const text::FixedPattern kSpaces(u"[\\s]+");
  static const text::FixedPattern kTrailingParticle(u"(?:を|は|の)$");
  static const text::FixedPattern kTrailingScopeParticle(u"(?:の|で)$");

  // The merge phrase is matched at the very end, so a closing 。 or line break has to go first.
  const std::string trimmed = text::trimmedBy(
      input, [](char32_t c) { return c == U' ' || c == U'\u3000' || c == U'\n' || c == U'。'; });
  if (agent::tooLongForASpokenRequest(trimmed)) {
    return std::nullopt;
  }
  const icu::UnicodeString t = text::toUnicodeString(trimmed);
  const auto verb = text::firstMatch(kMergeVerb, t);
  if (!verb) {
    return std::nullopt;
  }
  // The separators, one を or は and separators again before the verb go with it; walked back by hand,
  // since a leading "[\s、,]*(?:を|は)?[\s、,]*" in the pattern would try every start in a run of spaces.
  const auto separator = [](char16_t c) {
    // Tab and the line breaks are control characters in Unicode and fall outside the three
    // separator categories, hence their listing by hand.
    const int8_t type = u_charType(c);
    return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || type == U_SPACE_SEPARATOR ||
           type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR || c == u'、' || c == u',';
  };
  int32_t cut = verb->start;
  while (cut > 0 && separator(t.charAt(cut - 1))) --cut;
  if (cut > 0 && (t.charAt(cut - 1) == u'を' || t.charAt(cut - 1) == u'は')) {
    --cut;
    while (cut > 0 && separator(t.charAt(cut - 1))) --cut;
  }
  icu::UnicodeString before(t, 0, cut);
  // The words for a pull request become a space, not nothing, so their neighbours do not run
  // together: 「PR 12」 is left as 「12」 after the trimming below.
  before = kSpaces.replaceAll(kPullRequestWord.replaceAll(before, u" "), u" ");
  std::string subject = text::trimmedBy(text::toUtf8(before), isSeparatorOrSpace);
  // Needed when the pull request word came last: 「12のPRをマージして」 has shrunk to 「12の」 here, and
  // removing の leaves 「12」.
  subject = text::trimmedBy(text::replacedAll(kTrailingParticle, subject), isSeparatorOrSpace);
  if (subject.empty()) {
    return PullRequestMergeRequest{};
  }

  // The reference is the longest tail of the subject that reads as one, cut after a space, 、, ',' or の.
  const std::u32string cps = text::toCodePoints(subject);
  // Starts at the full subject and shortens from the left, so the first tail accepted is the
  // longest. Working on code points keeps a cut from splitting a character.
  for (std::size_t start = 0; start < cps.size(); ++start) {
    // The start of the subject counts as following a space, which makes the whole subject the
    // first candidate.
    const char32_t previous = start == 0 ? U' ' : cps[start - 1];
    const bool candidate = previous == U' ' || previous == U'、' || previous == U',' || previous == U'の';
    if (!candidate) {
      continue;
    }
    const std::string tail =
        text::trimmedBy(text::fromCodePoints(std::u32string_view(cps).substr(start)), isSpaceOrIdeographicSpace);
    const auto reference = AgentReference::parseJapanese(tail);
    // A tail with anything left over is refused, so trailing words are not silently lost.
    if (!reference || !reference->rest.empty()) {
      continue;
    }
    std::string scope =
        text::trimmedBy(text::fromCodePoints(std::u32string_view(cps).substr(0, start)), isSeparatorOrSpace);
    // What stands before the reference becomes the scope without its joining particle: if 「12」 is
    // the reference in 「backendの12」, the scope is 「backend」.
    scope = text::trimmedBy(text::replacedAll(kTrailingScopeParticle, scope), isSeparatorOrSpace);
    return PullRequestMergeRequest{reference->selector, scope.empty() ? std::nullopt : std::optional(scope)};
  }
  // No tail reads as a reference, so the whole subject is handed on as the scope.
  return PullRequestMergeRequest{std::nullopt, subject};
}

namespace MergeMethods {

// The one place where these words are spelled; fromRawValue and flag both build on it, so reading
// and writing agree.
std::string_view rawValue(MergeMethod method) {
  switch (method) {
    case MergeMethod::Squash:
      return "squash";
    case MergeMethod::Merge:
      return "merge";
    case MergeMethod::Rebase:
      return "rebase";
  }
  return "squash";
}

// The comparison is exact, case included: "Squash" gives nullopt.
std::optional<MergeMethod> fromRawValue(std::string_view raw) {
  for (MergeMethod m : {MergeMethod::Squash, MergeMethod::Merge, MergeMethod::Rebase}) {
    if (rawValue(m) == raw) {
      return m;
    }
  }
  return std::nullopt;
}

std::string flag(MergeMethod method) { return "--" + std::string(rawValue(method)); }

std::string label(MergeMethod method) {
  switch (method) {
    case MergeMethod::Squash:
      return localized("まとめてマージ（squash）");
    case MergeMethod::Merge:
      return localized("マージコミットでマージ（merge）");
    case MergeMethod::Rebase:
      return localized("コミットを並べてマージ（rebase）");
  }
  return {};
}

// Picks the first allowed method in the order squash, merge, rebase. With none allowed it gives
// nullopt, which assess reports as NoMethodAllowed.
std::optional<MergeMethod> preferred(bool squashAllowed, bool mergeAllowed, bool rebaseAllowed) {
  if (squashAllowed) {
    return MergeMethod::Squash;
  }
  if (mergeAllowed) {
    return MergeMethod::Merge;
  }
  if (rebaseAllowed) {
    return MergeMethod::Rebase;
  }
  return std::nullopt;
}

}  // namespace MergeMethods

// GitHub reports checks in two shapes: commit statuses carry a state, check runs a status and a
// conclusion. A non-empty state decides alone. A word that is not listed gives Unknown, which
// assess treats as a block, so a new value from GitHub does not count as passed.
CheckOutcome checkOutcome(const std::optional<std::string>& status, const std::optional<std::string>& conclusion,
                          const std::optional<std::string>& state) {
  const std::string st = upper(status.value_or(""));
  const std::string co = upper(conclusion.value_or(""));
  const std::string sa = upper(state.value_or(""));
  if (!sa.empty()) {
    if (sa == "SUCCESS") {
      return CheckOutcome::Passed;
    }
    if (sa == "FAILURE" || sa == "ERROR") {
      return CheckOutcome::Failed;
    }
    if (sa == "PENDING" || sa == "EXPECTED") {
      return CheckOutcome::Pending;
    }
    return CheckOutcome::Unknown;
  }
  if (st.empty()) {
    return CheckOutcome::Unknown;
  }
  // Until a run is completed its conclusion is not looked at.
  if (st != "COMPLETED") {
    return CheckOutcome::Pending;
  }
  // A neutral or skipped run does not hold up the merge.
  if (co == "SUCCESS" || co == "NEUTRAL" || co == "SKIPPED") {
    return CheckOutcome::Passed;
  }
  // Cancelled and stale runs count as failed, since they ended without a success.
  if (co == "FAILURE" || co == "TIMED_OUT" || co == "CANCELLED" || co == "ACTION_REQUIRED" ||
      co == "STARTUP_FAILURE" || co == "STALE") {
    return CheckOutcome::Failed;
  }
  return CheckOutcome::Unknown;
}

// Upper-cases the four state words once, so later comparisons need no case handling.
MergeSnapshot MergeSnapshot::make(std::string_view state, bool isDraft, std::string_view mergeable,
                                  std::string_view mergeStateStatus, std::string_view reviewDecision,
                                  std::vector<CheckResult> checks, std::string headSHA) {
  return MergeSnapshot{upper(state),          isDraft,          upper(mergeable), upper(mergeStateStatus),
                       upper(reviewDecision), std::move(checks), std::move(headSHA)};
}

// What text holds depends on the kind: the pull request's state for NotOpen, the review decision
// for ProtectedBranch, and the word that was not understood for Unrecognized. The three check
// kinds use names instead.
std::string MergeBlock::reason() const {
  switch (kind) {
    case Kind::NotOpen:
      if (text == "MERGED") {
        return localized("すでにマージされています");
      }
      if (text == "CLOSED") {
        return localized("閉じられています（マージされていません）");
      }
      return localized("オープンではありません（") + text + localized("）");
    case Kind::ChecksFailed:
      return sentenceWithNames("CI が失敗しています", names);
    case Kind::ChecksPending:
      return sentenceWithNames("CI がまだ実行中です", names);
    case Kind::ChecksUnknown:
      return sentenceWithNames("CI の結果を判断できません", names);
    case Kind::ProtectedBranch:
      if (text == "REVIEW_REQUIRED") {
        return localized("ブランチ保護の条件を満たしていません（必須のレビューが済んでいません）");
      }
      if (text == "CHANGES_REQUESTED") {
        return localized("ブランチ保護の条件を満たしていません（修正を求められています）");
      }
      return localized("ブランチ保護の条件を満たしていません");
    case Kind::Unrecognized:
      return localized("GitHub の判定（") + text + localized("）でマージできない状態です");
    case Kind::SharedRepository:
      return localized("自分のリポジトリではないため、ここからはマージできません。GitHub で開いてマージしてください");
    case Kind::Draft:
      return localized("下書き（draft）の PR です");
    case Kind::Conflicts:
      return localized("コンフリクトがあります");
    case Kind::Behind:
      return localized("ベースブランチの最新を取り込んでいません。ブランチを更新してください");
    case Kind::Computing:
      return localized("GitHub がマージできるかを確認中です。少し待ってからもう一度頼んでください");
    case Kind::NoMethodAllowed:
      return localized("このリポジトリでは、どのマージ方法も許可されていません");
  }
  return {};
}

std::vector<std::string> MergeAssessment::reasons() const {
  std::vector<std::string> out;
  out.reserve(blocks.size());
  for (const MergeBlock& block : blocks) {
    out.push_back(block.reason());
  }
  return out;
}

namespace MergeRules {

// Without a known login no repository counts as one's own, so assess answers SharedRepository.
bool isOwnRepository(std::string_view fullName, const std::optional<std::string>& login) {
  if (!login || login->empty()) {
    return false;
  }
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= fullName.size()) {
    const std::size_t slash = fullName.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? fullName.size() : slash;
    // Empty pieces are skipped, so "/me/app/" still has two, while "me" or "a/b/c" fails the count
    // below.
    if (end > start) {
      pieces.push_back(fullName.substr(start, end - start));
    }
    if (slash == std::string_view::npos) {
      break;
    }
    start = slash + 1;
  }
  // GitHub logins ignore case, so "Me/app" belongs to "me".
  return pieces.size() == 2 && lower(pieces[0]) == lower(*login);
}

// Returns the blocks in the order they are to be read; an empty list means that none was found. It
// works in two stages: concrete causes are collected first, and GitHub's overall merge status is
// consulted only if they do not already explain it.
MergeAssessment assess(const MergeSnapshot& snapshot, bool ownRepository, std::optional<MergeMethod> method) {
  using Kind = MergeBlock::Kind;
  // A closed or merged pull request gets this one reason; drafts, checks and conflicts no longer
  // matter. The same holds for a repository that is not one's own.
  if (snapshot.state != "OPEN") {
    return {{MergeBlock::withText(Kind::NotOpen, snapshot.state)}};
  }
  if (!ownRepository) {
    return {{MergeBlock::of(Kind::SharedRepository)}};
  }
  std::vector<MergeBlock> blocks;
  const std::string& status = snapshot.mergeStateStatus;
  // The flag and the status word can report the same thing; joining them gives a single block.
  if (snapshot.isDraft || status == "DRAFT") {
    blocks.push_back(MergeBlock::of(Kind::Draft));
  }
  if (snapshot.mergeable == "CONFLICTING" || status == "DIRTY") {
    blocks.push_back(MergeBlock::of(Kind::Conflicts));
  }
  const auto namesWith = [&](CheckOutcome outcome) {
    std::vector<std::string> names;
    for (const CheckResult& check : snapshot.checks) {
      if (check.outcome == outcome) {
        names.push_back(check.name);
      }
    }
    return names;
  };
  // One block per outcome, failed before pending before unknown, each naming all its checks.
  for (const auto& [outcome, kind] : {std::pair{CheckOutcome::Failed, Kind::ChecksFailed},
                                      std::pair{CheckOutcome::Pending, Kind::ChecksPending},
                                      std::pair{CheckOutcome::Unknown, Kind::ChecksUnknown}}) {
    auto names = namesWith(outcome);
    if (!names.empty()) {
      blocks.push_back(MergeBlock::withNames(kind, std::move(names)));
    }
  }
  if (status == "BEHIND") {
    blocks.push_back(MergeBlock::of(Kind::Behind));
  }
  if (!method) {
    blocks.push_back(MergeBlock::of(Kind::NoMethodAllowed));
  }
  // A missing merge method says nothing about GitHub's verdict, so the status is still read and
  // may add a second block. Any other cause ends here: with a failed check and the status BLOCKED,
  // only ChecksFailed is reported.
  const bool onlyNoMethod = blocks.size() == 1 && blocks.front().kind == Kind::NoMethodAllowed;
  if (!blocks.empty() && !onlyNoMethod) {
    return {blocks};
  }
  if (status == "CLEAN" || status == "HAS_HOOKS") {
    // Even a good status is not enough alone: mergeable must also say MERGEABLE, and UNKNOWN means
    // that GitHub is still working it out.
    if (snapshot.mergeable == "UNKNOWN") {
      blocks.push_back(MergeBlock::of(Kind::Computing));
    } else if (snapshot.mergeable != "MERGEABLE") {
      blocks.push_back(MergeBlock::withText(Kind::Unrecognized, snapshot.mergeable));
    }
  } else if (status == "BLOCKED") {
    // The review decision goes along so that reason can say whether a review is missing or changes
    // were requested.
    blocks.push_back(MergeBlock::withText(Kind::ProtectedBranch, snapshot.reviewDecision));
  } else if (status == "UNKNOWN") {
    blocks.push_back(MergeBlock::of(Kind::Computing));
  } else if (status == "DRAFT" || status == "DIRTY" || status == "BEHIND") {
    // Already reported by the checks above.
  } else {
    // Words without a rule block the merge instead of letting it through. UNSTABLE lands here when
    // no listed check explains it; an empty status is shown as 不明.
    blocks.push_back(MergeBlock::withText(Kind::Unrecognized, status.empty() ? localized("不明") : status));
  }
  return {blocks};
}

// Counts per outcome, the worst first, leaving out zeros: one failed and three passed checks give
// 「CI: 1件失敗・3件成功」.
std::string summary(const std::vector<CheckResult>& checks) {
  if (checks.empty()) {
    return localized("CI: なし");
  }
  const auto count = [&](CheckOutcome outcome) {
    return std::count_if(checks.begin(), checks.end(), [&](const CheckResult& c) { return c.outcome == outcome; });
  };
  std::string parts;
  for (const auto& [outcome, word] : {std::pair{CheckOutcome::Failed, "件失敗"}, std::pair{CheckOutcome::Pending, "件実行中"},
                                      std::pair{CheckOutcome::Unknown, "件判定不能"},
                                      std::pair{CheckOutcome::Passed, "件成功"}}) {
    const auto n = count(outcome);
    if (n > 0) {
      if (!parts.empty()) {
        parts += localized("・");
      }
      parts += std::to_string(n) + localized(word);
    }
  }
  return localized("CI: ") + parts;
}

// Upper-cases its own argument, so raw text works as well as a snapshot's. An empty decision, or a
// word other than the two listed, reads as not approved.
std::string reviewLine(std::string_view reviewDecision) {
  const std::string decision = upper(reviewDecision);
  if (decision == "APPROVED") {
    return localized("レビュー: 承認済み");
  }
  if (decision == "CHANGES_REQUESTED") {
    return localized("レビュー: 修正を求められています");
  }
  return localized("レビュー: 未承認");
}

}  // namespace MergeRules
}  // namespace koravo
