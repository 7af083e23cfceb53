/*
 * Presents a pull request's merge state inside one filled box, in sections from top to bottom. The
 * constructor copies the texts of the summary into labels and judges nothing itself: the status
 * lines and warnings appear in the order given. The labels are children of the box, while the
 * block keeps pointers to most of them for its accessors.
 */
#include "ui/agent_cards/merge_check_block.h"

#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/block_parts.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/code_host_marks.h"
#include "ui/agent_cards/rounded_box.h"
#include "ui/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace koravo {

MergeCheckBlock::MergeCheckBlock(const AgentBlock::MergeSummary& summary, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  box_ = new RoundedBox(10, AgentCardPalette::fill(), this);
  outer->addWidget(box_);
  auto* column = new QVBoxLayout(box_);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);
  const QColor tertiary = AgentCardPalette::tertiary();

  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  head->addWidget(cardIcon(box_, Icon::gitPullRequest, 13, tertiary), 0, Qt::AlignVCenter);
  repository_ = cardLabel(box_, 11, QFont::Normal, tertiary, 1, repositoryLine(summary.repo, summary.number));
  head->addWidget(repository_, 1, Qt::AlignVCenter);
  column->addLayout(head);

  title_ = cardLabel(box_, 14, QFont::DemiBold, AgentCardPalette::text(), 0, qs(summary.title));
  column->addWidget(title_);

  auto* change = new QHBoxLayout;
  change->setSpacing(8);
  // The branch takes the spare width on a single line, and the counts beside it keep their full
  // size.
  change->addWidget(cardLabel(box_, 11, QFont::Normal, tertiary, 1, qs(summary.branch)), 1);
  changes_ = cardLabel(box_, 11, QFont::Normal, tertiary, 1, changeCounts(summary.additions, summary.deletions));
  changes_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  change->addWidget(changes_);
  column->addLayout(change);

  // Nested in its own layout so that the status lines sit 3 apart, closer than the 8 between
  // sections.
  auto* status = new QVBoxLayout;
  status->setSpacing(3);
  // The first two are added even when empty, so statusLines() has ci at 0 and review at 1, with
  // method at 2 only if present.
  std::vector<std::string> lines{summary.ci, summary.review};
  if (summary.method) lines.push_back(*summary.method);
  for (const auto& line : lines) {
    auto* text = cardLabel(box_, 12, QFont::Normal, AgentCardPalette::secondary(), 0, qs(line));
    status_ << text;
    status->addWidget(text);
  }
  column->addLayout(status);

  // Without reasons no row is added, and reasonViews() is empty.
  for (const std::string& reason : summary.reasons) {
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    // Aligned to the top so that the icon stays beside the first line when a long reason wraps.
    row->addWidget(cardIcon(box_, Icon::triangleAlert, 11, AgentCardPalette::accent()), 0, Qt::AlignTop);
    auto* text = cardLabel(box_, 11.5, QFont::Medium, AgentCardPalette::accent(), 0, qs(reason));
    reasons_ << text;
    row->addWidget(text, 1, Qt::AlignTop);
    column->addLayout(row);
  }
}

}  // namespace koravo
