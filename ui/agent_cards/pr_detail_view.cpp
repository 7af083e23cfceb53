/*
 * Builds the card's view of one opened pull request, all of it in the constructor: a single column
 * that runs from the header row through title, statistics, review text and check warnings to a
 * divider and the description. The data is read once and no method sets it again, so showing a
 * changed pull request takes a new view. Colours come from the palette and wording from the shared
 * helpers; the pointers kept in members serve the accessors.
 */
#include "ui/agent_cards/pr_detail_view.h"

#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/block_parts.h"
#include "ui/agent_cards/card_list.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/code_host_marks.h"
#include "ui/agent_cards/styled_body.h"
#include "ui/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace koravo {

PRDetailView::PRDetailView(const AgentBlock::PRDetail& pr, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const QColor secondary = AgentCardPalette::secondary();
  const QColor tertiary = AgentCardPalette::tertiary();

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  // The state icon takes the line's colour, not its own.
  stateIcon_ = cardIcon(this, pullRequestMark(pr.state).icon, 13, secondary);
  header->addWidget(stateIcon_, 0, Qt::AlignVCenter);
  stateLabel_ = cardLabel(this, 11, QFont::DemiBold, secondary, 1, pullRequestStateLabel(pr.state));
  // Fixed, so that the state keeps its full width; the repository line beside it has the stretch
  // and takes up or gives way for the rest.
  stateLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  header->addWidget(stateLabel_, 0, Qt::AlignVCenter);
  repository_ = cardLabel(this, 11, QFont::Normal, tertiary, 1, repositoryLine(pr.repo, pr.number));
  header->addWidget(repository_, 1, Qt::AlignVCenter);
  header->addSpacing(4);
  checks_ = new ChecksMark(pr.checks, this);
  header->addWidget(checks_, 0, Qt::AlignVCenter);
  column->addLayout(header);

  title_ = cardLabel(this, 14, QFont::DemiBold, AgentCardPalette::text(), 0, qs(pr.title));
  column->addWidget(title_);

  auto* stats = new QHBoxLayout;
  stats->setSpacing(8);
  auto* author = cardLabel(this, 10.5, QFont::Normal, tertiary, 1, qs(pr.author));
  // Author, change counts and file count are all fixed, and the branch alone stretches: a long
  // branch name gives up its own room, not theirs.
  author->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  stats->addWidget(author);
  stats->addWidget(cardLabel(this, 10.5, QFont::Normal, tertiary, 1, qs(pr.branch)), 1);
  changes_ = cardLabel(this, 10.5, QFont::Normal, tertiary, 1, changeCounts(pr.additions, pr.deletions));
  changes_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  stats->addWidget(changes_);
  files_ = cardLabel(this, 10.5, QFont::Normal, tertiary, 1,
                     localizedFormat("%lld ファイル", {std::to_string(pr.files)}));
  files_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  stats->addWidget(files_);
  column->addLayout(stats);

  // Without a review state no label is made and review_ stays null, so a user of reviewView() must
  // check it first.
  if (pr.review) {
    review_ = cardLabel(this, 11, QFont::Normal, secondary, 0, qs(*pr.review));
    column->addWidget(review_);
  }
  for (const std::string& note : pr.checkNotes) {
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    row->addWidget(cardIcon(this, Icon::triangleAlert, 11, AgentCardPalette::accent()), 0, Qt::AlignVCenter);
    auto* text = cardLabel(this, 11.5, QFont::Medium, AgentCardPalette::accent(), 0, qs(note));
    // Only the text is kept, not its icon, in the order of checkNotes: the third note is
    // notes_[2]. With no notes the list stays empty and the column gets no row.
    notes_ << text;
    row->addWidget(text, 1, Qt::AlignVCenter);
    column->addLayout(row);
  }
  column->addWidget(new CardDivider(AgentCardPalette::stroke(), 0, this));
  body_ = new StyledBody(pr.body, 12.5, this);
  column->addWidget(body_);
}

}  // namespace koravo
