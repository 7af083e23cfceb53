// The history player against the headless desktop's PulseAudio server: what it plays is heard on the
// monitor of the null sink that is the default output.
#include "app/history/history_player.h"

#include "KoravoCore/history/history_store.h"
#include "tests/app/history/history_test_support.h"
#include "tests/support/monitor_ear.h"
#include "tests/support/require_service.h"
#include "tests/support/temp_dir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace koravo {
namespace {

using test::MonitorEar;

class HistoryPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    requireService(std::getenv("PULSE_SERVER") != nullptr, "PulseAudio server (scripts/test-env)");
    ear = std::make_unique<MonitorEar>();
    ASSERT_TRUE(test::waitFor([&] { return ear->heard() > 4800; })) << "the monitor delivers nothing";
  }

  HistoryEntry recorded(double seconds) {
    HistoryEntry entry = test::entryAt(std::chrono::system_clock::now(), "spoken");
    store.record(entry, test::floatSamples(static_cast<std::size_t>(seconds * 16000), 0.5F));
    return entry;
  }
  // A stretch of what the speakers play while nothing should: silence, once what the sound server had
  // already taken (0.3 s) has drained.
  bool silentFor(size_t samples) {
    ear->reset();
    if (!test::waitFor([&] { return ear->heard() > 14400; })) return false;
    ear->reset();
    const bool ok = test::waitFor([&] { return ear->heard() > samples; });
    return ok && ear->peak() < 0.01F;
  }
  bool heardSound() {
    ear->reset();
    return test::waitFor([&] { return ear->peak() > 0.1F; });
  }

  test::TempDir dir{"hp"};
  HistoryStore store{dir / "history"};
  std::unique_ptr<MonitorEar> ear;
  HistoryPlayer player;
};

TEST_F(HistoryPlayback, PlaysAnEntryUntilItsEndAndTheSameButtonStopsIt) {
  const HistoryEntry entry = recorded(0.6);
  QSignalSpy changed(&player, &HistoryPlayer::playingIDChanged);
  player.toggle(entry.id, store);
  EXPECT_EQ(player.playingID(), entry.id);
  EXPECT_TRUE(heardSound()) << "peak " << ear->peak();
  ASSERT_TRUE(test::waitFor([&] { return !player.playingID(); })) << "the end of the audio ends playback";
  EXPECT_TRUE(silentFor(24000));

  const HistoryEntry longer = recorded(20);
  player.toggle(longer.id, store);
  ASSERT_TRUE(heardSound());
  player.toggle(longer.id, store);
  EXPECT_EQ(player.playingID(), std::nullopt);
  EXPECT_TRUE(silentFor(24000)) << "peak " << ear->peak();
  EXPECT_GE(changed.count(), 4);
}

TEST_F(HistoryPlayback, AnotherEntryStopsTheFirstAndUnplayableFilesLeaveThePlayerIdle) {
  const HistoryEntry first = recorded(20);
  const HistoryEntry second = recorded(20);
  player.toggle(first.id, store);
  ASSERT_TRUE(heardSound());
  player.toggle(second.id, store);
  EXPECT_EQ(player.playingID(), second.id) << "one entry plays at a time";
  EXPECT_TRUE(heardSound());

  // A corrupt file and a file removed by hand: logged, nothing plays, and the last playback is stopped.
  const HistoryEntry corrupt = recorded(1);
  std::ofstream(store.audioPath(corrupt.id), std::ios::binary | std::ios::trunc) << "RIFF0000WAVEjunk";
  const HistoryEntry gone = recorded(1);
  std::filesystem::remove(store.audioPath(gone.id));
  for (const Uuid& id : {corrupt.id, gone.id}) {
    player.toggle(id, store);
    EXPECT_EQ(player.playingID(), std::nullopt);
  }
  EXPECT_TRUE(silentFor(24000)) << "peak " << ear->peak();

  player.toggle(first.id, store);
  EXPECT_TRUE(heardSound()) << "the player still works";
  player.stop();
  EXPECT_EQ(player.playingID(), std::nullopt);
}

}  // namespace
}  // namespace koravo
