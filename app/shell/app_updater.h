// The application's software updater as the menu and the settings window see it: whether the update
// check is offered at all, whether a check may start now and whether checks run on their own schedule.
// The updater is started only in the production bundle. Main thread only.
#pragma once

#include "platform/ports/software_updater.h"

#include <QObject>

namespace koravo {

class AppUpdater : public QObject {
  Q_OBJECT
 public:
  explicit AppUpdater(SoftwareUpdater& updater, QObject* parent = nullptr);

  // The production bundle at creation; the menu offers the check and the settings the switch only then.
  bool isEnabled() const { return isEnabled_; }
  // Mirrors of the updater's properties.
  bool canCheckForUpdates() const { return canCheckForUpdates_; }
  bool automaticallyChecksForUpdates() const { return automaticallyChecksForUpdates_; }

  // The settings switch: writes the updater's own property, which the mirror then follows. When the
  // updater keeps another value the mirror is announced anyway, so the switch shows what holds.
  void setAutomaticallyChecksForUpdates(bool value);
  // The menu's update check, run by the updater with its own windows; nothing while it may not start.
  void checkForUpdates();

  SoftwareUpdater& controller() { return updater_; }

 signals:
  void canCheckForUpdatesChanged(bool value);
  void automaticallyChecksForUpdatesChanged(bool value);

 private:
  void setCanCheck(bool value);
  void setAutomatic(bool value);

  SoftwareUpdater& updater_;
  const bool isEnabled_;
  bool canCheckForUpdates_ = false;
  bool automaticallyChecksForUpdates_ = false;
};

}  // namespace koravo
