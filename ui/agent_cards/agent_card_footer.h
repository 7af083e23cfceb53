// The last section of the agent card: the buttons that edit, confirm or cancel a waiting card, go back
// from an opened item, or copy, follow and close a finished one, and the status line of a finished card.
// It follows the card model and has no state of its own.
#pragma once

#include "KoravoCore/support/clock.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QShortcut;

namespace koravo {

class AgentCardModel;
class CardButton;
class CardText;
class ProgressLine;

class AgentCardFooter : public QWidget {
  Q_OBJECT
 public:
  // The buttons a footer may show.
  enum class Button { edit, link, cancel, confirm, editorCancel, editorDone, backToList, openOutside, copyResult,
                      closeResult };

  AgentCardFooter(Scheduler& scheduler, AgentCardModel& model, std::function<void()> onConfirm,
                  std::function<void()> onCancel, QWidget* parent = nullptr);

  // The button shown now, or null.
  CardButton* button(Button which) const;
  // Buttons in their order on screen.
  QList<CardButton*> shownButtons() const;
  // The status line of a finished card, or null.
  CardText* statusText() const { return status_; }
  QWidget* statusRow() const { return statusRow_; }
  ProgressLine* progressLine() const { return progress_; }

 private:
  void rebuild();
  QWidget* waitingRow(QWidget* parent);
  QWidget* editingRow(QWidget* parent);
  QWidget* openedRow(QWidget* parent);
  QWidget* resultRow(QWidget* parent, bool working);
  QWidget* statusLine(QWidget* parent, bool done, const std::string& text);
  CardButton* add(Button which, CardButton* button, std::function<void()> action);
  void closeOpened();

  Scheduler& scheduler_;
  AgentCardModel& model_;
  std::function<void()> onConfirm_;
  std::function<void()> onCancel_;
  QPointer<QWidget> content_;
  std::map<Button, QPointer<CardButton>> buttons_;
  QList<QPointer<CardButton>> order_;
  CardText* status_ = nullptr;
  QWidget* statusRow_ = nullptr;
  ProgressLine* progress_ = nullptr;
  QShortcut* done_ = nullptr;
};

}  // namespace koravo
