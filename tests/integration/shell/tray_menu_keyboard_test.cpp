// The tray menu open on the X display, in a process of its own, takes its keys from the real
// keyboard: Ctrl+Super+V arrives with Super as Qt's Meta and pastes again.
#include "tests/integration/shell/keysym_chord.h"
#include "tests/integration/shell/x_display.h"
#include "tests/support/require_service.h"

#include <QProcess>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace koravo {
namespace {

TEST(TrayMenuKeyboard, theOpenMenuPastesAgainOnCtrlSuperV) {
  const test::XDisplay x;
  requireService(x.get() != nullptr, "X display");
  requireService(x.hasXTest(), "XTest");
  Display* display = x.get();

  QProcess menu;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  menu.setProcessEnvironment(env);
  menu.start(QStringLiteral(KORAVO_TRAY_MENU_WINDOW_PATH), {});
  ASSERT_TRUE(menu.waitForStarted(10000));
  QByteArray said;
  while (!said.contains("OPEN\n") && menu.waitForReadyRead(60000)) said += menu.readAllStandardOutput();
  ASSERT_TRUE(said.contains("OPEN\n")) << said.toStdString() << menu.readAllStandardError().toStdString();

  test::pressChord(display, {XK_Control_L, XK_Super_L, XK_v});
  const bool ended = menu.waitForFinished(60000);
  said += menu.readAllStandardOutput();
  if (!ended) menu.kill();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(said.endsWith("RAN repaste\n")) << said.toStdString();
}

}  // namespace
}  // namespace koravo
