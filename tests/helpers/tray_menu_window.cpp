// The tray menu alone, open on the display, run as its own process by the desktop test of its keys:
// it says "OPEN" once the menu is on screen, then "RAN <command>" for the command its keys run, and ends.
#include "ui/menu/menu_bar_content.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <string>

namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMenu menu;
  auto ran = [](const char* command) {
    return [command] {
      say(std::string("RAN ") + command);
      QCoreApplication::quit();
    };
  };
  koravo::MenuBarContent::Actions actions;
  actions.repasteLastTranscript = ran("repaste");
  actions.undoLastInsert = ran("undo");
  actions.openHistory = ran("history");
  actions.openEditSettings = ran("edit-settings");
  actions.openSettings = ran("settings");
  actions.showOnboarding = ran("onboarding");
  actions.quit = ran("quit");
  koravo::MenuBarContent content(menu, actions);
  koravo::MenuBarState state;
  state.isReady = true;
  state.lastTranscript = "hello";
  content.update(state);
  menu.popup(QPoint(200, 200));
  QTimer exposed;
  QObject::connect(&exposed, &QTimer::timeout, [&] {
    if (menu.windowHandle() != nullptr && menu.windowHandle()->isExposed()) {
      exposed.stop();
      say("OPEN");
    }
  });
  exposed.start(10);
  return QApplication::exec();
}
