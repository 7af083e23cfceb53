/*
 * Turns the state words of pull requests, checks and runs into icons, colours and localized
 * labels, and formats the short texts shown with them. The functions keep no state and compare
 * words exactly, case included; an unknown word gets a neutral result instead of an error.
 * ChecksMark is the widget form of checksMark and settles at construction whether it has an icon.
 */
#include "ui/agent_cards/code_host_marks.h"

#include "KoravoCore/agent/relative_dates.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/block_parts.h"
#include "ui/icons/lucide_icon.h"

#include <QHBoxLayout>

namespace koravo {

std::optional<IconMark> checksMark(const std::optional<std::string>& state) {
  if (!state) return std::nullopt;
  if (*state == "passed") return IconMark{Icon::check, AgentCardPalette::secondary()};
  if (*state == "failed") return IconMark{Icon::x, AgentCardPalette::accent()};
  if (*state == "running") return IconMark{Icon::circleDashed, AgentCardPalette::tertiary()};
  return std::nullopt;
}

// An unknown word keeps the plain pull request icon but in the secondary colour.
IconMark pullRequestMark(std::string_view state) {
  Icon icon = Icon::gitPullRequest;
  if (state == "merged") icon = Icon::gitMerge;
  if (state == "closed") icon = Icon::gitPullRequestClosed;
  if (state == "draft") icon = Icon::gitPullRequestDraft;
  return {icon, state == "open" ? AgentCardPalette::text() : AgentCardPalette::secondary()};
}

QString pullRequestStateLabel(std::string_view state) {
  if (state == "merged") return localizedText("マージ済み");
  if (state == "closed") return localizedText("閉じた");
  if (state == "draft") return localizedText("下書き");
  return localizedText("オープン");
}

IconMark runMark(std::string_view state) {
  if (state == "success") return {Icon::check, AgentCardPalette::secondary()};
  if (state == "failure" || state == "timed_out" || state == "startup_failure") {
    return {Icon::x, AgentCardPalette::accent()};
  }
  if (state == "in_progress" || state == "queued" || state == "waiting" || state == "pending") {
    return {Icon::circleDashed, AgentCardPalette::text()};
  }
  return {Icon::circle, AgentCardPalette::tertiary()};
}

// Narrower than runMark: a "timed_out" run has an accent icon there but a tertiary label here.
QColor runLabelColour(std::string_view state) {
  return state == "failure" ? AgentCardPalette::accent() : AgentCardPalette::tertiary();
}

QString repositoryLine(const std::string& repo, std::int64_t number) {
  // The number is handed over as text, although its placeholder is %lld.
  return localizedFormat("%@ #%lld", {repo, std::to_string(number)});
}

QString changeCounts(std::int64_t additions, std::int64_t deletions) {
  // The format supplies both signs, so deletions is passed as a positive count: 12 and 3 give "+12
  // −3" when untranslated.
  return localizedFormat("+%lld \u2212%lld", {std::to_string(additions), std::to_string(deletions)});
}

QString relativeTime(const std::optional<AgentInstant>& date, AgentInstant now) {
  return date ? qs(relativeDateText(*date, now)) : QString();
}

ChecksMark::ChecksMark(const std::optional<std::string>& state, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (const auto mark = checksMark(state)) {
    icon_ = cardIcon(this, mark->icon, 12, mark->colour);
    row->addWidget(icon_);
  } else {
    // icon_ stays null on this path, so users of iconView() must check it.
    setFixedSize(0, 0);
  }
}

}  // namespace koravo
