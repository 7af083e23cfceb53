#include "app/agent/key_interceptor.h"

#include "platform/fake/fake_key_grabber.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace koravo {
namespace {

using Key = KeyInterceptor::Key;

TEST(KeyInterceptor, MapsExactlyTheCardKeys) {
  struct Case {
    KeyCode code;
    std::optional<Key> key;
  };
  const std::vector<Case> cases = {
      {keycode::returnKey, Key::confirm}, {76, Key::confirm},  // keypad Enter
      {keycode::escape, Key::cancel},     {126, Key::up},      {125, Key::down}, {keycode::space, std::nullopt},
      {keycode::tab, std::nullopt},       {123, std::nullopt},  // left arrow
      {keycode::v, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyInterceptor::keyFor(c.code), c.key) << c.code;
  }
  // What is grabbed is what is mapped, nothing more: other keys keep reaching the application in front.
  for (const KeyCode code : KeyInterceptor::interceptedKeys()) {
    EXPECT_TRUE(KeyInterceptor::keyFor(code).has_value()) << code;
  }
}

TEST(KeyInterceptor, HandsPressesToTheHandlerUntilStopped) {
  fake::FakeKeyGrabber grabber;
  std::vector<Key> received;
  {
    KeyInterceptor keys(grabber);
    ASSERT_TRUE(keys.start([&](Key key) { received.push_back(key); }));
    EXPECT_TRUE(keys.isIntercepting());
    EXPECT_EQ(grabber.grabbed(), KeyInterceptor::interceptedKeys());

    EXPECT_TRUE(grabber.press(keycode::escape));
    EXPECT_TRUE(grabber.press(126));
    EXPECT_FALSE(grabber.press(keycode::space));  // not taken: the application in front gets it
    EXPECT_EQ(received, (std::vector<Key>{Key::cancel, Key::up}));

    keys.stop();
    EXPECT_FALSE(keys.isIntercepting());
    EXPECT_FALSE(grabber.isGrabbing());
    EXPECT_FALSE(grabber.press(keycode::returnKey));
    keys.stop();  // a second stop is harmless

    ASSERT_TRUE(keys.start([&](Key key) { received.push_back(key); }));
  }
  // Released with the interceptor, so no key stays taken after the card is gone.
  EXPECT_FALSE(grabber.isGrabbing());
  EXPECT_EQ(received.size(), 2u);
}

TEST(KeyInterceptor, AHandlerMayStopFromWithin) {
  fake::FakeKeyGrabber grabber;
  KeyInterceptor keys(grabber);
  int calls = 0;
  ASSERT_TRUE(keys.start([&](Key) {
    ++calls;
    keys.stop();
  }));
  EXPECT_TRUE(grabber.press(keycode::returnKey));
  EXPECT_FALSE(grabber.press(keycode::returnKey));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(grabber.isGrabbing());
}

TEST(KeyInterceptor, ARefusedGrabLeavesNothingIntercepted) {
  fake::FakeKeyGrabber grabber;
  grabber.canGrab = false;
  KeyInterceptor keys(grabber);
  EXPECT_FALSE(keys.start([](Key) {}));
  EXPECT_FALSE(keys.isIntercepting());

  // A desktop without any grabber refuses the same way instead of pretending.
  KeyInterceptor nowhere(unavailableKeyGrabber());
  EXPECT_FALSE(nowhere.start([](Key) {}));
  EXPECT_FALSE(nowhere.isIntercepting());
}

}  // namespace
}  // namespace koravo
