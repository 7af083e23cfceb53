// Whether the settings file holds every change the user made. A write that failed is tried again on the
// scheduler after the wait the store asks for, and at quit what is still not on disk is written once more;
// the windows and the tray say when it could not be. Main thread.
#pragma once

#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/support/clock.h"

#include <QObject>

#include <chrono>
#include <optional>
#include <string>

namespace koravo {

class SettingsSaveState : public QObject {
  Q_OBJECT
 public:
  // Follows `store` until destroyed; both must outlive it.
  SettingsSaveState(DefaultsStore& store, Scheduler& scheduler, QObject* parent = nullptr);
  ~SettingsSaveState() override;

  // Changes are not on disk: a write failed and none has succeeded since.
  bool unsaved() const { return unsaved_; }
  // What a window that made changes says while they are not on disk, in the display language.
  std::string notice() const;

  // At quit: writes what is not on disk yet and waits for it at most `wait`. When something stays
  // unsaved, the log says so and the text for the tray is returned.
  std::optional<std::string> saveBeforeQuit(std::chrono::milliseconds wait);

 signals:
  void changed();

 private:
  void scheduleRetry(Duration delay);

  DefaultsStore& store_;
  Scheduler& scheduler_;
  bool unsaved_ = false;
  TimerId retry_ = 0;
};

}  // namespace koravo
