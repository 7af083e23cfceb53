// The application's permanent presence on the desktop: a tray icon that shows what dictation is doing
// and opens the menu. Without a tray host the icon waits for one to appear (said once in the log); the
// application runs on through its hotkeys meanwhile.
#pragma once

#include "ui/menu/menu_bar_content.h"

#include <QMenu>
#include <QObject>

#include <memory>
#include <optional>
#include <string>

class QSystemTrayIcon;

namespace koravo {

class AppUpdater;
class DictationController;
class HotkeyPreferences;

// The menu's view of the controller, the push-to-talk shortcut and the updater (none: no update check).
MenuBarState menuBarStateOf(const DictationController& controller, const HotkeyPreferences& shortcuts,
                            const AppUpdater* updater = nullptr);

class MenuBarExtra : public QObject {
  Q_OBJECT
 public:
  static constexpr double kIconSize = 17;

  explicit MenuBarExtra(MenuBarContent::Actions actions, QObject* parent = nullptr);
  ~MenuBarExtra() override;

  void update(const MenuBarState& state);
  // Rebuilds the menu whenever one of the controller's observable values, the shortcuts or whether an
  // update check may start change.
  void follow(const DictationController& controller, const HotkeyPreferences& shortcuts,
              const AppUpdater* updater = nullptr);

  QMenu& menu() { return menu_; }
  // The notice line above the menu's status, kept through every later state; none removes it.
  void setNotice(std::optional<std::string> notice);

 private:
  QMenu menu_;
  MenuBarContent content_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  Icon icon_ = Icon::audioLines;
  MenuBarState state_;
  std::optional<std::string> notice_;
};

}  // namespace koravo
