// The merge check of one pull request on an agent card: repository and number, title, branch and size
// of the change, the CI, review and method lines as given, and each reason as a warning.
#pragma once

#include "KoravoCore/agent/agent_block.h"

#include <QList>
#include <QWidget>

namespace koravo {

class CardText;
class RoundedBox;

class MergeCheckBlock : public QWidget {
  Q_OBJECT
 public:
  explicit MergeCheckBlock(const AgentBlock::MergeSummary& summary, QWidget* parent = nullptr);

  RoundedBox* box() const { return box_; }
  CardText* repositoryView() const { return repository_; }
  CardText* titleView() const { return title_; }
  CardText* changeCountsView() const { return changes_; }
  // ci, review and, when present, method.
  QList<CardText*> statusLines() const { return status_; }
  QList<CardText*> reasonViews() const { return reasons_; }

 private:
  RoundedBox* box_ = nullptr;
  CardText* repository_ = nullptr;
  CardText* title_ = nullptr;
  CardText* changes_ = nullptr;
  QList<CardText*> status_;
  QList<CardText*> reasons_;
};

}  // namespace koravo
