// The tray icon's menu: a status line, the last error, and the commands that no hotkey reaches. It
// follows the dictation controller: the application hands it a fresh MenuBarState whenever one of the
// controller's observable values (or the shortcut assignments) change.
#pragma once

#include "KoravoCore/icons/icon.h"

#include <QKeySequence>
#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QAction;
class QMenu;

namespace koravo {

// The controller's values the menu and the icon read.
struct MenuBarState {
  enum class Phase { idle, arming, recording, processing };
  Phase state = Phase::idle;
  bool isReady = false;
  bool editMode = false;  // the HUD mode is a spoken instruction for the selection
  bool isThinking = false;
  bool waitingToRestartMicrophone = false;
  std::optional<std::string> lastError;
  std::string lastTranscript;
  std::string pushToTalkLabel;
  // The software updater; absent from every build but the production one.
  bool updaterEnabled = false;
  bool canCheckForUpdates = false;
  // What the application has to tell of an earlier run (a quit that left settings unsaved), in the
  // display language; shown above everything else.
  std::optional<std::string> notice;
};

// The tray icon for the controller's state.
Icon menuBarIcon(const MenuBarState& state);
// The status line, in the display language.
std::string menuStatusText(const MenuBarState& state);

class MenuBarContent : public QObject {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> repasteLastTranscript;
    std::function<void()> undoLastInsert;
    std::function<void()> openHistory;
    // Stores the tab, opens the settings window and brings the application to the front.
    std::function<void()> openEditSettings;
    std::function<void()> openSettings;
    std::function<void()> showOnboarding;
    std::function<void()> checkForUpdates;
    std::function<void()> quit;
    // The failure reason in the display language.
    std::function<std::string(const std::string&)> localizeReason;
  };

  MenuBarContent(QMenu& menu, Actions actions, QObject* parent = nullptr);

  // Rebuilds the menu for this state.
  void update(const MenuBarState& state);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* addAction(const std::string& title, const std::function<void()>& action);
  QAction* enabledActionFor(const QKeySequence& keys) const;

  QMenu& menu_;
  Actions actions_;
  // A shortcut pressed on the open menu, run once its modifiers are let go.
  QKeySequence pressed_;
};

}  // namespace koravo
