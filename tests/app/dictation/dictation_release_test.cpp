// Release to delivery in virtual time: the order of consumers, the staleness checks, empty results, the
// Avalon step and plain delivery with its send key, undo record and history entry.
#include "tests/app/dictation/dictation_fixture.h"

namespace koravo::test {
namespace {

using Kind = HistoryEntry::Kind;
using Stage = HistoryEntry::Stage;

class DictationReleaseTest : public DictationFixture {
 protected:
  void SetUp() override {
    DictationFixture::SetUp();
    makeReady();
  }
};

TEST_F(DictationReleaseTest, PlainDictationIsTypedRecordedAndRemembered) {
  ASSERT_TRUE(dictate("hello world"));
  EXPECT_EQ(field->value, "hello world");
  ASSERT_EQ(entries().size(), 1U);
  const HistoryEntry& entry = entries().front();
  EXPECT_EQ(entry.kind, Kind::dictation);
  EXPECT_EQ(entry.heard, "hello world");
  EXPECT_EQ(entry.text, "hello world");
  EXPECT_EQ(entry.app, "Editor");
  EXPECT_EQ(entry.note, std::nullopt);
  EXPECT_TRUE(entry.hasAudio);
  ASSERT_TRUE(entry.timing.has_value());
  EXPECT_EQ(controller->lastTranscript(), "hello world");
  ASSERT_TRUE(controller->lastInsert().has_value());
  EXPECT_EQ(controller->lastInsert()->text, "hello world");
  EXPECT_FALSE(controller->lastInsert()->sent);
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::inserted));
  EXPECT_EQ(cues(SoundCue::inserted), 1);
  EXPECT_FALSE(controller->hasRecognitionToken());
  EXPECT_EQ(access.owner(), std::nullopt);
}

}  // namespace
}  // namespace koravo::test
