// The application on a desktop where other programs come and go: GTK windows open, take the focus and
// close while the user dictates into one of them now and then. Opening a window makes every GTK
// program's accessibility bridge talk to the bus at once; none of that may stop the main thread, and
// every dictation still lands, once, in the window in front. Then SIGTERM ends the application.
#include "app/shell/termination_signals.h"
#include "tests/integration/dictation/dictation_desktop.h"
#include "tests/support/main_thread_heartbeat.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace koravo::test {
namespace {

using namespace std::chrono_literals;

class BusyDesktop : public DictationEndToEnd {
 protected:
  pid_t frontPid() {
    const auto app = desktop.front().frontmost();
    return app ? app->pid : 0;
  }

  // Holds the key over the sentence; the text that arrived in `target` by the end.
  std::string dictateInto(PasteWindow& target) {
    const std::string before = target.text();
    EXPECT_TRUE(keys.press(keycode::rightOption));
    EXPECT_TRUE(waitForState(State::recording)) << app->lastError();
    say(kSentence);
    EXPECT_TRUE(keys.release(keycode::rightOption));
    EXPECT_TRUE(pumpUntil([&] { return target.text() != before && app->controller.state() == State::idle; }, 30s))
        << "nothing arrived; " << app->lastError();
    const std::string& after = target.text();
    if (after.compare(0, before.size(), before) != 0) return "<the earlier text changed: " + after + ">";
    return after.substr(before.size());
  }
};

TEST_F(BusyDesktop, WindowsThatComeAndGoNeverStopTheApplicationNorItsDictation) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(requireDesktop());
  PasteWindow target;
  ASSERT_TRUE(target.start(QStringLiteral("busy desktop target"), Toolkit::gtk));
  ASSERT_TRUE(desktop.waitForFront(target.pid()));
  const auto targetWindow = desktop.front().frontmost();
  ASSERT_TRUE(targetWindow);
  ASSERT_NO_FATAL_FAILURE(startApplication());

  MainThreadHeartbeat heartbeat;
  const std::string first = dictateInto(target);
  EXPECT_LT(wordErrorRate(kSentence, first), 0.25) << "typed \"" << first << "\"";
  std::size_t dictations = 1;

  std::vector<std::unique_ptr<PasteWindow>> others;
  for (int i = 1; i <= 20; ++i) {
    SCOPED_TRACE("window " + std::to_string(i));
    {
      MainThreadHeartbeat::Pause starting(heartbeat);
      others.push_back(std::make_unique<PasteWindow>());
      ASSERT_TRUE(others.back()->start(QStringLiteral("other %1").arg(i), Toolkit::gtk));
    }
    ASSERT_TRUE(pumpUntil([&] { return desktop.inFront(others.back()->pid()); }, 15s))
        << "the new window never took the front";
    // Every third goes away again at once, while its bridge is still announcing itself.
    if (i % 3 == 0) {
      MainThreadHeartbeat::Pause closing(heartbeat);
      const pid_t closed = others.back()->pid();
      others.pop_back();
      // The window manager hands the focus on once it has seen the window go, and a raise sent before
      // that loses to its hand-over: the window is out of its client list and another one is active.
      ASSERT_TRUE(pumpUntil([&] { return desktop.doneWithWindowsOf(closed); }, 15s))
          << "the window manager never let go of the closed window; in front: " << frontPid();
    }
    if (i % 5 == 0) {
      // As a pager or task bar does: the window manager may refuse a window that raises itself.
      desktop.front().activate(*targetWindow);
      target.command("RAISE");
      ASSERT_TRUE(pumpUntil([&] { return desktop.inFront(target.pid()); }, 15s))
          << "the target never came back; in front: " << frontPid();
      // GTK selects an entry's text when it takes the focus back; the user clicks at its end, or the
      // next words would be an instruction to edit that selection.
      const auto end = static_cast<long>(target.text().size());
      target.caret(static_cast<std::size_t>(end));
      {
        MainThreadHeartbeat::Pause reading(heartbeat);
        ASSERT_TRUE(pumpUntil(
            [&] {
              auto& ax = desktop.accessibility();
              const auto field = ax.focusedElement(target.pid());
              return field && ax.selectedRange(field) == AccessibleTextPort::Range{end, 0};
            },
            15s))
            << "the caret never went to the end of the text";
      }
      const std::string typed = dictateInto(target);
      ++dictations;
      EXPECT_LT(wordErrorRate(kSentence, typed), 0.25) << "typed \"" << typed << "\"";
    }
  }
  EXPECT_EQ(app->controller.hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::inserted));
  for (const auto& other : others) EXPECT_EQ(other->text(), "") << "a window behind got dictated text";
  {
    MainThreadHeartbeat::Pause reading(heartbeat);
    EXPECT_EQ(savedHistory().size(), dictations);
  }
  RecordProperty("mainThreadLongestWaitMs", static_cast<int>(heartbeat.longest().count()));
  RecordProperty("mainThreadLongestWaitOnTheClockMs", static_cast<int>(heartbeat.longestOnTheClock().count()));
  EXPECT_GT(heartbeat.answered(), 20);
  EXPECT_LT(heartbeat.longest(), 250ms) << "the main thread stopped answering for a while (on the clock: "
                                        << heartbeat.longestOnTheClock().count() << " ms)";

  // SIGTERM runs the application's own quit, which takes it down in time.
  ASSERT_TRUE(pumpUntil([&] { return !app->controller.hudVisible(); }, 5s));
  QElapsedTimer quitting;
  bool quit = false;
  TerminationSignals signalQuit([&](int) {
    app.reset();
    quit = true;
  });
  quitting.start();
  ::raise(SIGTERM);
  ASSERT_TRUE(pumpUntil([&] { return quit; }, 3s)) << "SIGTERM did not end the application";
  EXPECT_LT(quitting.elapsed(), 3000);
}

}  // namespace
}  // namespace koravo::test
