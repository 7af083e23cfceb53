// The one QApplication of a bench that shows its windows offscreen, made on first use under the bench's
// own name.
#pragma once

#include <QApplication>

#include <cerrno>
#include <cstdlib>

namespace koravo::bench {

inline QApplication& offscreenApplication() {
  static int argc = 1;
  static char* argv[] = {program_invocation_name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Never destroyed: at exit Qt's own statics are gone before ours, and tearing the application down
  // then crashes inside the GUI library.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace koravo::bench
