// The headless X11 desktop of the integration tests (scripts/test-env): a window manager, started here
// when none runs, the AT-SPI bus switched on, and the front window as the window manager reports it.
#pragma once

#include "platform/linux/atspi/atspi_bus_switch.h"
#include "platform/linux/atspi/atspi_text_field_access.h"
#include "platform/linux/x11/ewmh_front_app.h"
#include "tests/support/event_pump.h"

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace koravo::test {

// The clipboard needs a real X11 connection, while the test main starts offscreen: the running test
// runs itself again in a child process on xcb. True in the parent, which then only reports the child.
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

class HeadlessDesktop {
 public:
  // Starts openbox when no window manager runs yet, and switches the accessibility bus on.
  HeadlessDesktop() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    if (!front_.available()) {
      const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
      if (!openbox.isEmpty()) {
        windowManager_.start(openbox, {QStringLiteral("--sm-disable")});
        pumpUntil([this] { return front_.available(); }, std::chrono::seconds(10));
      }
    }
    AtspiBusSwitch().turnOn();
  }
  ~HeadlessDesktop() {
    if (windowManager_.state() != QProcess::NotRunning) {
      windowManager_.terminate();
      windowManager_.waitForFinished(3000);
    }
  }
  HeadlessDesktop(const HeadlessDesktop&) = delete;
  HeadlessDesktop& operator=(const HeadlessDesktop&) = delete;

  // A window manager reports the front window.
  bool hasWindowManager() { return front_.available(); }
  bool accessibilityOn() { return accessibility_.isTrusted(); }

  bool inFront(pid_t pid) {
    const auto app = front_.frontmost();
    return app && app->pid == pid;
  }
  bool hasFocusedField(pid_t pid) { return accessibility_.focusedElement(pid) != nullptr; }
  // The window manager is done with the windows of `gone`, a process whose windows went away: none is
  // in its client list any more, and it has handed the focus on to a window it manages. Until then its
  // hand-over may still undo a raise sent meanwhile.
  bool doneWithWindowsOf(pid_t gone) {
    if (!front_.windowsOf(gone).empty()) return false;
    const auto app = front_.frontmost();
    if (!app || app->pid == gone) return false;
    const std::vector<std::uint64_t> managed = front_.windowsOf(app->pid);
    return std::find(managed.begin(), managed.end(), app->window) != managed.end();
  }
  // The process's window is in front and its field is focused on the accessibility bus.
  bool waitForFront(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const bool ok = pumpUntil([&] { return inFront(pid) && hasFocusedField(pid); }, limit);
    if (!ok) {
      const auto app = front_.frontmost();
      ADD_FAILURE() << "window pid " << pid << ", in front: " << (app ? app->pid : 0)
                    << ", focused field found: " << hasFocusedField(pid);
    }
    return ok;
  }

  EwmhFrontApp& front() { return front_; }
  AtspiTextFieldAccess& accessibility() { return accessibility_; }

 private:
  QProcess windowManager_;
  EwmhFrontApp front_;
  AtspiTextFieldAccess accessibility_;
};

}  // namespace koravo::test
