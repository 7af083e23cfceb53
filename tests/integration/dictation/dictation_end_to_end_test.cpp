// The product on the headless desktop: the dictation controller over the desktop's own backends (X11
// hotkeys, PulseAudio capture, PocketSphinx, delivery over AT-SPI and XTest, the keyring), with a
// window manager and a Qt window of another process in front. The user's key is XTest, their voice is
// flite played into the sound server's pipe source, and what they see is read back over the
// accessibility bus. Time is real here: the test waits for what a user would wait for, no longer.
#include "tests/integration/dictation/dictation_desktop.h"

#include <gtest/gtest.h>

namespace koravo::test {
namespace {

using namespace std::chrono_literals;

TEST_F(DictationEndToEnd, HeldKeySpeechArrivesOnceInTheWindowInFront) {
  if (ranInXcbChild()) return;
  PasteWindow target;
  ASSERT_NO_FATAL_FAILURE(startInFrontOf(target));

  ASSERT_NO_FATAL_FAILURE(holdKeyAndSay(kSentence));

  ASSERT_TRUE(pumpUntil([&] { return !fieldText(target).empty() && app->controller.state() == State::idle; }, 20s))
      << "the window shows \"" << fieldText(target) << "\", " << app->lastError();
  const std::string typed = fieldText(target);
  EXPECT_LT(wordErrorRate(kSentence, typed), 0.25) << "typed \"" << typed << "\"";
  // Once: nothing more arrives later.
  pumpUntil([] { return false; }, 500ms);
  EXPECT_EQ(fieldText(target), typed);
  EXPECT_EQ(app->controller.hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::inserted));
  ASSERT_TRUE(app->controller.lastInsert().has_value());
  EXPECT_EQ(app->controller.lastInsert()->text, typed);

  const auto entries = savedHistory();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].kind, HistoryEntry::Kind::dictation);
  EXPECT_EQ(entries[0].text, typed);
  EXPECT_LT(wordErrorRate(kSentence, entries[0].heard), 0.25);
  ASSERT_TRUE(entries[0].timing.has_value());
  EXPECT_NO_FATAL_FAILURE(expectSpeechWav(entries[0]));
}

TEST_F(DictationEndToEnd, TwoEnglishDictationsInARowReadAsSentencesWithOneSpace) {
  if (ranInXcbChild()) return;
  PasteWindow target;
  ASSERT_NO_FATAL_FAILURE(startInFrontOf(target));

  std::string shown;
  for (int dictation = 0; dictation < 2; ++dictation) {
    SCOPED_TRACE(dictation);
    ASSERT_NO_FATAL_FAILURE(holdKeyAndSay(kSentence));
    const std::string before = shown;
    ASSERT_TRUE(pumpUntil([&] { return target.text() != before && app->controller.state() == State::idle; }, 20s))
        << "the field shows \"" << target.text() << "\", " << app->lastError();
    shown = target.text();
  }

  const auto entries = savedHistory();
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_LT(wordErrorRate(kSentence, entries[1].text), 0.25) << entries[1].text;
  EXPECT_LT(wordErrorRate(kSentence, entries[0].text), 0.25) << entries[0].text;
  // The second sentence follows the first after exactly one space, as a user would have typed it.
  EXPECT_EQ(target.text(), entries[1].text + " " + entries[0].text);
  ASSERT_TRUE(app->controller.lastInsert().has_value());
  EXPECT_EQ(app->controller.lastInsert()->text, " " + entries[0].text);
}

TEST_F(DictationEndToEnd, WindowBroughtToTheFrontBeforeReleaseGetsNothing) {
  if (ranInXcbChild()) return;
  PasteWindow target;
  ASSERT_NO_FATAL_FAILURE(startInFrontOf(target));

  ASSERT_TRUE(keys.press(keycode::rightOption));
  ASSERT_TRUE(waitForState(State::recording)) << app->lastError();
  ASSERT_NO_FATAL_FAILURE(say(kSentence));
  PasteWindow other;
  ASSERT_TRUE(other.start(QStringLiteral("opened while speaking")));
  ASSERT_TRUE(desktop.waitForFront(other.pid()));
  ASSERT_TRUE(keys.release(keycode::rightOption));

  // The words go where the user was when they began, brought back to the front.
  ASSERT_TRUE(pumpUntil([&] { return !fieldText(target).empty() && app->controller.state() == State::idle; }, 20s))
      << "the target shows \"" << fieldText(target) << "\", the other window \"" << fieldText(other) << "\", "
      << app->lastError();
  pumpUntil([] { return false; }, 500ms);
  EXPECT_EQ(fieldText(other), "");
  EXPECT_LT(wordErrorRate(kSentence, fieldText(target)), 0.25) << fieldText(target);
  const auto entries = savedHistory();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].text, fieldText(target));
}

TEST_F(DictationEndToEnd, RefusedDeliveryTypesNothingAndKeepsTheTextInTheHistory) {
  if (ranInXcbChild()) return;
  PasteWindow target;
  ASSERT_NO_FATAL_FAILURE(startInFrontOf(target));

  ASSERT_TRUE(keys.press(keycode::rightOption));
  ASSERT_TRUE(waitForState(State::recording)) << app->lastError();
  ASSERT_NO_FATAL_FAILURE(say(kSentence));
  // Another window comes to the front and the target's window goes, its process still running: the
  // target cannot be brought back, so nothing may be typed.
  PasteWindow other;
  ASSERT_TRUE(other.start(QStringLiteral("opened while speaking")));
  ASSERT_TRUE(desktop.waitForFront(other.pid()));
  ASSERT_TRUE(target.hide());
  ASSERT_TRUE(keys.release(keycode::rightOption));

  ASSERT_TRUE(pumpUntil([&] { return app->controller.state() == State::idle; }, 20s));
  pumpUntil([] { return false; }, 500ms);
  EXPECT_EQ(fieldText(other), "");
  EXPECT_EQ(fieldText(target), "");
  ASSERT_TRUE(app->controller.hudOutcome().has_value());
  EXPECT_EQ(app->controller.hudOutcome()->kind, HUDOutcome::Kind::failed);
  EXPECT_FALSE(app->controller.lastInsert().has_value()) << "a refused delivery left an undo record";
  EXPECT_LT(wordErrorRate(kSentence, app->controller.lastTranscript()), 0.25);

  const auto entries = savedHistory();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].kind, HistoryEntry::Kind::failed);
  EXPECT_EQ(entries[0].stage, HistoryEntry::Stage::insertion);
  EXPECT_LT(wordErrorRate(kSentence, entries[0].text), 0.25) << "the text is not kept for re-paste";
  EXPECT_NO_FATAL_FAILURE(expectSpeechWav(entries[0]));
}

TEST_F(DictationEndToEnd, HandsFreeDoubleTapRecordsUntilTheNextDoubleTap) {
  if (ranInXcbChild()) return;
  PasteWindow target;
  ASSERT_NO_FATAL_FAILURE(startInFrontOf(target));

  ASSERT_TRUE(keys.doubleTap(keycode::rightOption));
  ASSERT_TRUE(waitForState(State::recording)) << app->lastError();
  EXPECT_FALSE(app->controller.holdingKey());
  ASSERT_NO_FATAL_FAILURE(say(kSentence));
  EXPECT_EQ(app->controller.state(), State::recording) << "hands-free recording ended without a tap";
  ASSERT_TRUE(keys.doubleTap(keycode::rightOption));

  ASSERT_TRUE(pumpUntil([&] { return !fieldText(target).empty() && app->controller.state() == State::idle; }, 20s))
      << "the window shows \"" << fieldText(target) << "\", " << app->lastError();
  pumpUntil([] { return false; }, 500ms);
  const std::string typed = fieldText(target);
  EXPECT_LT(wordErrorRate(kSentence, typed), 0.25) << "typed \"" << typed << "\"";
  EXPECT_EQ(app->controller.state(), State::idle) << "the second double tap started another recording";
  const auto entries = savedHistory();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].text, typed);
}

}  // namespace
}  // namespace koravo::test
