// One pull request opened inside the agent card: state, repository and checks; the title (wrapping);
// author, branch and size of the change; the review state and check warnings; the styled description.
#pragma once

#include "KoravoCore/agent/agent_block.h"

#include <QList>
#include <QWidget>

namespace koravo {

class CardText;
class ChecksMark;
class LucideIcon;
class StyledBody;

class PRDetailView : public QWidget {
  Q_OBJECT
 public:
  explicit PRDetailView(const AgentBlock::PRDetail& pr, QWidget* parent = nullptr);

  LucideIcon* stateIcon() const { return stateIcon_; }
  CardText* stateLabel() const { return stateLabel_; }
  CardText* repositoryView() const { return repository_; }
  ChecksMark* checksView() const { return checks_; }
  CardText* titleView() const { return title_; }
  CardText* changeCountsView() const { return changes_; }
  CardText* fileCountView() const { return files_; }
  // Absent without a review state.
  CardText* reviewView() const { return review_; }
  QList<CardText*> checkNoteViews() const { return notes_; }
  StyledBody* bodyView() const { return body_; }

 private:
  LucideIcon* stateIcon_ = nullptr;
  CardText* stateLabel_ = nullptr;
  CardText* repository_ = nullptr;
  ChecksMark* checks_ = nullptr;
  CardText* title_ = nullptr;
  CardText* changes_ = nullptr;
  CardText* files_ = nullptr;
  CardText* review_ = nullptr;
  QList<CardText*> notes_;
  StyledBody* body_ = nullptr;
};

}  // namespace koravo
