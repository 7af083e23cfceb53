/*
 * Puts the voice application together: free functions prepare the parts that need several stores
 * at once, and the Application constructor builds the objects in dependency order and joins them
 * through callbacks. The callbacks read settings when they are called, so a changed setting takes
 * effect without rebuilding a service. Settings and history windows are made on first use, while
 * the guide, HUD, controller and menu exist from construction on. attachToApplicationLoop then
 * ties start-up and shut-down to Qt's event loop, so it has to be called after construction and
 * while qApp exists. User quits pass through quitWhenUserAgrees, which consults the save state
 * before it lets the quit run.
 */
#include "koravo-voice/application.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/links/link_store.h"
#include "KoravoCore/links/web_address.h"
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/settings/app_defaults.h"
#include "KoravoCore/settings/app_folders.h"
#include "KoravoCore/settings/build_variant.h"
#include "KoravoCore/settings/settings_keys.h"
#include "KoravoCore/text/hunspell_english_word_checker.h"
#include "app/dictation/hotkey_preferences.h"
#include "app/dictation/hotkey_service.h"
#include "app/formatting/model_route.h"
#include "app/formatting/on_device_model.h"
#include "app/history/shared_history_store.h"
#include "app/history/speech_recognition_access.h"
#include "app/mcp/dictionary_mcp_bridge.h"
#include "app/permissions/desktop_settings.h"
#include "app/permissions/microphone_check.h"
#include "app/permissions/permission_status.h"
#include "app/shell/app_delegate.h"
#include "app/shell/app_updater.h"
#include "app/shell/crash_reports.h"
#include "app/shell/display_language_settings.h"
#include "app/shell/keychain_secret_store.h"
#include "app/shell/login_item.h"
#include "app/shell/settings_save_state.h"
#include "app/shell/settings_tab_opener.h"
#include "app/shell/termination_signals.h"
#include "app/shell/tandel_settings.h"
#include "app/speech/avalon_transcription.h"
#include "app/speech/transcription_service.h"
#include "platform/linux/x11/x11_native_key_codes.h"
#include "platform/ports/metric_reports.h"
#include "ui/history/history_window.h"
#include "ui/hud/hud_panel.h"
#include "ui/hud/recording_hud.h"
#include "ui/launch/link_flight.h"
#include "ui/launch/voice_launch_choices_panel.h"
#include "ui/menu/menu_bar_extra.h"
#include "ui/menu/quit_confirmation.h"
#include "ui/onboarding/onboarding_window.h"
#include "ui/permissions/permissions_section.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_window.h"
#include "ui/support/focus_handover.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

namespace koravo {

ApplicationStores ApplicationStores::shared() {
  // The values fill the struct by position, so their order must match the order of the fields in
  // ApplicationStores. The reference fields bind to long-lived shared objects; copying the struct
  // copies no store.
  return ApplicationStores{appDefaults(),
                           TandelSettings::shared(),
                           HotkeyPreferences::shared(),
                           SharedHistoryStore::instance(),
                           KeychainSecretStore::shared(),
                           SpeechRecognitionAccess::shared(),
                           SettingsTabOpener::shared(),
                           []() -> LinkStore& { return LinkStore::shared(); },
                           appSupportDirectory(),
                           DictionarySocket::defaultPath(isPreviewBuild())};
}

InstantFormatter::OrdinaryWordCheck englishWordCheck() {
  // The shared checker is fetched inside the lambda, when a word is checked, so handing out the
  // check does not touch the dictionary.
  return [](std::string_view word) {
    return InstantFormatter::isEnglishWord(word, text::HunspellEnglishWordChecker::shared());
  };
}

// The callbacks set here hold references to the platform, settings, secrets and tab opener, not to
// `stores` itself. The returned status may therefore outlive the bundle it was built from, but not
// the objects the bundle refers to.
std::unique_ptr<PermissionStatus> makePermissionStatus(Platform& platform, const ApplicationStores& stores,
                                                       std::function<void(const std::string& anchor)> openPrivacyPane) {
  auto status = std::make_unique<PermissionStatus>(platform, stores.settings);
  TandelSettings& settings = stores.settings;
  KeychainSecretStore& secrets = stores.secrets;
  // Model availability, readiness and display language are looked up afresh on each read, so a
  // refresh sees what changed since the last one.
  status->readLanguage = [&settings, &secrets] {
    return languagePart(settings, secrets, OnDeviceModel::isAvailable(), OnDeviceModel::readiness(),
                        currentDisplayLanguage());
  };
  // The snapshot made before the reader was there is read again with it.
  status->refreshLanguage();
  // An empty function means that the caller gave none, and only then does the desktop's settings
  // program stand in. This is why the constructor can pass its override on without checking it.
  if (!openPrivacyPane) {
    openPrivacyPane = [&platform](const std::string& anchor) { openDesktopSettings(platform.workspace(), anchor); };
  }
  status->openPrivacyPane = std::move(openPrivacyPane);
  SettingsTabOpener& tabs = stores.tabs;
  status->openAISettings = [&tabs] { tabs.open(SettingsTab::ai); };
  status->openSpeechServiceSettings = [&tabs] { tabs.openSpeechService(); };
  return status;
}

DictationController::Services dictationServices(const ApplicationStores& stores, PermissionStatus& permissions,
                                                QUrl avalonEndpoint,
                                                DictationController::LaunchServices launch) {
  TandelSettings& settings = stores.settings;
  // Only the function is copied here; the link store itself is not asked for. A caller's own
  // `links` stays as given.
  if (!launch.links) launch.links = stores.links;
  HotkeyController::Logging hotkeyLogging = HotkeyService::appLogging();
  // Replaces the logger's own switch with a live read of the setting, so turning detailed logging
  // on or off applies to the hotkey lines and the controller's lines alike without a new
  // controller.
  hotkeyLogging.detailed = [&settings] { return settings.detailedLogging(); };
  return DictationController::Services{stores.settings,
                                       stores.shortcuts,
                                       stores.history.store(),
                                       stores.recognitionAccess,
                                       permissions,
                                       stores.secrets,
                                       std::move(avalonEndpoint),
                                       debugLogSink(),
                                       [&settings] { return settings.detailedLogging(); },
                                       std::move(hotkeyLogging),
                                       englishWordCheck(),
                                       std::move(launch)};
}

// The order of the steps matters. Defaults for the overrides come first because the wiring copies
// some of them, the HUD and the link flight come before the controller whose callbacks point at
// them, and wireDelegate and wireMenu come last because they dereference the objects made above.
Application::Application(Platform& platform, SoftwareUpdater& updater, MetricReports& reports, ApplicationStores stores,
                         ApplicationOverrides overrides)
    : platform_(platform),
      stores_(std::move(stores)),
      overrides_(std::move(overrides)),
      reports_(reports) {
  TandelSettings& settings = stores_.settings;
  settings.setLoginItemApplier([](bool enabled) { LoginItem::apply(enabled); });
  focusHandover_ = std::make_unique<FocusHandover>(platform.windowManager());
  bridge_ = std::make_unique<DictionaryMCPBridge>(DictionaryMCPBridge::settingsOf(settings), stores_.mcpSocketPath,
                                                  stores_.links);
  // The X11 lookup is built only when the caller gave none, so a run with its own key codes never
  // creates it. The result is stored back in overrides_, where makeSettingsWindow picks it up.
  if (!overrides_.keyCodes) {
    nativeKeyCodes_ = std::make_unique<X11NativeKeyCodes>();
    overrides_.keyCodes = nativeKeyCodes_->lookup();
  }
  permissions_ = makePermissionStatus(platform, stores_, overrides_.openPrivacyPane);
  // Must be filled before wireDelegate and wireMenu run: wireDelegate copies this function into
  // the delegate's services, and a copy taken while it was still empty would stay empty.
  if (!overrides_.quit) overrides_.quit = [] { QCoreApplication::quit(); };
  if (!overrides_.relaunch) overrides_.relaunch = [] { return DisplayLanguageSettings::relaunch(); };
  // A quit that cannot ask leaves its word in the state folder, beside the debug log, for the next start:
  // the settings folder may be the one that hangs.
  saveState_ = std::make_unique<SettingsSaveState>(
      stores_.defaults, platform.scheduler(),
      SettingsSaveState::AtQuit{DebugLog::shared().folder(), &TerminationSignals::prepareForcedQuit,
                                &platform.desktopNotifier()});

  hud_ = std::make_unique<HUDPanel>(platform.scheduler(), platform.desktopCompositing());
  linkFlight_ = std::make_unique<LinkFlight>(platform.scheduler(), platform.desktopCompositing());
  // Each part of voice launch the caller gave, else the application's own views.
  DictationController::LaunchServices launch = overrides_.launch;
  // Each part is tested on its own, so a caller can replace the picker and still get the
  // application's flight. `launch` is a copy; overrides_.launch keeps what the caller gave.
  if (!launch.makePickerPanel) {
    launch.makePickerPanel = [&platform]() -> std::unique_ptr<LaunchPickerPanel> {
      return std::make_unique<VoiceLaunchChoices>(platform.desktopCompositing());
    };
  }
  // 38 points above the bottom edge of the HUD window, from the bottom left of the main display.
  if (!launch.flightStart) {
    // The lambda holds a plain pointer to the HUD. That holds because controller_ is declared
    // after hud_ and linkFlight_ in the class and is therefore destroyed before them; keep that
    // order when moving members.
    launch.flightStart = [hud = hud_.get()]() -> std::optional<ScreenPoint> {
      const QWidget* window = hud->window();
      const QScreen* screen = QGuiApplication::primaryScreen();
      // Without a visible HUD or a main display there is no starting point, and showFlight
      // receives an empty optional.
      if (window == nullptr || !window->isVisible() || screen == nullptr) return std::nullopt;
      const QRect frame = window->frameGeometry();
      // Qt counts y downwards from the top, while this point counts upwards from the bottom, so
      // the frame's lower edge is subtracted from the screen height. On a screen 1080 high, a
      // frame at x 800, y 1000, 320 wide and 60 high gives x = 800 + 160 = 960 and y = 1080 - 1060
      // + 38 = 58. Dividing by 2.0 keeps the half point of an odd width.
      return ScreenPoint{frame.x() + frame.width() / 2.0,
                         static_cast<double>(screen->geometry().height() - (frame.y() + frame.height())) + 38};
    };
  }
  if (!launch.showFlight) {
    launch.showFlight = [flight = linkFlight_.get()](std::optional<ScreenPoint> start, std::optional<ScreenPoint> end) {
      flight->show(start, end);
    };
  }
  if (!launch.dismissFlight) launch.dismissFlight = [flight = linkFlight_.get()] { flight->dismiss(); };
  controller_ = std::make_unique<DictationController>(
      platform,
      dictationServices(stores_, *permissions_,
                        overrides_.avalonEndpoint.value_or(AvalonTranscription::defaultEndpoint()), std::move(launch)));
  updater_ = std::make_unique<AppUpdater>(updater);
  hudPresenter_ = std::make_unique<RecordingHUDPresenter>(*controller_, *hud_);

  SettingsTabOpener& tabs = stores_.tabs;
  microphoneCheck_ = std::make_unique<MicrophoneCheck>(platform.audioHardware(), platform.scheduler());
  onboarding_ =
      std::make_unique<OnboardingWindow>(OnboardingWindow::Services{settings,
                                                                    stores_.shortcuts,
                                                                    *permissions_,
                                                                    stores_.defaults,
                                                                    *microphoneCheck_,
                                                                    stores_.secrets,
                                                                    [&settings] { return settings.outboundSummary(); },
                                                                    [&tabs] { tabs.open(SettingsTab::connectors); },
                                                                    {},
                                                                    {}});
  // The handler captures this application while the opener is shared and lives longer, which is
  // why the destructor replaces it with an empty one.
  tabs.setShowSettingsWindow([this] {
    if (!settingsWindow_) makeSettingsWindow();
    // Opened from another window of the application (the guide's buttons), it opens beside that window.
    const QWidget* from = QApplication::activeWindow();
    // activeWindow() is null when none of the application's windows has the focus, and a dialog or
    // popup has a window type other than Qt::Window. In both cases the guide's window serves as
    // the reference.
    if (from == nullptr || from->windowType() != Qt::Window) from = onboarding_->window();
    settingsWindow_->present(from);
  });
  wireDelegate();
  wireMenu();
}

// The body runs while all members still exist; after it they are destroyed in reverse order of
// declaration, the menu and the delegate first and the controller before the HUD. Work that needs
// several members at once belongs in the body.
Application::~Application() {
  // The question answers into this application; it goes with it.
  delete quitConfirmation_.data();
  // The opener outlives this run's window (it is shared in the application).
  stores_.tabs.setShowSettingsWindow({});
  // The shared history lives on past the process's end: what it still has to write lands first.
  stores_.history.store().flush();
}

// Called only while settingsWindow_ is null, from the tab opener's handler and from openSettings.
// The local names are references, so lambdas that capture them by reference stay bound to the
// stores and members behind them after this method returns.
void Application::makeSettingsWindow() {
  Platform& platform = platform_;
  TandelSettings& settings = stores_.settings;
  PermissionStatus& permissions = *permissions_;
  SettingsTabOpener& tabs = stores_.tabs;
  AppUpdater& updater = *updater_;
  GeneralTab::Services general{
      settings,
      stores_.shortcuts,
      stores_.history,
      DisplayLanguageSettings::shared(),
      [this] {
        // The next copy is started first and this one ends only if that worked; when relaunch
        // returns false the application keeps running. Unsaved settings bring up the same question
        // as an ordinary quit.
        quitWhenUserAgrees([quit = overrides_.quit, relaunch = overrides_.relaunch] {
          if (relaunch()) quit();
        });
      },
      platform.scheduler(),
      overrides_.keyCodes,
      GeneralTab::Updater{[&updater] { return updater.isEnabled(); },
                          [&updater] { return updater.automaticallyChecksForUpdates(); },
                          [&updater](bool on) { updater.setAutomaticallyChecksForUpdates(on); }},
      [&permissions, &platform, &settings](QWidget* parent) -> QWidget* {
        auto* section = new PermissionsSection(permissions, platform.scheduler(), settings.localeIdentifier(), parent);
        // The section is the context object of the connection, so the connection ends when the
        // section is deleted and the lambda cannot run with a dangling pointer.
        QObject::connect(&settings, &TandelSettings::didChange, section,
                         [section, &settings] { section->setLocale(settings.localeIdentifier()); });
        return section;
      },
      [&tabs] { tabs.open(SettingsTab::ai); },
      {}};
  InputTab::Services input{settings, stores_.secrets,
                           [&platform](const std::string& locale) {
                             return TranscriptionService::isLocaleSupported(platform.speechEngine(), locale);
                           },
                           [&platform](const std::string& url) {
                             // Text that does not parse as a web address is dropped without
                             // opening anything.
                             if (const auto address = WebAddress::parse(url)) platform.workspace().openURL(*address);
                           }};
  SettingsPageServices pageServices{settings,
                                    stores_.shortcuts,
                                    stores_.links,
                                    stores_.secrets,
                                    *bridge_,
                                    permissions,
                                    platform.workspace(),
                                    platform.scheduler(),
                                    [&tabs](SettingsTab tab) { tabs.open(tab); },
                                    [] { return OnDeviceModel::isAvailable(); },
                                    [] { return OnDeviceModel::readiness(); },
                                    // The desktop has no system language model and no settings page for one.
                                    {},
                                    [] { return defaultApplicationDataFolder(); },
                                    defaultMCPHelperPath(),
                                    [](const QString& text) { copyToClipboard(text); }};
  // The factory keeps its own copy of the services because the window can ask for a page long
  // after this local is gone.
  SettingsWindow::PageFactory pages = [pageServices](SettingsTab tab, QWidget* parent) {
    return makeSettingsPage(tab, pageServices, parent);
  };
  // The window gets a plain pointer to the save state. saveState_ is declared before
  // settingsWindow_, so it is destroyed after the window.
  settingsWindow_ = std::make_unique<SettingsWindow>(SettingsWindow::Services{tabs, general, input, saveState_.get()}, pages);
  // The update switch shows what the updater holds after each write.
  QObject::connect(updater_.get(), &AppUpdater::automaticallyChecksForUpdatesChanged, &settingsWindow_->generalTab(),
                   &GeneralTab::refresh);
}

// Selecting the tab comes first. If the opener's handler runs during that call it already makes
// the window, and the check below then finds it; otherwise the window is made here, so the
// returned reference is always valid.
SettingsWindow& Application::openSettings(SettingsTab tab) {
  stores_.tabs.open(tab);
  if (!settingsWindow_) makeSettingsWindow();
  return *settingsWindow_;
}

HistoryWindow& Application::openHistory() {
  // The services are put together once. Locale and speech provider are passed as functions, so a
  // kept window still sees later changes to them, whereas the endpoint is fixed when the window is
  // made.
  if (!historyWindow_) {
    TandelSettings& settings = stores_.settings;
    SettingsTabOpener& tabs = stores_.tabs;
    historyWindow_ = std::make_unique<HistoryWindow>(
        HistoryWindow::Services{stores_.history,
                                stores_.recognitionAccess,
                                {platform_.speechEngine(), platform_.scheduler(), stores_.secrets,
                                 overrides_.avalonEndpoint.value_or(AvalonTranscription::defaultEndpoint())},
                                [&settings] { return settings.localeIdentifier(); },
                                [&settings] { return settings.speechProvider(); },
                                [&tabs] { tabs.open(SettingsTab::edit); },
                                {},
                                {}});
  }
  historyWindow_->show();
  historyWindow_->raise();
  historyWindow_->activateWindow();
  return *historyWindow_;
}

// Needs the controller, permissions, bridge, guide and save state to exist. The delegate gets
// functions instead of the objects, and each one acts on the live object when it is called.
void Application::wireDelegate() {
  Platform& platform = platform_;
  TandelSettings& settings = stores_.settings;
  DictationController& controller = *controller_;
  PermissionStatus& permissions = *permissions_;
  DictionaryMCPBridge& bridge = *bridge_;
  SettingsTabOpener& tabs = stores_.tabs;
  DefaultsStore& defaults = stores_.defaults;
  OnboardingWindow& onboarding = *onboarding_;
  MetricReports& reports = reports_;
  AppDelegate::Services services;
  // The on-device model loads in the background once dictation can use it: loaded at the first press
  // instead, it would hold up the start of that recording and cut off the first words.
  auto prepareSpeech = [&platform, &settings] {
    // With another speech provider nothing is prepared, so the platform's engine is left alone.
    if (settings.speechProvider() == SpeechProvider::apple)
      platform.speechEngine().prepare(settings.localeIdentifier());
  };
  // Runs on every settings change, not just on a change of provider or language. The controller is
  // the context object, so the connection ends with it although the settings live on.
  QObject::connect(&settings, &TandelSettings::didChange, controller_.get(), prepareSpeech);
  // Prepares once at the start too, since a run in which no setting changes would otherwise never
  // trigger it.
  services.startDictation = [&controller, prepareSpeech] {
    controller.start();
    prepareSpeech();
  };
  services.stopDictation = [&controller] { controller.stop(); };
  services.dictationIsIdle = [&controller] { return controller.state() == DictationController::State::idle; };
  services.setInputMonitoringActive = [&controller](bool active) { controller.setInputMonitoringActive(active); };
  services.registerDiagnosticReports = [&reports] { reports.addSubscriber(CrashReports::shared().subscriber()); };
  services.refreshPermissions = [&permissions, &settings] { permissions.refresh(settings.localeIdentifier()); };
  services.accessibilityTrusted = [&platform] { return platform.accessibilityReader().isTrusted(); };
  // The desktop has no microphone permission to ask for: recording is always permitted.
  services.microphoneGranted = [] { return true; };
  // The trust prompt of this desktop: the accessibility bus is switched on for the session.
  services.promptForAccessibility = overrides_.promptForAccessibility;
  if (!services.promptForAccessibility) {
    services.promptForAccessibility = [&permissions, &settings] {
      permissions.turnOnAccessibility(settings.localeIdentifier());
    };
  }
  services.onboardingCompleted = [&defaults] { return defaults.boolValue(settings_keys::onboardingCompleted); };
  services.applyLoginItem = [](bool enabled) { LoginItem::apply(enabled); };
  services.launchAtLogin = [&settings] { return settings.launchAtLogin(); };
  services.startMCPBridge = [&bridge] { bridge.start(); };
  services.stopMCPBridge = [&bridge] { bridge.stop(); };
  // This is the bare quit: the delegate ends the application without the question about unsaved
  // settings that the menu's quit goes through.
  services.terminate = overrides_.quit;
  // Opening the tab that is already selected brings the settings up without changing the user's
  // place in them.
  services.bringToFront = [&tabs] { tabs.open(tabs.selectedTab()); };
  services.showOnboarding = [&onboarding, &controller] { onboarding.show(controller); };
  services.readLastQuitMark = [this] { saveState_->takeLastQuitMark(); };
  services.holdsSingleInstance = [](int lockDescriptor, int busSocket) {
    TerminationSignals::releaseOnForcedQuit(lockDescriptor, busSocket);
  };
  delegate_ = std::make_unique<AppDelegate>(platform, services, stores_.supportFolder);
}

// Runs after the constructor has made the controller, updater, guide and save state, all of which
// are used here.
void Application::wireMenu() {
  DictationController& controller = *controller_;
  OnboardingWindow& onboarding = *onboarding_;
  SettingsTabOpener& tabs = stores_.tabs;
  AppUpdater& updater = *updater_;
  MenuBarContent::Actions actions;
  actions.openHistory = [this] { openHistory(); };
  actions.repasteLastTranscript = [&controller] { controller.repasteLastTranscript(); };
  actions.undoLastInsert = [&controller] { controller.undoLastInsert(); };
  actions.localizeReason = [](const std::string& reason) { return sharedReasonLocalizer().localize(reason); };
  actions.openEditSettings = [&tabs] { tabs.open(SettingsTab::edit); };
  actions.openSettings = [&tabs] { tabs.open(SettingsTab::general); };
  actions.checkForUpdates = [&updater] { updater.checkForUpdates(); };
  actions.showOnboarding = [&onboarding, &controller] { onboarding.show(controller); };
  // overrides_.quit is read when the item is chosen, and the quit goes through the unsaved-changes
  // check first.
  actions.quit = [this] { quitWhenUserAgrees(overrides_.quit); };
  menuBar_ = std::make_unique<MenuBarExtra>(actions);
  menuBar_->follow(controller, stores_.shortcuts, &updater);
  // The last quit's word stays in the menu for this run.
  QObject::connect(saveState_.get(), &SettingsSaveState::changed, menuBar_.get(), [this] {
    // The signal also comes for changes that leave the notice as it was, so the last one shown is
    // remembered. It starts empty: a first notice differs and is set, and a further signal with
    // the same text does nothing.
    if (saveState_->lastQuitNotice() != lastQuitNoticeShown_) {
      lastQuitNoticeShown_ = saveState_->lastQuitNotice();
      menuBar_->setNotice(lastQuitNoticeShown_);
    }
  });
}

// The QPointer clears itself when the box is deleted, so this returns null again after the
// question has closed.
QuitConfirmation* Application::quitConfirmation() const { return quitConfirmation_.data(); }

// There are three outcomes: `quit` runs at once when nothing is unsaved, an open question is
// brought forward, or a new question is shown and this returns straight away. The caller must not
// take the return as a sign that the quit has happened.
void Application::quitWhenUserAgrees(std::function<void()> quit) {
  if (!saveState_->unsaved()) {
    quit();
    return;
  }
  // At most one question is open at a time. It keeps the action it was opened with; the `quit` of
  // this later call is not stored.
  if (quitConfirmation_) {
    quitConfirmation_->raise();
    quitConfirmation_->activateWindow();
    return;
  }
  auto* box = new QuitConfirmation(saveState_->folder());
  // The box has no parent to delete it, so closing it does. The destructor deletes it if it is
  // still open when the application object goes.
  box->setAttribute(Qt::WA_DeleteOnClose);
  // The box is the context of both connections, so an answer of no leaves nothing behind that
  // could quit later: once the box is deleted, a later save does not reach `quit`.
  QObject::connect(box, &QuitConfirmation::quitChosen, box, quit);
  // Once the changes are on disk the question no longer holds, and the quit asked for goes on.
  QObject::connect(saveState_.get(), &SettingsSaveState::changed, box, [this, box, quit] {
    // The signal can also come while changes are still waiting; the question then stays open.
    if (saveState_->unsaved()) return;
    box->close();
    quit();
  });
  quitConfirmation_ = box;
  box->show();
  box->raise();
  box->activateWindow();
}

// The delegate stops the services first, so settings that change during that step are still
// covered by the save. The save gets 1000 ms, half of the two seconds, which leaves the rest for
// the other steps.
void Application::willQuit() {
  delegate_->applicationWillTerminate();
  // Within the watchdog's two seconds; what stays unsaved is told where the user sees it after the end.
  saveState_->saveBeforeQuit(std::chrono::milliseconds(1000));
}

// Call it once: a second call would add the connections again and run the start-up and shut-down
// twice. The delegate is the context throughout, so nothing here fires after it is destroyed.
void Application::attachToApplicationLoop() {
  AppDelegate& delegate = *delegate_;
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, &delegate, [this] {
    // The shut-down is bounded like one a signal asked for.
    TerminationSignals::quitBegan();
    willQuit();
  });
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &delegate, [&delegate](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) delegate.applicationDidBecomeActive();
  });
  // Launching has finished once the event loop runs: a quit asked for by the start-up ends it.
  QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
}

}  // namespace koravo
