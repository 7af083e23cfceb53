// Entry of the Koravo Voice application: the start-up steps that must come before anything reads the
// settings, the desktop's backends made once, and the application composed over them.
#include "KoravoCore/settings/build_variant.h"
#include "app/agent/google_meeting_service.h"
#include "app/shell/display_language_settings.h"
#include "app/shell/legacy_migration.h"
#include "app/shell/relaunch_handoff.h"
#include "app/shell/termination_signals.h"
#include "app/support/sleep.h"
#include "koravo-voice/application.h"
#include "platform/linux/linux_platform.h"

#include <QApplication>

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

  // A signal ends the application as its own quit does, so the shut-down runs. Armed before anything
  // is built, so that the watchdog also covers the tear-down of everything built after it: should the
  // main loop or a destructor be stuck, it ends the process and removes the socket file the shut-down
  // would have.
  TerminationSignals signalQuit([](int) { QCoreApplication::quit(); });

  LinuxPlatform platform;
  // The shared meeting helper lives for the whole process, over the bundle's process runner.
  GoogleMeetingService::setUpShared(*platform.processRunner(), GoogleMeetingService::installedPaths());
  const ApplicationStores stores = ApplicationStores::shared();
  Application application(platform, platform.softwareUpdater(), platform.metricReports(), stores);
  TerminationSignals::removeOnForcedQuit(stores.mcpSocketPath);
  application.attachToApplicationLoop();

  const int status = QApplication::exec();
  // Waits cancelled by the shut-down end now rather than stay parked once the loop has stopped.
  finishCancelledSleeps();
  return status;
}
