/*
 * Fills a CardList with one row per pull request, all in the constructor; a change of the rows or
 * of the one being opened takes a new block. Each row holds a narrow state column, a stretching
 * pair of lines (title above repository, author and age) and the checks mark. A tap travels from
 * the list through a small adapter to the caller's handler, which gets the id as a std::string.
 * The object names given to the parts let them be found within a row.
 */
#include "ui/agent_cards/prs_block.h"

#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/block_parts.h"
#include "ui/agent_cards/card_list.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/code_host_marks.h"
#include "ui/agent_cards/comet_spinner.h"
#include "ui/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace koravo {

namespace {

constexpr int kStateColumn = 16;

}  // namespace

PRsBlock::PRsBlock(Scheduler& scheduler, const std::vector<AgentBlock::PRRow>& rows, OnOpen onOpen,
                   std::optional<std::string> opening, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  CardList::Style style = CardList::cardStyle(localizedText("PR はありません"));
  style.dividerInset = 26;
  style.rowVerticalPadding = 7;
  std::function<void(const QString&)> open;
  // Wrapped only when there is a handler: a lambda around an empty one would look callable to the
  // list and throw std::bad_function_call when called.
  if (onOpen) open = [onOpen = std::move(onOpen)](const QString& id) { onOpen(id.toStdString()); };
  list_ = new CardList(style, std::move(open), this);
  column->addWidget(list_);
  // Read once, so that the ages in all rows are measured from the same moment.
  const AgentInstant now = toAgentInstant(scheduler.wallNow());

  for (const auto& pr : rows) {
    CardListRow* row = list_->addRow(qs(pr.id));
    auto* state = new QWidget(row);
    state->setObjectName("state");
    // A fixed width keeps the titles in line whether the row shows its icon or the spinner.
    state->setFixedWidth(kStateColumn);
    auto* stateColumn = new QVBoxLayout(state);
    stateColumn->setContentsMargins(0, 1, 0, 0);
    // The id decides which row spins. If opening is absent or matches no row, spinner_ stays null.
    if (opening && *opening == pr.id) {
      spinner_ = new CometSpinner(scheduler, 14, state);
      stateColumn->addWidget(spinner_, 0, Qt::AlignHCenter | Qt::AlignTop);
    } else {
      const IconMark mark = pullRequestMark(pr.state);
      auto* icon = cardIcon(state, mark.icon, 14, mark.colour);
      icon->setObjectName("stateIcon");
      stateColumn->addWidget(icon, 0, Qt::AlignHCenter | Qt::AlignTop);
    }
    row->content()->addWidget(state, 0, Qt::AlignTop);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    auto* title = cardLabel(row, 12.5, QFont::Medium, AgentCardPalette::text(), 2, qs(pr.title));
    title->setObjectName("title");
    lines->addWidget(title);
    auto* meta = new QHBoxLayout;
    meta->setSpacing(6);
    const QColor tertiary = AgentCardPalette::tertiary();
    auto* repo = cardLabel(row, 10.5, QFont::Normal, tertiary, 1, repositoryLine(pr.repo, pr.number));
    repo->setObjectName("repo");
    auto* author = cardLabel(row, 10.5, QFont::Normal, tertiary, 1, qs(pr.author));
    author->setObjectName("author");
    auto* age = cardLabel(row, 10.5, QFont::Normal, tertiary, 1, relativeTime(pr.updated, now));
    age->setObjectName("age");
    meta->addWidget(repo);
    meta->addWidget(author);
    meta->addWidget(age);
    // Takes the spare width, so that repository, author and age stay together at the leading side.
    meta->addStretch(1);
    lines->addLayout(meta);
    row->content()->addLayout(lines, 1);
    row->content()->addSpacing(4);
    auto* checks = new ChecksMark(pr.checks, row);
    checks->setObjectName("checks");
    checks->setContentsMargins(0, 2, 0, 0);
    row->content()->addWidget(checks, 0, Qt::AlignTop);
  }
  // Comes after the last row, and is called for an empty list too.
  list_->finish();
}

}  // namespace koravo
