/*
 * Fills a CardList with one row per CI run, all in the constructor, with no way to update it
 * later. A row has a narrow column for the state icon, a stretching pair of lines (title above
 * workflow, branch and age) and the state in words at the end. Icon, label text and label colour
 * are each looked up from the same run state, so they agree as long as those lookups do.
 */
#include "ui/agent_cards/runs_block.h"

#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/block_parts.h"
#include "ui/agent_cards/card_list.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/code_host_marks.h"
#include "KoravoCore/agent/run_state_label.h"
#include "ui/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace koravo {

RunsBlock::RunsBlock(const Clock& clock, const std::vector<AgentBlock::RunRow>& rows, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  CardList::Style style = CardList::cardStyle(localizedText("実行はありません"));
  style.dividerInset = 26;
  style.rowVerticalPadding = 7;
  style.opens = false;
  // The rows do not open, so the list gets an empty handler along with the opens flag turned off.
  list_ = new CardList(style, {}, this);
  column->addWidget(list_);
  // One reading of the clock serves every row, so that their ages can be compared with each other.
  const AgentInstant now = toAgentInstant(clock.wallNow());
  const QColor tertiary = AgentCardPalette::tertiary();

  for (const auto& run : rows) {
    CardListRow* row = list_->addRow(qs(run.id));
    auto* status = new QWidget(row);
    // Wider than the 13-point icon, which is centred in it; the fixed width lets all the titles
    // start at the same place.
    status->setFixedWidth(16);
    auto* statusColumn = new QVBoxLayout(status);
    statusColumn->setContentsMargins(0, 1, 0, 0);
    const IconMark mark = runMark(run.state);
    auto* icon = cardIcon(status, mark.icon, 13, mark.colour);
    icon->setObjectName("statusIcon");
    statusColumn->addWidget(icon, 0, Qt::AlignHCenter | Qt::AlignTop);
    row->content()->addWidget(status, 0, Qt::AlignTop);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    auto* title = cardLabel(row, 12.5, QFont::Medium, AgentCardPalette::text(), 1, qs(run.title));
    title->setObjectName("title");
    lines->addWidget(title);
    auto* meta = new QHBoxLayout;
    meta->setSpacing(6);
    // A run titled like its workflow would show the same words twice, so the workflow is left out.
    // Such a row has no child named "workflow", which a search by object name must allow for.
    if (run.workflow != run.title) {
      auto* workflow = cardLabel(row, 10.5, QFont::Normal, tertiary, 1, qs(run.workflow));
      workflow->setObjectName("workflow");
      meta->addWidget(workflow);
    }
    auto* branch = cardLabel(row, 10.5, QFont::Normal, tertiary, 1, qs(run.branch));
    branch->setObjectName("branch");
    meta->addWidget(branch);
    auto* age = cardLabel(row, 10.5, QFont::Normal, tertiary, 1, relativeTime(run.created, now));
    age->setObjectName("age");
    meta->addWidget(age);
    meta->addStretch(1);
    lines->addLayout(meta);
    row->content()->addLayout(lines, 1);
    row->content()->addSpacing(4);
    auto* label = cardLabel(row, 10.5, QFont::Normal, runLabelColour(run.state), 1, qs(runStateLabel(run.state)));
    label->setObjectName("statusLabel");
    // Fixed, so that a long title gives way and the state is still shown in full.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->content()->addWidget(label, 0, Qt::AlignTop);
  }
  list_->finish();
}

}  // namespace koravo
