// Two of the application's windows on an X display without a window manager, closed one after the other with
// Ctrl+W from the real keyboard: nobody but the application hands the focus to the window left in front, so the
// second Ctrl+W works only if it does.
#include "app/history/shared_history_store.h"
#include "app/history/speech_recognition_access.h"
#include "platform/fake/scripted_speech_engine.h"
#include "platform/linux/x11/ewmh_window_manager.h"
#include "tests/app/history/history_test_support.h"
#include "tests/support/event_pump.h"
#include "tests/support/headless_desktop.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/require_service.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/settings/settings_fixture.h"
#include "ui/history/history_window.h"
#include "ui/settings/settings_window.h"
#include "ui/support/focus_handover.h"

#include <QApplication>
#include <QScreen>

// After Qt's headers: X11's macros (None, Bool) clash with their names.
#include "tests/integration/shell/keysym_chord.h"
#include "tests/integration/shell/x_display.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace koravo {
namespace {

using namespace std::chrono_literals;

void saveScreen(const std::string& name) {
  const auto folder = test::artifactDirectory() / "shell";
  std::filesystem::create_directories(folder);
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  EXPECT_TRUE(screen.save(QString::fromStdString((folder / (name + ".png")).string()))) << name;
}

bool activeWithin(QWidget& window) {
  return test::pumpUntil([&] { return QApplication::activeWindow() == &window; }, 5s);
}

TEST(CloseKeysWithoutWindowManager, theWindowLeftInFrontTakesTheNextCtrlW) {
  if (test::ranInXcbChild()) return;
  const test::XDisplay x;
  requireService(x.get() != nullptr, "X display (run under scripts/test-env)");
  requireService(x.hasXTest(), "XTest");
  EwmhFrontApp front;
  requireService(!front.available(), "an X display without a window manager");
  EwmhWindowManager windowManager(front);
  FocusHandover handover(windowManager);

  test::SettingsFixture f;
  SettingsWindow settings(SettingsWindow::Services{f.tabs, f.general(), f.input()},
                          [](SettingsTab, QWidget*) -> QWidget* { return nullptr; });
  test::TempDir dir{"ck"};
  test::ManualScheduler scheduler;
  SharedHistoryStore store(dir.path() / "history", scheduler);
  SpeechRecognitionAccess access;
  test::ScriptedSpeechEngine engine;
  test::MemorySecretStore secrets;
  HistoryWindow history(HistoryWindow::Services{
      store, access, {engine, scheduler, secrets, QUrl("http://127.0.0.1:9/v1/audio/transcriptions")},
      [] { return std::string("en-US"); }, [] { return SpeechProvider::apple; }, [] {}, "ja_JP", "Asia/Tokyo"});

  // The settings first, the history over it, as the tray menu would open them; the pointer rests on neither,
  // so the keys do not reach a window by being under it.
  settings.move(40, 40);
  settings.show();
  settings.activateWindow();
  ASSERT_TRUE(activeWithin(settings));
  history.move(420, 120);
  history.show();
  history.raise();
  history.activateWindow();
  ASSERT_TRUE(activeWithin(history));
  XWarpPointer(x.get(), None, DefaultRootWindow(x.get()), 0, 0, 0, 0, 1275, 795);
  XSync(x.get(), False);

  test::pressChord(x.get(), {XK_Control_L, XK_w});
  ASSERT_TRUE(test::pumpUntil([&] { return !history.isVisible(); }, 5s)) << "Ctrl+W did not close the history";
  EXPECT_TRUE(activeWithin(settings)) << "the settings left in front did not get the focus";
  saveScreen("no-window-manager-history-closed");

  test::pressChord(x.get(), {XK_Control_L, XK_w});
  EXPECT_TRUE(test::pumpUntil([&] { return !settings.isVisible(); }, 5s)) << "the second Ctrl+W did nothing";
}

}  // namespace
}  // namespace koravo
