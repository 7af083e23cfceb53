#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/x11_key_names.h"
#include "platform/linux/x11/x_server_time_mapper.h"
#include "tests/support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace koravo::x11 {
namespace {

using namespace std::chrono_literals;

TEST(X11KeyNames, ModifiersMapToTheirPhysicalKeys) {
  const struct {
    const char* name;
    KeyCode code;
  } cases[] = {
      {"RWIN", keycode::rightCommand}, {"LWIN", keycode::leftCommand}, {"LMTA", keycode::leftCommand},
      {"LFSH", keycode::leftShift},    {"CAPS", keycode::capsLock},    {"LALT", keycode::leftOption},
      {"LCTL", keycode::leftControl},  {"RTSH", keycode::rightShift},  {"RALT", keycode::rightOption},
      {"RCTL", keycode::rightControl}, {"AC01", 0},                    {"AC08", 40},
      {"RTRN", keycode::returnKey},    {"ESC", keycode::escape},       {"AB04", keycode::v},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keyCodeForXkbName(c.name), c.code);
  }
  EXPECT_EQ(keyCodeForXkbName("LVL3"), std::nullopt);
  EXPECT_EQ(keyCodeForXkbName("rwin"), std::nullopt);
  // fn has no X11 key.
  EXPECT_EQ(xkbNameForKeyCode(keycode::function), std::nullopt);
}

TEST(X11KeyNames, EveryNamedKeyRoundTripsThroughItsPostingName) {
  std::set<KeyCode> seen;
  for (KeyCode code = 0; code < 128; ++code) {
    const auto name = xkbNameForKeyCode(code);
    if (!name) continue;
    SCOPED_TRACE(std::string(*name));
    EXPECT_EQ(keyCodeForXkbName(*name), code);
    seen.insert(code);
  }
  // Every key that has a shortcut name, and every modifier but fn, can be seen and posted.
  for (KeyCode code : {0, 1, 11, 18, 29, 31, 35, 36, 45, 46, 48, 49, 51, 53, 54, 55, 56, 58, 59, 60, 61, 62}) {
    EXPECT_TRUE(seen.count(code)) << code;
  }
}

TEST(XServerTimeMapper, EventTimesKeepTheirSpacingAndNeverLieAhead) {
  test::ManualScheduler clock;
  XServerTimeMapper mapper;
  const auto base = clock.now();
  // The first event anchors the offset between the two clocks.
  EXPECT_EQ(mapper.map(1'000, base), base);
  clock.advance(330ms);
  // 300 ms later on the server, 330 ms later for us: the quicker first delivery sets the offset.
  EXPECT_EQ(mapper.map(1'300, clock.now()), base + 300ms);
  // A quicker delivery than before moves the offset down; a later event may not land in the future.
  clock.advance(10ms);
  EXPECT_EQ(mapper.map(1'400, clock.now()), clock.now());
}

TEST(XServerTimeMapper, WrapAroundOfTheServerClock) {
  test::ManualScheduler clock;
  XServerTimeMapper mapper;
  const auto base = clock.now();
  mapper.map(0xFFFF'FF00u, base);
  clock.advance(512ms);
  // 0xFFFFFF00 + 512 ms wraps to 0x100.
  EXPECT_EQ(mapper.map(0x100u, clock.now()), base + 512ms);
  // An event that happened before the wrap but arrives after it still sits before the wrap.
  EXPECT_EQ(mapper.map(0xFFFF'FF80u, clock.now()), base + 128ms);
}

TEST(XServerTimeMapper, LongSilenceAfterAClockJumpResynchronises) {
  test::ManualScheduler clock;
  XServerTimeMapper mapper;
  mapper.map(5'000, clock.now());
  // The machine slept an hour: our clock ran on, the server's did not.
  clock.advance(1h);
  const auto afterSleep = clock.now();
  EXPECT_EQ(mapper.map(6'000, afterSleep), afterSleep);
  clock.advance(300ms);
  EXPECT_EQ(mapper.map(6'300, clock.now()), afterSleep + 300ms);
}

TEST(PostedKeyLedger, OwnStrokesAreConsumedOnceAndForgottenLater) {
  test::ManualScheduler clock;
  PostedKeyLedger ledger(clock);
  ledger.record(36, true);
  ledger.record(36, false);
  EXPECT_TRUE(ledger.consume(36, false));
  EXPECT_FALSE(ledger.consume(36, false));  // only one release was posted
  EXPECT_TRUE(ledger.consume(36, true));
  EXPECT_FALSE(ledger.consume(36, true));
  EXPECT_FALSE(ledger.consume(37, true));

  ledger.record(50, true);
  clock.advance(PostedKeyLedger::lifetime + 1ms);
  EXPECT_FALSE(ledger.consume(50, true));
}

}  // namespace
}  // namespace koravo::x11
