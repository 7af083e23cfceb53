// The updater of this desktop: the application is installed from a package, so it never downloads,
// verifies or runs code of its own. A check the user asks for says so in a message window, and the
// automatic checks stay off.
#pragma once

#include "platform/ports/software_updater.h"

#include <QMessageBox>
#include <QPointer>

#include <string>
#include <vector>

namespace koravo {

class DisabledSoftwareUpdater final : public SoftwareUpdater {
 public:
  // The message a check shows, in the display language.
  static std::string checkMessageTitle();
  static std::string checkMessage();

  DisabledSoftwareUpdater() = default;
  ~DisabledSoftwareUpdater() override;
  DisabledSoftwareUpdater(const DisabledSoftwareUpdater&) = delete;
  DisabledSoftwareUpdater& operator=(const DisabledSoftwareUpdater&) = delete;

  void start() override;
  bool started() const override { return started_; }
  // True once started and while no message window of an earlier check is open.
  bool canCheckForUpdates() const override;
  bool automaticallyChecksForUpdates() const override { return false; }
  void setAutomaticallyChecksForUpdates(bool value) override;
  void checkForUpdates() override;
  void observe(Observer observer) override;

  // The open message window of the last check, if any.
  QMessageBox* messageWindow() const { return message_.data(); }

 private:
  void tellCanCheck();

  bool started_ = false;
  QPointer<QMessageBox> message_;
  std::vector<Observer> observers_;
};

}  // namespace koravo
