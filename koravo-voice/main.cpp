// Entry of the Koravo Voice application.
#include "app/mcp/dictionary_mcp_bridge.h"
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

  // The MCP socket opens and closes by itself as the two MCP settings change; on the way out it is
  // closed and unlinked so no stale socket is left for the helper to find.
  auto& bridge = koravo::DictionaryMCPBridge::shared();
  bridge.start();
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [&bridge] { bridge.stop(); });

  return QApplication::exec();
}
