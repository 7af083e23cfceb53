// The focus after a window closes by its close keys: without a window manager the application hands it to
// the window that was active before, with one it leaves that to the window manager.
#include "ui/support/focus_handover.h"

#include "ui/support/close_keys.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace koravo {
namespace {

struct StatedWindowManager final : WindowManagerPresence {
  bool running = false;
  int asked = 0;
  bool isRunning() override {
    ++asked;
    return running;
  }
};

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

TEST(FocusHandover, theWindowActiveBeforeTakesTheFocusOnlyWithoutAWindowManager) {
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "a window manager runs" : "no window manager");
    StatedWindowManager windowManager;
    windowManager.running = running;
    FocusHandover handover(windowManager);
    QWidget settings;
    QWidget history;
    for (QWidget* window : {&settings, &history}) closeOnCloseKeys(*window);
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    history.show();
    history.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&history));

    QTest::keyClick(&history, Qt::Key_W, Qt::ControlModifier);
    settle();
    ASSERT_FALSE(history.isVisible());
    EXPECT_EQ(windowManager.asked, 1);
    if (running) {
      EXPECT_NE(QApplication::activeWindow(), &settings) << "the focus was taken from the window manager's choice";
      continue;
    }
    ASSERT_EQ(QApplication::activeWindow(), &settings);
    QTest::keyClick(&settings, Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(settings.isVisible()) << "the window left in front did not take its close keys";
  }
}

// Three windows closed in turn by their close keys: each time the focus goes back to the one that was active
// just before, not to the one opened first.
TEST(FocusHandover, eachWindowClosedHandsTheFocusToTheOneActiveJustBeforeIt) {
  StatedWindowManager windowManager;
  FocusHandover handover(windowManager);
  QWidget settings;
  QWidget history;
  QWidget guide;
  for (QWidget* window : {&settings, &history, &guide}) {
    window->setWindowTitle(window == &settings ? "settings" : window == &history ? "history" : "guide");
    closeOnCloseKeys(*window);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }
  // The order of the last activations, not of opening, is what counts: the settings come to the front again.
  settings.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));

  const auto active = [] {
    const QWidget* window = QApplication::activeWindow();
    return window != nullptr ? window->windowTitle().toStdString() : std::string("none");
  };
  struct Step {
    QWidget* closed;
    std::string thenActive;
  };
  const Step steps[] = {{&settings, "guide"}, {&guide, "history"}, {&history, "none"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.closed->windowTitle().toStdString() + " closed");
    QTest::keyClick(step.closed, Qt::Key_W, Qt::ControlModifier);
    settle();
    ASSERT_FALSE(step.closed->isVisible());
    EXPECT_EQ(active(), step.thenActive);
  }
}

// A window closed while another one is active takes nothing from that one.
TEST(FocusHandover, aWindowThatWasNotActiveLeavesTheFocusAlone) {
  StatedWindowManager windowManager;
  FocusHandover handover(windowManager);
  QWidget settings;
  QWidget history;
  history.show();
  history.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&history));
  settings.show();
  settings.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
  history.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&history));
  settings.close();
  settle();
  EXPECT_EQ(QApplication::activeWindow(), &history);
  EXPECT_EQ(windowManager.asked, 0);
}

}  // namespace
}  // namespace koravo
