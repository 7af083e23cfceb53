// The cue sounds played through the headless desktop's PulseAudio server, heard on the monitor of its
// null sink.
#include "platform/linux/qtaudio/qt_sound_cue_player.h"
#include "tests/support/event_pump.h"
#include "tests/support/monitor_ear.h"
#include "tests/support/require_service.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QSoundEffect>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace koravo {
namespace {

using test::MonitorEar;

// Waits on the sound server and the media backend (not on a timer of the code under test).
bool waitUntil(const std::function<bool()>& done) { return test::pumpUntil(done, std::chrono::seconds(10)); }

bool pulseAvailable() { return std::getenv("PULSE_SERVER") != nullptr; }

TEST(SoundCuePlayback, everyBundledCueLoadsAndAPlayedCueReachesTheSpeakers) {
  requireService(pulseAvailable(), "PulseAudio server (scripts/test-env)");
  QtSoundCuePlayer player;
  for (SoundCue cue : kAllSoundCues) {
    QSoundEffect* effect = player.effect(cue);
    ASSERT_NE(effect, nullptr) << soundCueRawValue(cue);
    EXPECT_FLOAT_EQ(effect->volume(), 0.5F);
    ASSERT_TRUE(waitUntil(
        [&] { return effect->status() != QSoundEffect::Loading && effect->status() != QSoundEffect::Null; }));
    EXPECT_EQ(effect->status(), QSoundEffect::Ready) << soundCueRawValue(cue);
  }

  MonitorEar ear;
  ASSERT_TRUE(waitUntil([&] { return ear.heard() > 4800; })) << "the monitor delivers nothing";
  ear.reset();
  player.play(SoundCue::start);
  EXPECT_TRUE(waitUntil([&] { return ear.peak() > 0.05F; })) << "peak " << ear.peak();
}

TEST(SoundCuePlayback, aMissingSoundLeavesOnlyThatCueSilent) {
  requireService(pulseAvailable(), "PulseAudio server (scripts/test-env)");
  test::TempDir dir;
  for (SoundCue cue : kAllSoundCues) {
    if (cue == SoundCue::sent) continue;
    const QString name = QString::fromLatin1(soundCueRawValue(cue).data()) + QStringLiteral(".wav");
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/sounds/") + name, QString::fromStdString((dir / "").string()) + name));
  }
  QtSoundCuePlayer player(QString::fromStdString(dir.path().string()));
  EXPECT_EQ(player.effect(SoundCue::sent), nullptr);
  QSoundEffect* inserted = player.effect(SoundCue::inserted);
  ASSERT_NE(inserted, nullptr);
  ASSERT_TRUE(waitUntil([&] { return inserted->status() == QSoundEffect::Ready; }));

  MonitorEar ear;
  ASSERT_TRUE(waitUntil([&] { return ear.heard() > 4800; })) << "the monitor delivers nothing";
  ear.reset();
  player.play(SoundCue::sent);
  // Half a second of what the speakers play: nothing.
  ASSERT_TRUE(waitUntil([&] { return ear.heard() > 24000; }));
  EXPECT_LT(ear.peak(), 0.01F);

  // A sound server short of time can drop part of one playing (seen under load): the cue is played
  // again whenever it has ended unheard, until the monitor hears it.
  ear.reset();
  player.play(SoundCue::inserted);
  EXPECT_TRUE(waitUntil([&] {
    if (ear.peak() > 0.05F) return true;
    if (!inserted->isPlaying()) player.play(SoundCue::inserted);
    return false;
  })) << "peak " << ear.peak();
}

}  // namespace
}  // namespace koravo
