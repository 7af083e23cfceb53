// Owns the desktop's key monitor and the hotkey controller that listens to it, and says when global
// hotkeys cannot work on this desktop (no X display, missing extension, keys it cannot see). With a key
// poster, every press of an Alt key that a gesture uses is masked, so the front window never sees a lone
// Alt (a menu access key) from it.
#pragma once

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/shortcuts/hotkey_controller.h"
#include "KoravoCore/shortcuts/shortcut_assignments.h"
#include "platform/ports/key_monitor.h"
#include "platform/ports/key_poster.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace koravo {

class HotkeyService final : public QObject {
  Q_OBJECT
 public:
  // On a monitor of its own.
  HotkeyService(std::unique_ptr<KeyMonitor> monitor, Scheduler& scheduler, HotkeyController::Logging logging,
                KeyPoster* poster = nullptr, QObject* parent = nullptr);
  // On a monitor owned elsewhere (the platform bundle), which must outlive this service.
  HotkeyService(KeyMonitor& monitor, Scheduler& scheduler, HotkeyController::Logging logging,
                KeyPoster* poster = nullptr, QObject* parent = nullptr);
  ~HotkeyService() override;

  HotkeyController& controller() { return *controller_; }
  KeyMonitor& monitor() { return *monitor_; }

  bool isAvailable() const { return monitor_->availability() == KeyMonitor::Availability::available; }
  // Empty while hotkeys can work here.
  std::string unavailableReason(DisplayLanguage language = DisplayLanguage::System) const;

  // Copies the five shortcuts into the controller; logs each one using a key this desktop cannot see.
  void applyShortcuts(const ShortcutAssignments& assignments);
  // Hands the Alt keys the controller's gestures use to the key poster, which masks each of their presses.
  void maskAltGestures();
  // The set actions whose shortcut uses a key this desktop cannot see (fn on X11): they never fire.
  std::vector<ShortcutAction> unobservableActions(const ShortcutAssignments& assignments) const;

  // "[HK]" lines to the debug log, detailed ones while "detailedLogging" is on, the start line to Qt's log.
  static HotkeyController::Logging appLogging();

 private:
  std::unique_ptr<KeyMonitor> ownedMonitor_;
  KeyMonitor* monitor_;
  std::unique_ptr<HotkeyController> controller_;
  KeyPoster* poster_;
  HotkeyController::Logging logging_;
};

}  // namespace koravo
