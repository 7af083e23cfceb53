// The application as one object: every service built over the platform bundle and handed every
// collaborator it needs (the word check, the language reader, the loggers, the prompts and the buttons'
// actions). The executable builds it over the desktop's backends and the shared stores; the integration
// and end-to-end tests build it the same way over fakes or the desktop, in a private folder, swapping in
// only what a test must.
#pragma once

#include "KoravoCore/settings/settings_tab.h"
#include "app/dictation/dictation_controller.h"
#include "ui/settings/shortcut_key_reader.h"

#include <QPointer>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>


namespace koravo {

class AppDelegate;
class AppUpdater;
class DefaultsStore;
class DictionaryMCPBridge;
class FocusHandover;
class HistoryWindow;
class HotkeyPreferences;
class HUDPanel;
class KeychainSecretStore;
class LinkFlight;
class LinkStore;
class MenuBarExtra;
class MetricReports;
class MicrophoneCheck;
class OnboardingWindow;
class PermissionStatus;
class QuitConfirmation;
class RecordingHUDPresenter;
class SettingsSaveState;
class SettingsTabOpener;
class SettingsWindow;
class SharedHistoryStore;
class SoftwareUpdater;
class SpeechRecognitionAccess;
class TandelSettings;
class X11NativeKeyCodes;

// The state a run keeps: the application's own are the shared instances over the user's folders.
struct ApplicationStores {
  DefaultsStore& defaults;  // the app's defaults store (guide finished, selected settings tab, …)
  TandelSettings& settings;
  HotkeyPreferences& shortcuts;
  SharedHistoryStore& history;
  KeychainSecretStore& secrets;
  SpeechRecognitionAccess& recognitionAccess;
  SettingsTabOpener& tabs;
  // Asked when voice launch or the links tab first needs it (the shared store opens on first use).
  std::function<LinkStore&()> links;
  // Where the single-instance lock lives, and the MCP socket.
  std::filesystem::path supportFolder;
  std::string mcpSocketPath;

  static ApplicationStores shared();
};

// Collaborators a caller may supply in place of the application's own.
struct ApplicationOverrides {
  // Where recordings go with the Avalon provider; absent: the service's own address.
  std::optional<QUrl> avalonEndpoint;
  // Asks the desktop to trust the application, at start-up; absent: the accessibility bus is switched on.
  std::function<void()> promptForAccessibility;
  // What a permission row's settings button does; absent: the desktop's own settings program.
  std::function<void(const std::string& anchor)> openPrivacyPane;
  // Voice launch: each part given replaces the application's own (its panels, saved links, model).
  DictationController::LaunchServices launch;
  // Key codes of a window's key events for the shortcut recorder; absent: the X server's keymap.
  NativeKeyCodeLookup keyCodes;
  // Asks the application to end (the shut-down then runs); absent: the Qt application's quit.
  std::function<void()> quit;
  // Starts the next copy for a new display language (true when it started); absent: this executable again.
  std::function<bool()> relaunch;
};

// ---- the parts of the composition a test of one service builds on its own ---------------------------

// The English word check of rule formatting (Hunspell en_US).
InstantFormatter::OrdinaryWordCheck englishWordCheck();
// The permission status with its readers and its rows' actions.
std::unique_ptr<PermissionStatus> makePermissionStatus(Platform& platform, const ApplicationStores& stores,
                                                       std::function<void(const std::string& anchor)> openPrivacyPane);
// What the dictation controller is handed: the stores, the word check, the loggers (each line names
// its own source) and `launch` completed with the shared link store.
DictationController::Services dictationServices(const ApplicationStores& stores, PermissionStatus& permissions,
                                                QUrl avalonEndpoint,
                                                DictationController::LaunchServices launch);

// ---- the whole application ---------------------------------------------------------------------------

class Application {
 public:
  // `updater` and `reports` are the update framework and the diagnostic-report service of the bundle.
  Application(Platform& platform, SoftwareUpdater& updater, MetricReports& reports, ApplicationStores stores,
              ApplicationOverrides overrides = {});
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the start-up once the event loop turns, and the shut-down when the application quits; the
  // executable's only hook into the composition.
  void attachToApplicationLoop();
  // The shut-down the quit runs: the services stop, and what the settings file does not hold yet is
  // written, or said where the user sees it after the application is gone when it cannot be.
  void willQuit();
  // A quit the user asks for: with settings changes not on disk it asks first, and `quit` runs only
  // once the user chose to quit anyway (or the changes reached the disk meanwhile).
  void quitWhenUserAgrees(std::function<void()> quit);
  // The question that quitWhenUserAgrees is waiting on; none while it is not asking.
  QuitConfirmation* quitConfirmation() const;

  Platform& platform() const { return platform_; }
  const ApplicationStores& stores() const { return stores_; }
  TandelSettings& settings() const { return stores_.settings; }
  HotkeyPreferences& shortcuts() const { return stores_.shortcuts; }
  PermissionStatus& permissions() const { return *permissions_; }
  DictationController& controller() const { return *controller_; }
  AppDelegate& delegate() const { return *delegate_; }
  MenuBarExtra& menuBar() const { return *menuBar_; }
  OnboardingWindow& onboarding() const { return *onboarding_; }
  HUDPanel& hud() const { return *hud_; }
  AppUpdater& updater() const { return *updater_; }
  SettingsSaveState& saveState() const { return *saveState_; }

  // The settings window on `tab`, made when first asked for and kept (hidden) when closed.
  SettingsWindow& openSettings(SettingsTab tab);
  SettingsWindow* settingsWindow() const { return settingsWindow_.get(); }
  // The history window, made when first opened and kept (hidden) when closed.
  HistoryWindow& openHistory();

 private:
  void makeSettingsWindow();
  void wireDelegate();
  void wireMenu();

  Platform& platform_;
  ApplicationStores stores_;
  ApplicationOverrides overrides_;
  std::unique_ptr<X11NativeKeyCodes> nativeKeyCodes_;
  std::unique_ptr<FocusHandover> focusHandover_;
  std::unique_ptr<DictionaryMCPBridge> bridge_;
  std::unique_ptr<PermissionStatus> permissions_;
  std::unique_ptr<HUDPanel> hud_;
  std::unique_ptr<LinkFlight> linkFlight_;
  std::unique_ptr<DictationController> controller_;
  std::unique_ptr<AppUpdater> updater_;
  MetricReports& reports_;
  std::unique_ptr<RecordingHUDPresenter> hudPresenter_;
  std::unique_ptr<MicrophoneCheck> microphoneCheck_;
  std::unique_ptr<OnboardingWindow> onboarding_;
  std::unique_ptr<SettingsSaveState> saveState_;
  std::unique_ptr<SettingsWindow> settingsWindow_;
  std::unique_ptr<HistoryWindow> historyWindow_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<MenuBarExtra> menuBar_;
  QPointer<QuitConfirmation> quitConfirmation_;
  std::optional<std::string> lastQuitNoticeShown_;
};

}  // namespace koravo
