// The agent's key grab on a real X server (Xvfb under scripts/test-env): XTest presses of grabbed keys reach the
// grabber, other keys do not, a key held by another client is refused, and a released grab leaves the keys free for
// others. The test waits only for X events to arrive.
#include "platform/linux/x11/x11_key_grabber.h"
#include "tests/support/require_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "tests/support/xtest_keys.h"  // after Qt: Xlib's macros clash with Qt's names

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace koravo {
namespace {

bool waitUntil(const std::function<bool()>& done, int patienceMs = 10'000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > patienceMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

constexpr KeyCode kUpArrow = 126;

class X11KeyGrabberTest : public testing::Test {
 protected:
  void SetUp() override { requireService(keys.available(), "X display (run under scripts/test-env)"); }

  std::function<void(KeyCode)> recorder() {
    return [this](KeyCode code) { received.push_back(code); };
  }

  test::XTestKeys keys;
  std::vector<KeyCode> received;
};

TEST_F(X11KeyGrabberTest, GrabbedPressesReachTheGrabberAndOthersDoNot) {
  X11KeyGrabber grabber;
  ASSERT_TRUE(grabber.grab({keycode::returnKey, keycode::escape, kUpArrow}, recorder()));
  ASSERT_TRUE(keys.tap(keycode::a));
  ASSERT_TRUE(keys.tap(keycode::escape));
  ASSERT_TRUE(keys.tap(kUpArrow));
  ASSERT_TRUE(waitUntil([&] { return received.size() >= 2; }));
  EXPECT_EQ(received, (std::vector<KeyCode>{keycode::escape, kUpArrow}));

  // A lit Caps Lock does not let the key slip through.
  received.clear();
  ASSERT_TRUE(keys.tap(keycode::capsLock));
  ASSERT_TRUE(keys.tap(keycode::returnKey));
  const bool arrived = waitUntil([&] { return !received.empty(); });
  ASSERT_TRUE(keys.tap(keycode::capsLock));
  ASSERT_TRUE(arrived);
  EXPECT_EQ(received, std::vector<KeyCode>{keycode::returnKey});
}

TEST_F(X11KeyGrabberTest, AKeyHeldByAnotherClientIsRefusedWhole) {
  X11KeyGrabber first;
  ASSERT_TRUE(first.grab({keycode::escape}, recorder()));
  X11KeyGrabber second;
  int secondCalls = 0;
  EXPECT_FALSE(second.grab({keycode::returnKey, keycode::escape}, [&](KeyCode) { ++secondCalls; }));
  // Nothing of the refused grab stays: Return is still free for a third client.
  X11KeyGrabber third;
  EXPECT_TRUE(third.grab({keycode::returnKey}, [](KeyCode) {}));
  third.release();

  ASSERT_TRUE(keys.tap(keycode::escape));
  ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
  EXPECT_EQ(secondCalls, 0);
}

TEST_F(X11KeyGrabberTest, AReleasedGrabFreesTheKeys) {
  X11KeyGrabber grabber;
  ASSERT_TRUE(grabber.grab({keycode::escape}, recorder()));
  grabber.release();
  grabber.release();

  X11KeyGrabber other;
  std::vector<KeyCode> otherReceived;
  ASSERT_TRUE(other.grab({keycode::escape}, [&](KeyCode code) { otherReceived.push_back(code); }));
  ASSERT_TRUE(keys.tap(keycode::escape));
  ASSERT_TRUE(waitUntil([&] { return !otherReceived.empty(); }));
  EXPECT_TRUE(received.empty());
}

TEST_F(X11KeyGrabberTest, AKeyTheKeyboardLacksIsRefused) {
  X11KeyGrabber grabber;
  EXPECT_FALSE(grabber.grab({keycode::returnKey, 0x7F00}, recorder()));
  EXPECT_FALSE(grabber.grab({}, recorder()));
}

}  // namespace
}  // namespace koravo
