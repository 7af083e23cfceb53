// Entry of the Koravo Voice application.
#include "app/shell/display_language_settings.h"
#include "app/shell/relaunch_handoff.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // After a relaunch for a new display language the old instance must be gone before the
  // single-instance checks, or both would quit.
  koravo::waitForPredecessor(QApplication::arguments());
  koravo::DisplayLanguageSettings::startUp();
  QApplication::setApplicationName(QStringLiteral("Koravo Voice"));
  QApplication::setQuitOnLastWindowClosed(false);
  return QApplication::exec();
}
