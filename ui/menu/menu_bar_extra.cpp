/*
 * Keeps a tray icon and its menu in step with the dictation controller. follow() ties the change
 * signals to one refresh, which takes a new snapshot with menuBarStateOf() and passes it to
 * update(); that rebuilds the menu and swaps the icon if needed. The notice is held apart from the
 * snapshots, which never carry one, and is put into each state on its way to the menu.
 */
#include "ui/menu/menu_bar_extra.h"

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/shortcuts/shortcut_labels.h"
#include "app/dictation/dictation_controller.h"
#include "app/dictation/hotkey_preferences.h"
#include "app/shell/app_updater.h"
#include "ui/icons/icon_image.h"

#include <QSystemTrayIcon>

namespace koravo {

MenuBarState menuBarStateOf(const DictationController& controller, const HotkeyPreferences& shortcuts,
                            const AppUpdater* updater) {
  MenuBarState state;
  switch (controller.state()) {
    case DictationController::State::idle: state.state = MenuBarState::Phase::idle; break;
    case DictationController::State::arming: state.state = MenuBarState::Phase::arming; break;
    case DictationController::State::recording: state.state = MenuBarState::Phase::recording; break;
    case DictationController::State::processing: state.state = MenuBarState::Phase::processing; break;
  }
  state.isReady = controller.isReady();
  state.editMode = controller.hudMode() == HUDMode::edit;
  state.isThinking = controller.isThinking();
  state.waitingToRestartMicrophone = controller.waitingToRestartMicrophone();
  state.lastError = controller.lastError();
  state.lastTranscript = controller.lastTranscript();
  state.pushToTalkLabel = shortcutDisplayLabel(shortcuts.assignments().pushToTalk);
  // Without an updater both flags keep their default of false, and the menu has no update item.
  if (updater) {
    state.updaterEnabled = updater->isEnabled();
    state.canCheckForUpdates = updater->canCheckForUpdates();
  }
  return state;
}

// content_ works on a reference to menu_, and the tray icon points to it too, so menu_ must stay
// declared before both: it is then built first and destroyed last.
MenuBarExtra::MenuBarExtra(MenuBarContent::Actions actions, QObject* parent)
    : QObject(parent), content_(menu_, std::move(actions)) {
  // The icon is made even without a tray host: a panel started after the application (autostart
  // often wins that race) gets it as soon as its tray appears.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    debugLog("[App] トレイがまだないため、トレイが現れるまでアイコンは表示されません（ホットキーは使えます）");
  }
  tray_ = std::make_unique<QSystemTrayIcon>();
  tray_->setContextMenu(&menu_);
  tray_->setToolTip(QStringLiteral("Koravo Voice"));
  // A left click opens the same menu as a right click: the menu is all there is.
  connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) menu_.popup(tray_->geometry().center());
  });
  // update() sets an icon only when it differs from icon_, so the starting one has to be put in
  // place here.
  tray_->setIcon(templateIcon(icon_, kIconSize));
  tray_->show();
}

// Defined here because the header only forward-declares QSystemTrayIcon, and unique_ptr needs the
// complete type to delete it.
MenuBarExtra::~MenuBarExtra() = default;

void MenuBarExtra::update(const MenuBarState& state) {
  state_ = state;
  // Only a notice that is set overrides the state's own; setNotice() relies on this when it clears
  // one.
  if (notice_) state_.notice = notice_;
  content_.update(state_);
  const Icon icon = menuBarIcon(state);
  // Idle and arming share an icon, for example, so going from one to the other rebuilds the menu
  // but leaves the tray alone.
  if (tray_ && icon != icon_) tray_->setIcon(templateIcon(icon, kIconSize));
  icon_ = icon;
}

}  // namespace koravo

namespace koravo {

void MenuBarExtra::follow(const DictationController& controller, const HotkeyPreferences& shortcuts,
                          const AppUpdater* updater) {
  // The lambda holds references and a bare pointer, so the controller, the shortcuts and the
  // updater must all outlive these connections: a signal from one of them reads all three. Calling
  // follow() again would add a second set of connections.
  auto refresh = [this, &controller, &shortcuts, updater] { update(menuBarStateOf(controller, shortcuts, updater)); };
  connect(&controller, &DictationController::changed, this, refresh);
  connect(&controller, &DictationController::stateChanged, this, refresh);
  connect(&controller, &DictationController::readyChanged, this, refresh);
  connect(&shortcuts, &HotkeyPreferences::assignmentsChanged, this, refresh);
  if (updater) connect(updater, &AppUpdater::canCheckForUpdatesChanged, this, refresh);
  // The signals tell only of later changes, so the present state is fetched once here.
  refresh();
}

void MenuBarExtra::setNotice(std::optional<std::string> notice) {
  notice_ = std::move(notice);
  // state_ still contains the previous notice. Overwriting it in the copy, even with none, is what
  // makes a cleared notice disappear, as update() would not remove it.
  MenuBarState state = state_;
  state.notice = notice_;
  update(state);
}

}  // namespace koravo
