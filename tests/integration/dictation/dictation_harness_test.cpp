// The pieces of the end-to-end dictation test on their own, on the headless desktop: a sentence spoken
// by flite into the sound server's pipe source is recognised live from the microphone, and text put
// into a window of another process is read back over the accessibility bus, whether the window is in
// front or behind another one.
#include "app/audio/audio_recorder.h"
#include "app/insertion/paste_service.h"
#include "app/speech/transcription_service.h"
#include "platform/linux/clipboard/qt_paste_clipboard.h"
#include "platform/linux/pocketsphinx/pocket_sphinx_engine.h"
#include "platform/linux/qtaudio/qt_audio_hardware.h"
#include "platform/linux/x11/x11_key_poster.h"
#include "platform/linux/x11/xtest_paste_keyboard.h"
#include "tests/app/audio/recorder_fixture.h"
#include "tests/integration/paste/paste_window.h"
#include "tests/integration/speech/spoken_sentences.h"
#include "tests/support/atspi_field_text.h"
#include "tests/support/headless_desktop.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/pipe_source.h"
#include "tests/support/require_service.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <mutex>

namespace koravo::test {
namespace {

using namespace std::chrono_literals;

TEST(DictationHarness, SentenceSpokenIntoTheMicrophoneIsRecognisedLive) {
  requireService(pipeSourcePath() != nullptr, "PulseAudio pipe source (scripts/test-env)");
  requireService(haveFlite(), "flite (speech synthesis for the test audio)");
  PocketSphinxEngine engine;
  requireService(engine.hasModel(), "pocketsphinx-en-us model");
  QtAudioHardware hardware;
  requireService(!hardware.inputDeviceList().empty(), "an input device in PulseAudio");

  const std::string sentence = "She is reading a book in the garden.";
  const auto speech = speak(sentence);
  ASSERT_TRUE(speech.has_value());

  ManualScheduler scheduler;  // neither the capture's nor the recognizer's timers need to fire here
  auto recorder = AudioRecorder::create(std::make_shared<AudioCaptureWorker>(), hardware, scheduler, {});
  auto recognizer = TranscriptionService::create("en-US", false, engine, scheduler, {});
  std::string partial;
  awaitTask(recognizer->start([&partial](const std::string& text) { partial = text; }));

  // Seconds of audio that reached the capture, counted as the buffers arrive.
  std::mutex heardMutex;
  double capturedSeconds = 0;
  CaptureCallbacks callbacks;
  callbacks.onAudioBuffer = [recognizer, &heardMutex, &capturedSeconds](const AudioBuffer& buffer) {
    recognizer->append(buffer);
    const std::lock_guard lock(heardMutex);
    capturedSeconds += buffer.frameLength() / buffer.format().sampleRate;
  };
  const QUuid id = QUuid::createUuid();
  awaitTask(recorder->start(id, "", false, callbacks));

  PipeSourcePlayer player;
  ASSERT_TRUE(player.play(*speech, 0.5));
  ASSERT_TRUE(pumpUntil([&] { return player.finished(); }, 30s));
  ASSERT_TRUE(player.succeeded());
  // The last of the speech travels from the pipe through the sound server to the capture; a busy
  // machine can hold it back for a while after the pipe has taken it.
  const double spokenSeconds = static_cast<double>(speech->size()) / 16000.0;
  pumpUntil(
      [&] {
        const std::lock_guard lock(heardMutex);
        return capturedSeconds >= spokenSeconds && !partial.empty();
      },
      10s);

  const auto samples = awaitTask(recorder->stop(id));
  const std::string heard = awaitTask(recognizer->finish());
  EXPECT_GE(samples.size() / 4, speech->size()) << "the capture has less audio than was played";
  EXPECT_LT(wordErrorRate(sentence, heard), 0.25) << "heard \"" << heard << "\"";
}

class WindowTextOverAccessibility : public testing::Test {
 protected:
  HeadlessDesktop desktop;
  X11KeyPoster poster;
  XTestPasteKeyboard keyboard{poster};
  QtPasteClipboard clipboard;
  ManualScheduler scheduler;
  PasteService service{desktop.front(), desktop.accessibility(), keyboard, clipboard, scheduler};
};

TEST_F(WindowTextOverAccessibility, TextPutIntoAWindowIsReadBackInFrontAndBehind) {
  if (ranInXcbChild()) return;
  requireService(desktop.hasWindowManager(), "X11 display with a window manager (openbox)");
  requireService(desktop.accessibilityOn(), "AT-SPI accessibility bus");
  PasteWindow target;
  ASSERT_TRUE(target.start(QStringLiteral("dictation target")));
  ASSERT_TRUE(desktop.waitForFront(target.pid()));
  EXPECT_EQ(atspiFieldText(target.pid(), "field"), "");
  EXPECT_EQ(atspiFieldText(target.pid(), "no such field"), std::nullopt);

  service.saveTarget();
  std::optional<PasteResult> delivered;
  ASSERT_EQ(service.paste("Dictated into the window 音声", [&](PasteResult r) { delivered = r; }), PasteResult::ok);
  scheduler.advance(PasteService::kFrontmostCheckInterval);
  scheduler.advance(PasteService::kAccessibilitySettleDelay);
  ASSERT_TRUE(pumpUntil([&] { return delivered.has_value(); }, 20s));
  EXPECT_EQ(*delivered, PasteResult::ok);
  ASSERT_TRUE(target.waitForText("Dictated into the window 音声"));
  EXPECT_EQ(atspiFieldText(target.pid(), "field"), "Dictated into the window 音声");

  PasteWindow cover;
  ASSERT_TRUE(cover.start(QStringLiteral("in front")));
  ASSERT_TRUE(desktop.waitForFront(cover.pid()));
  EXPECT_EQ(atspiFieldText(cover.pid(), "field"), "");
  EXPECT_EQ(atspiFieldText(target.pid(), "field"), "Dictated into the window 音声");
  ASSERT_TRUE(target.hide());
  EXPECT_EQ(atspiFieldText(target.pid(), "field"), "Dictated into the window 音声");
}

}  // namespace
}  // namespace koravo::test
