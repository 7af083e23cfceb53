// Whether the settings file holds every change the user made. A write that failed is tried again on the
// scheduler after the wait the store asks for, and at quit what is still not on disk is written once more;
// the windows say when it could not be. A quit that leaves changes unsaved says so where the user will see
// it after the application is gone (the debug log, a desktop notification, a mark that the next start
// reads), its words made ready before its write begins, since that write may never end. Main thread.
#pragma once

#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/support/clock.h"
#include "app/shell/termination_signals.h"

#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace koravo {

class DesktopNotifier;

class SettingsSaveState : public QObject {
  Q_OBJECT
 public:
  // Where a quit that leaves changes unsaved is told; each part left out is not told there.
  struct AtQuit {
    // The application's state folder (the debug log's): the mark the next start reads.
    std::filesystem::path stateFolder;
    // Hands the watchdog what a forced end says, before the quit's write; none takes it back after.
    std::function<void(std::optional<ForcedQuitWords>)> prepareForcedEnd;
    DesktopNotifier* notifier = nullptr;
  };

  // Follows `store` until destroyed; both must outlive it.
  SettingsSaveState(DefaultsStore& store, Scheduler& scheduler, QObject* parent = nullptr);
  SettingsSaveState(DefaultsStore& store, Scheduler& scheduler, AtQuit atQuit, QObject* parent = nullptr);
  ~SettingsSaveState() override;

  // Changes are not on disk: a write failed and none has succeeded since.
  bool unsaved() const { return unsaved_; }
  // What a window that made changes says while they are not on disk, in the display language.
  std::string notice() const;
  // The folder of the settings file, as the texts name it.
  std::string folder() const;

  // Reads, once, the mark the last quit left when it ended with changes unsaved; from then on
  // lastQuitNotice() says so.
  void takeLastQuitMark();
  // That settings changes made before the last quit were not saved, in the display language; none when
  // that quit saved them.
  const std::optional<std::string>& lastQuitNotice() const { return lastQuitNotice_; }

  // At quit: writes what is not on disk yet and waits for it at most `wait`. When something stays
  // unsaved, the log and the desktop's notifications say so, the mark stays for the next start, and the
  // text told is returned.
  std::optional<std::string> saveBeforeQuit(std::chrono::milliseconds wait);

 signals:
  void changed();

 private:
  void scheduleRetry(Duration delay);

  DefaultsStore& store_;
  Scheduler& scheduler_;
  AtQuit atQuit_;
  bool unsaved_ = false;
  TimerId retry_ = 0;
  std::optional<std::string> lastQuitNotice_;
};

}  // namespace koravo
