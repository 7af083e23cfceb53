// Entry of the Koravo Voice application: the desktop's backends are made once, the services are built
// over them, and the start-up runs when the event loop is up.
#include "KoravoCore/settings/app_defaults.h"
#include "KoravoCore/settings/app_folders.h"
#include "KoravoCore/settings/build_variant.h"
#include "KoravoCore/settings/settings_keys.h"
#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/log/debug_log.h"
#include "app/agent/google_meeting_service.h"
#include "app/dictation/dictation_controller.h"
#include "app/dictation/hotkey_preferences.h"
#include "app/formatting/model_route.h"
#include "KoravoCore/links/link_store.h"
#include "app/formatting/on_device_model.h"
#include "app/history/shared_history_store.h"
#include "app/history/speech_recognition_access.h"
#include "app/mcp/dictionary_mcp_bridge.h"
#include "app/permissions/desktop_settings.h"
#include "app/permissions/permission_status.h"
#include "app/shell/keychain_secret_store.h"
#include "app/shell/legacy_migration.h"
#include "app/shell/login_item.h"
#include "app/speech/avalon_transcription.h"
#include "app/speech/transcription_service.h"
#include "app/support/sleep.h"
#include "KoravoCore/links/web_address.h"
#include "app/shell/app_delegate.h"
#include "app/shell/app_updater.h"
#include "app/shell/crash_reports.h"
#include "app/shell/display_language_settings.h"
#include "app/shell/relaunch_handoff.h"
#include "app/shell/settings_tab_opener.h"
#include "app/shell/tandel_settings.h"
#include "app/shell/termination_signals.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/x11/x11_native_key_codes.h"
#include "ui/hud/hud_panel.h"
#include "ui/history/history_window.h"
#include "ui/hud/recording_hud.h"
#include "ui/launch/link_flight.h"
#include "ui/launch/voice_launch_choices_panel.h"
#include "ui/menu/menu_bar_extra.h"
#include "ui/onboarding/onboarding_window.h"
#include "ui/permissions/permissions_section.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_window.h"

#include <QApplication>
#include <QScreen>
#include <QNetworkAccessManager>
#include <QTimer>

#include <memory>

int main(int argc, char* argv[]) {
  using namespace koravo;
  QApplication app(argc, argv);
  // Before anything reads the settings or makes a file of this product (release build only).
  installLegacyMigration();
  // After a relaunch for a new display language the old instance must be gone before the
  // single-instance checks, or both would quit.
  waitForPredecessor(QApplication::arguments());
  DisplayLanguageSettings::startUp();
  QApplication::setApplicationName(QStringLiteral("Koravo Voice"));
  if (const auto identifier = bundleIdentifier()) QGuiApplication::setDesktopFileName(QString::fromStdString(*identifier));
  QApplication::setQuitOnLastWindowClosed(false);

  LinuxPlatform platform;
  auto& settings = TandelSettings::shared();
  settings.setLoginItemApplier([](bool enabled) { LoginItem::apply(enabled); });
  auto& bridge = DictionaryMCPBridge::shared();
  auto& tabs = SettingsTabOpener::shared();
  auto& shortcuts = HotkeyPreferences::shared();
  PermissionStatus::setUpShared(platform, settings);
  auto& permissions = PermissionStatus::shared();
  GoogleMeetingService::setUpShared(*platform.processRunner(), GoogleMeetingService::installedPaths());
  permissions.openPrivacyPane = [&platform](const std::string& anchor) { openDesktopSettings(platform.workspace(), anchor); };
  permissions.openAISettings = [] { openSettingsTab(SettingsTab::ai); };

  QNetworkAccessManager network;
  HUDPanel hud(platform.scheduler(), platform.desktopCompositing());
  LinkFlight linkFlight(platform.scheduler(), platform.desktopCompositing());
  DictationController::LaunchServices launch;
  launch.makePickerPanel = [&platform] { return std::make_unique<VoiceLaunchChoices>(platform.desktopCompositing()); };
  // 38 points above the bottom edge of the HUD window, from the bottom left of the main display.
  launch.flightStart = [&hud]() -> std::optional<ScreenPoint> {
    const QWidget* window = hud.window();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (window == nullptr || !window->isVisible() || screen == nullptr) return std::nullopt;
    const QRect frame = window->frameGeometry();
    return ScreenPoint{frame.x() + frame.width() / 2.0,
                       static_cast<double>(screen->geometry().height() - (frame.y() + frame.height())) + 38};
  };
  launch.showFlight = [&linkFlight](std::optional<ScreenPoint> start, std::optional<ScreenPoint> end) {
    linkFlight.show(start, end);
  };
  launch.dismissFlight = [&linkFlight] { linkFlight.dismiss(); };
  DictationController controller(
      platform, DictationController::Services{settings,
                                              shortcuts,
                                              SharedHistoryStore::instance().store(),
                                              SpeechRecognitionAccess::shared(),
                                              permissions,
                                              KeychainSecretStore::shared(),
                                              network,
                                              AvalonTranscription::defaultEndpoint(),
                                              [](const std::string& line) { debugLog(line); },
                                              [&settings] { return settings.detailedLogging(); },
                                              {},
                                              nullptr,
                                              std::move(launch)});
  AppUpdater updater(platform.softwareUpdater());
  RecordingHUDPresenter hudPresenter(controller, hud);

  OnboardingWindow onboarding(OnboardingWindow::Services{
      settings, shortcuts, permissions, appDefaults(),
      [&settings] { return settings.outboundSummary(); },
      [] { openSettingsTab(SettingsTab::connectors); },
      {}});
  // The settings window is made when first asked for and kept (hidden) when closed.
  X11NativeKeyCodes nativeKeyCodes;
  std::unique_ptr<SettingsWindow> settingsWindow;
  tabs.setShowSettingsWindow([&] {
    if (!settingsWindow) {
      GeneralTab::Services general{settings, shortcuts, SharedHistoryStore::instance(), DisplayLanguageSettings::shared(),
                                   [] {
                                     if (DisplayLanguageSettings::relaunch()) QCoreApplication::quit();
                                   },
                                   platform.scheduler(), nativeKeyCodes.lookup(),
                                   GeneralTab::Updater{[&updater] { return updater.isEnabled(); },
                                                       [&updater] { return updater.automaticallyChecksForUpdates(); },
                                                       [&updater](bool on) { updater.setAutomaticallyChecksForUpdates(on); }},
                                   [&permissions, &platform, &settings](QWidget* parent) -> QWidget* {
                                     auto* section = new PermissionsSection(permissions, platform.scheduler(),
                                                                            settings.localeIdentifier(), parent);
                                     QObject::connect(&settings, &TandelSettings::didChange, section,
                                                      [section, &settings] { section->setLocale(settings.localeIdentifier()); });
                                     return section;
                                   },
                                   [] { openSettingsTab(SettingsTab::ai); }, {}};
      InputTab::Services input{settings, KeychainSecretStore::shared(),
                               [&platform](const std::string& locale) {
                                 return TranscriptionService::isLocaleSupported(platform.speechEngine(), locale);
                               },
                               [&platform](const std::string& url) {
                                 if (const auto address = WebAddress::parse(url)) platform.workspace().openURL(*address);
                               }};
      SettingsPageServices pageServices{settings,
                                        shortcuts,
                                        []() -> LinkStore& { return LinkStore::shared(); },
                                        KeychainSecretStore::shared(),
                                        bridge,
                                        permissions,
                                        platform.workspace(),
                                        platform.scheduler(),
                                        [](SettingsTab tab) { openSettingsTab(tab); },
                                        [] { return OnDeviceModel::isAvailable(); },
                                        [] { return OnDeviceModel::readiness(); },
                                        // The desktop has no system language model and no settings page for one.
                                        {},
                                        [] { return defaultApplicationDataFolder(); },
                                        defaultMCPHelperPath(),
                                        [](const QString& text) { copyToClipboard(text); }};
      SettingsWindow::PageFactory pages = [pageServices](SettingsTab tab, QWidget* parent) {
        return makeSettingsPage(tab, pageServices, parent);
      };
      settingsWindow = std::make_unique<SettingsWindow>(SettingsWindow::Services{tabs, general, input}, pages);
      // The update switch shows what the updater holds after each write.
      QObject::connect(&updater, &AppUpdater::automaticallyChecksForUpdatesChanged, &settingsWindow->generalTab(),
                       &GeneralTab::refresh);
    }
    settingsWindow->present();
  });

  AppDelegate::Services services;
  // The on-device model loads in the background once dictation can use it: loaded at the first press
  // instead, it would hold up the start of that recording and cut off the first words.
  auto prepareSpeech = [&platform, &settings] {
    if (settings.speechProvider() == SpeechProvider::apple) platform.speechEngine().prepare(settings.localeIdentifier());
  };
  QObject::connect(&settings, &TandelSettings::didChange, &app, prepareSpeech);
  services.startDictation = [&controller, prepareSpeech] {
    controller.start();
    prepareSpeech();
  };
  services.stopDictation = [&controller] { controller.stop(); };
  services.dictationIsIdle = [&controller] { return controller.state() == DictationController::State::idle; };
  services.setInputMonitoringActive = [&controller](bool active) { controller.setInputMonitoringActive(active); };
  services.registerDiagnosticReports = [&platform] {
    platform.metricReports().addSubscriber(CrashReports::shared().subscriber());
  };
  services.refreshPermissions = [&permissions, &settings] { permissions.refresh(settings.localeIdentifier()); };
  services.accessibilityTrusted = [&platform] { return platform.accessibilityReader().isTrusted(); };
  // The trust prompt of this desktop: the accessibility bus is switched on for the session.
  services.promptForAccessibility = [&permissions, &settings] {
    permissions.turnOnAccessibility(settings.localeIdentifier());
  };
  // The desktop has no microphone permission to ask for: recording is always permitted.
  services.microphoneGranted = [] { return true; };
  services.onboardingCompleted = [] { return appDefaults().boolValue(settings_keys::onboardingCompleted); };
  services.applyLoginItem = [](bool enabled) { LoginItem::apply(enabled); };
  services.launchAtLogin = [&settings] { return settings.launchAtLogin(); };
  services.startMCPBridge = [&bridge] { bridge.start(); };
  services.stopMCPBridge = [&bridge] { bridge.stop(); };
  services.terminate = [] { QCoreApplication::quit(); };
  services.bringToFront = [&tabs] { tabs.open(tabs.selectedTab()); };
  services.showOnboarding = [&onboarding, &controller] { onboarding.show(controller); };
  AppDelegate delegate(platform, services, appSupportDirectory());

  // The history window is made when it is first opened and kept, hidden, when closed.
  std::unique_ptr<HistoryWindow> historyWindow;
  MenuBarContent::Actions actions;
  actions.openHistory = [&] {
    if (!historyWindow) {
      historyWindow = std::make_unique<HistoryWindow>(HistoryWindow::Services{
          SharedHistoryStore::instance(),
          SpeechRecognitionAccess::shared(),
          {platform.speechEngine(), platform.scheduler(), KeychainSecretStore::shared(), network,
           AvalonTranscription::defaultEndpoint()},
          [&settings] { return settings.localeIdentifier(); },
          [&settings] { return settings.speechProvider(); },
          [] { openSettingsTab(SettingsTab::edit); },
          {},
          {}});
    }
    historyWindow->show();
    historyWindow->raise();
    historyWindow->activateWindow();
  };
  actions.repasteLastTranscript = [&controller] { controller.repasteLastTranscript(); };
  actions.undoLastInsert = [&controller] { controller.undoLastInsert(); };
  actions.localizeReason = [](const std::string& reason) { return sharedReasonLocalizer().localize(reason); };
  actions.openEditSettings = [] { openSettingsTab(SettingsTab::edit); };
  actions.openSettings = [] { openSettingsTab(SettingsTab::general); };
  actions.checkForUpdates = [&updater] { updater.checkForUpdates(); };
  actions.showOnboarding = [&onboarding, &controller] { onboarding.show(controller); };
  actions.quit = [] { QCoreApplication::quit(); };
  MenuBarExtra menuBar(actions);
  menuBar.follow(controller, shortcuts, &updater);

  // A signal ends the application as its own quit does, so the shut-down below runs.
  TerminationSignals signalQuit([](int) { QCoreApplication::quit(); });
  TerminationSignals::removeOnForcedQuit(bridge.path());
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });
  QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate, [&delegate](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) delegate.applicationDidBecomeActive();
  });
  // Launching has finished once the event loop runs: a quit asked for by the start-up ends it.
  QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });

  const int status = QApplication::exec();
  // Waits cancelled by the shut-down end now rather than stay parked once the loop has stopped.
  finishCancelledSleeps();
  return status;
}
