/*
 * Connects a key monitor, the controller that interprets its events and an optional key poster.
 * New assignments are copied into the controller first, and the Alt keys its gestures use are then
 * read back from it and handed to the poster for masking. Shortcuts with keys the monitor cannot
 * observe are still applied, but named in the debug log. The monitor must outlive the controller,
 * which shapes both construction and destruction.
 */
#include "app/dictation/hotkey_service.h"

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/app_defaults.h"
#include "KoravoCore/settings/settings_keys.h"
#include "KoravoCore/shortcuts/shortcut_labels.h"

#include <QLoggingCategory>

namespace koravo {
namespace {

Q_LOGGING_CATEGORY(hotkeyLog, "com.brenwick.koravovoice.Hotkey")

}  // namespace

// The delegated constructor works on a reference while the parameter still owns the monitor.
// Ownership moves to the member afterwards; the monitor's address does not change, so the
// references taken stay valid.
HotkeyService::HotkeyService(std::unique_ptr<KeyMonitor> monitor, Scheduler& scheduler,
                             HotkeyController::Logging logging, KeyPoster* poster, QObject* parent)
    : HotkeyService(*monitor, scheduler, std::move(logging), poster, parent) {
  ownedMonitor_ = std::move(monitor);
}

// `logging` is copied into the controller before it is moved into `logging_`. That relies on
// `controller_` being declared before `logging_` in the class; the body must use the member, since
// the parameter has been moved from.
HotkeyService::HotkeyService(KeyMonitor& monitor, Scheduler& scheduler, HotkeyController::Logging logging,
                             KeyPoster* poster, QObject* parent)
    : QObject(parent),
      monitor_(&monitor),
      controller_(std::make_unique<HotkeyController>(monitor, scheduler, logging)),
      poster_(poster),
      logging_(std::move(logging)) {
  if (!isAvailable() && logging_.debug) {
    logging_.debug("[HK] " + keyMonitorAvailabilityMessage(monitor_->availability(), DisplayLanguage::English),
                   std::source_location::current());
  }
  maskAltGestures();
}

// The controller holds the monitor by reference, so it goes first.
HotkeyService::~HotkeyService() {
  // An empty list withdraws the masking, which would otherwise outlast the gestures it serves.
  if (poster_ != nullptr) poster_->maskPressesOf({});
  controller_.reset();
}

// Left and right Option are the codes for the two Alt keys. The list is sent even when empty, as
// after a change that leaves no Alt gesture, but a failure is logged only if there was something
// to mask.
void HotkeyService::maskAltGestures() {
  if (poster_ == nullptr) return;
  std::vector<KeyCode> alts;
  for (KeyCode key : controller_->gestureModifiers()) {
    if (key == keycode::leftOption || key == keycode::rightOption) alts.push_back(key);
  }
  if (poster_->maskPressesOf(alts) != KeyPostResult::posted && !alts.empty() && logging_.debug) {
    logging_.debug("[HK] Alt gestures not masked: no X display or XInput", std::source_location::current());
  }
}

std::string HotkeyService::unavailableReason(DisplayLanguage language) const {
  return keyMonitorAvailabilityMessage(monitor_->availability(), language);
}

void HotkeyService::applyShortcuts(const ShortcutAssignments& assignments) {
  auto& c = *controller_;
  c.pttShortcut = assignments.pushToTalk;
  c.hfShortcut = assignments.handsFree;
  c.appShortcut = assignments.appLaunch;
  c.linkShortcut = assignments.linkLaunch;
  c.searchShortcut = assignments.webSearch;
  // Must follow the assignments above, because it reads the gesture modifiers from the controller.
  maskAltGestures();
  // What follows is logging alone. An unavailable monitor was already reported by the constructor.
  if (!logging_.debug || !isAvailable()) return;
  for (ShortcutAction action : unobservableActions(assignments)) {
    // Dereferencing the shortcut is sound here: unobservableActions skips actions that have none.
    logging_.debug("[HK] " + std::string(shortcutActionRawValue(action)) + " uses " +
                   shortcutDisplayLabel(*assignments.shortcut(action), DisplayLanguage::English) + ", a key this desktop cannot report; it will not fire",
                   std::source_location::current());
  }
}

std::vector<ShortcutAction> HotkeyService::unobservableActions(const ShortcutAssignments& assignments) const {
  std::vector<ShortcutAction> actions;
  for (ShortcutAction action : allShortcutActions) {
    const auto shortcut = assignments.shortcut(action);
    if (!shortcut) continue;
    // Only combos and chords have a second key to test. A combo whose modifier is visible but
    // whose regular key is not is still listed, and once even if both are invisible.
    const bool second = shortcut->kind == KeyShortcut::Kind::keyCombo || shortcut->kind == KeyShortcut::Kind::modifierChord;
    if (!monitor_->canObserve(shortcut->modifierKeyCode) ||
        (second && !monitor_->canObserve(shortcut->regularKeyCode))) {
      actions.push_back(action);
    }
  }
  return actions;
}

HotkeyController::Logging HotkeyService::appLogging() {
  HotkeyController::Logging logging;
  // The line names the controller's own file and line, not this forwarding lambda.
  logging.debug = [](std::string_view line, std::source_location where) { debugLog(line, where); };
  // Read on each call, so switching the setting takes effect without rebuilding the controller.
  logging.detailed = [] { return appDefaults().boolValue(settings_keys::detailedLogging); };
  // A string_view need not end in a null, so the length is passed as the precision, which printf
  // formatting takes as an int.
  logging.system = [](std::string_view line) { qCInfo(hotkeyLog, "%.*s", static_cast<int>(line.size()), line.data()); };
  return logging;
}

}  // namespace koravo
