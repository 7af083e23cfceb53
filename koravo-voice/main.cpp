// Entry of the Koravo Voice application: the desktop's backends are made once, the services are built
// over them, and the start-up runs when the event loop is up.
#include "KoravoCore/settings/app_defaults.h"
#include "KoravoCore/settings/app_folders.h"
#include "KoravoCore/settings/build_variant.h"
#include "KoravoCore/settings/settings_keys.h"
#include "app/mcp/dictionary_mcp_bridge.h"
#include "app/shell/app_delegate.h"
#include "app/shell/display_language_settings.h"
#include "app/shell/relaunch_handoff.h"
#include "app/shell/settings_tab_opener.h"
#include "app/shell/tandel_settings.h"
#include "app/shell/termination_signals.h"
#include "platform/linux/linux_platform.h"
#include "ui/menu/menu_bar_extra.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[]) {
  using namespace koravo;
  QApplication app(argc, argv);
  // After a relaunch for a new display language the old instance must be gone before the
  // single-instance checks, or both would quit.
  waitForPredecessor(QApplication::arguments());
  DisplayLanguageSettings::startUp();
  QApplication::setApplicationName(QStringLiteral("Koravo Voice"));
  if (const auto identifier = bundleIdentifier()) QGuiApplication::setDesktopFileName(QString::fromStdString(*identifier));
  QApplication::setQuitOnLastWindowClosed(false);

  LinuxPlatform platform;
  auto& settings = TandelSettings::shared();
  auto& bridge = DictionaryMCPBridge::shared();
  auto& tabs = SettingsTabOpener::shared();

  AppDelegate::Services services;
  services.accessibilityTrusted = [&platform] { return platform.accessibilityReader().isTrusted(); };
  // The desktop has no microphone permission to ask for: recording is always permitted.
  services.microphoneGranted = [] { return true; };
  services.onboardingCompleted = [] { return appDefaults().boolValue(settings_keys::onboardingCompleted); };
  services.launchAtLogin = [&settings] { return settings.launchAtLogin(); };
  services.startMCPBridge = [&bridge] { bridge.start(); };
  services.stopMCPBridge = [&bridge] { bridge.stop(); };
  services.terminate = [] { QCoreApplication::quit(); };
  services.bringToFront = [&tabs] { tabs.open(tabs.selectedTab()); };
  AppDelegate delegate(platform, services, appSupportDirectory());

  MenuBarContent::Actions actions;
  actions.openEditSettings = [] { openSettingsTab(SettingsTab::edit); };
  actions.openSettings = [] { openSettingsTab(SettingsTab::general); };
  actions.quit = [] { QCoreApplication::quit(); };
  MenuBarExtra menuBar(actions);
  menuBar.update(MenuBarState{});

  // A signal ends the application as its own quit does, so the shut-down below runs.
  TerminationSignals signalQuit([](int) { QCoreApplication::quit(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });
  // Launching has finished once the event loop runs: a quit asked for by the start-up ends it.
  QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });

  return QApplication::exec();
}
