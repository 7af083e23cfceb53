// The question a quit the user asks for puts first while settings changes are not on disk: quit anyway,
// or keep running, which is the default (Return and Esc keep running). It names the folder that cannot
// be written, in the display language.
#pragma once

#include <QMessageBox>

#include <string>

class QAbstractButton;

namespace koravo {

class QuitConfirmation : public QMessageBox {
  Q_OBJECT
 public:
  explicit QuitConfirmation(const std::string& settingsFolder, QWidget* parent = nullptr);

  QAbstractButton* quitButton() const { return quit_; }
  QAbstractButton* keepRunningButton() const { return keepRunning_; }

 signals:
  // The user chose to quit with the changes unsaved.
  void quitChosen();

 private:
  QAbstractButton* quit_ = nullptr;
  QAbstractButton* keepRunning_ = nullptr;
};

}  // namespace koravo
