// The headless desktop the paste integration tests share: each test runs itself again on xcb (the
// clipboard needs a real X11 connection), a window manager, the AT-SPI bus, and the real X11 and
// accessibility backends with the service's own timers on a manual scheduler.
#pragma once

#include "app/insertion/paste_service.h"
#include "platform/linux/atspi/atspi_text_field_access.h"
#include "platform/linux/clipboard/qt_paste_clipboard.h"
#include "platform/linux/x11/ewmh_front_app.h"
#include "platform/linux/x11/x11_key_poster.h"
#include "platform/linux/x11/xtest_paste_keyboard.h"
#include "tests/integration/paste/paste_window.h"
#include "tests/support/manual_scheduler.h"

#include <QGuiApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <iostream>

namespace koravo::test {

// True in the parent (offscreen) process, which then only reports the child that ran the test on xcb.
inline bool ranInXcbChild() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) return false;
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // libxkbcommon-x11 (Qt's xcb keymap) hands strndup buffers that are not terminated within the read
  // the strict check makes; the check is for our code, not that library.
  if (env.contains(QStringLiteral("ASAN_OPTIONS"))) {
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
  }
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QStringLiteral("/proc/self/exe"),
              {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()),
                                                         QString::fromUtf8(info->name()))});
  const bool finished = child.waitForFinished(180000);
  const std::string output = child.readAll().toStdString();
  EXPECT_TRUE(finished) << output;
  EXPECT_EQ(child.exitCode(), 0) << output;
  if (output.find("[  SKIPPED ]") != std::string::npos && output.find("[  PASSED  ] 0") != std::string::npos) {
    std::cout << output;
  }
  return true;
}

// Activation requests that the window manager never acts on, as a busy or strict one may.
class RefusedActivation final : public FrontAppPort {
 public:
  explicit RefusedActivation(FrontAppPort& inner) : inner_(inner) {}
  std::optional<FrontApp> frontmost() override { return inner_.frontmost(); }
  bool isRunning(pid_t pid) override { return inner_.isRunning(pid); }
  void activate(const FrontApp&) override {}

 private:
  FrontAppPort& inner_;
};

class PasteDesktop : public testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    if (!front.available()) {
      const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
      if (!openbox.isEmpty()) {
        windowManager.start(openbox, {QStringLiteral("--sm-disable")});
        pumpUntil([this] { return front.available(); }, std::chrono::seconds(10));
      }
    }
    AtspiTextFieldAccess::enableAccessibilityBus();
  }
  void TearDown() override {
    if (windowManager.state() != QProcess::NotRunning) {
      windowManager.terminate();
      windowManager.waitForFinished(3000);
    }
  }

  bool inFront(pid_t pid) {
    const auto app = front.frontmost();
    return app && app->pid == pid;
  }
  // The window is in front and its field is focused on the accessibility bus.
  bool ready(PasteWindow& window) {
    const bool ok = pumpUntil([&] { return inFront(window.pid()) && ax.focusedElement(window.pid()) != nullptr; },
                              std::chrono::seconds(15));
    if (!ok) {
      const auto app = front.frontmost();
      ADD_FAILURE() << "window pid " << window.pid() << ", in front: " << (app ? app->pid : 0)
                    << ", focused field found: " << (ax.focusedElement(window.pid()) != nullptr);
    }
    return ok;
  }
  // Another window takes the front, and the target itself has seen its field lose the focus: until
  // then an activation it still has queued can take the front back.
  bool covered(PasteWindow& target, PasteWindow& cover) {
    if (!ready(cover)) return false;
    return pumpUntil([&] { return ax.focusedElement(target.pid()) == nullptr && inFront(cover.pid()); },
                     std::chrono::seconds(15));
  }

  QProcess windowManager;
  EwmhFrontApp front;
  AtspiTextFieldAccess ax;
  X11KeyPoster poster;
  XTestPasteKeyboard keyboard{poster};
  QtPasteClipboard clipboard;
  ManualScheduler scheduler;
  PasteService service{front, ax, keyboard, clipboard, scheduler};
};

}  // namespace koravo::test
