// The inline editor the agent card shows in place of its content while the card model is editing: the
// text of a message or reply, the subject and text of a mail, the title, day, times and calendar of an
// event, or the title and optional due time of a reminder. Every change is written to the model at once;
// Escape cancels (the model restores its snapshot) and Return in a title field keeps the edits.
#pragma once

#include "KoravoCore/support/clock.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;

namespace koravo {

class AgentCardModel;
class CardText;
struct CalendarRef;
class DayStepper;

class AgentCardEditor : public QWidget {
  Q_OBJECT
 public:
  // An event is at least this long after its start moves; the end picker starts 5 minutes after it.
  static constexpr Duration kMinimumLength = std::chrono::seconds(900);
  static constexpr Duration kMinimumEndOffset = std::chrono::seconds(300);

  // `calendarChoices`: the calendars an event may go to, in the order the chips show them.
  explicit AgentCardEditor(AgentCardModel& model, std::vector<CalendarRef> calendarChoices = {},
                           QWidget* parent = nullptr);
  ~AgentCardEditor() override;

  // The event's start moved to `start`: the end keeps the length, at least 15 minutes.
  static void moveEventStart(AgentCardModel& model, WallTime start);
  // "45分", "1時間", "1時間30分" (localized).
  static QString durationLabel(WallTime start, WallTime end);

  // The input that takes the keyboard when the editor appears, or null when nothing is edited.
  QWidget* focusedInput() const { return focusTarget_; }
  QPlainTextEdit* bodyEditor() const { return body_; }
  QLineEdit* subjectField() const { return subject_; }
  QLineEdit* titleField() const { return title_; }
  DayStepper* dayStepper() const { return stepper_; }
  QTimeEdit* startPicker() const { return startPicker_; }
  QTimeEdit* endPicker() const { return endPicker_; }
  CardText* durationView() const { return duration_; }
  QScrollArea* calendarRow() const { return calendarRow_; }
  QList<QAbstractButton*> calendarChips() const;
  QCheckBox* dueToggle() const { return dueToggle_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  void refresh();
  QWidget* bodyBox(int minimum, int maximum);
  QWidget* mailBox();
  QWidget* titleBox(const char* placeholder);
  QWidget* eventEditor();
  QWidget* reminderEditor();
  QTimeEdit* timePicker(QWidget* parent);

  AgentCardModel& model_;
  std::vector<CalendarRef> calendarChoices_;
  QPointer<QWidget> focusTarget_;
  QPlainTextEdit* body_ = nullptr;
  QLineEdit* subject_ = nullptr;
  QLineEdit* title_ = nullptr;
  DayStepper* stepper_ = nullptr;
  QTimeEdit* startPicker_ = nullptr;
  QTimeEdit* endPicker_ = nullptr;
  CardText* duration_ = nullptr;
  QScrollArea* calendarRow_ = nullptr;
  QWidget* chips_ = nullptr;
  QCheckBox* dueToggle_ = nullptr;
  QWidget* dueFields_ = nullptr;
};

}  // namespace koravo
