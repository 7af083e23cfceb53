// Dictation through the Avalon service on the headless desktop: the whole recording goes up once after
// the release, to a loopback server that plays the service, and its answer is what the user gets; a
// failure is shown and kept, and Esc during the upload closes the connection on the wire.
#include "tests/integration/dictation/dictation_desktop.h"

#include <gtest/gtest.h>

namespace koravo::test {
namespace {

using namespace std::chrono_literals;

// Only its sound matters: the loopback server decides the text.
constexpr const char* kAvalonSentence = "Could you open the window please?";

class AvalonDictation : public DictationEndToEnd {
 protected:
  // Japanese goes through Avalon: the recognizer on the device knows only English.
  void startAvalonDictation() {
    ASSERT_NO_FATAL_FAILURE(requireDesktop());
    ASSERT_NO_FATAL_FAILURE(prepareSpeech(kAvalonSentence));
    ASSERT_TRUE(target.start(QStringLiteral("dictation target")));
    ASSERT_TRUE(desktop.waitForFront(target.pid()));
    ASSERT_NO_FATAL_FAILURE(startApplication("ja-JP", SpeechProvider::avalon));
    app->services.secrets.write("sk-loopback", "speech.avalon");
  }
  // Holds the key, speaks, and lets go.
  void dictate() {
    ASSERT_TRUE(keys.press(keycode::rightOption));
    ASSERT_TRUE(waitForState(State::recording)) << app->lastError();
    ASSERT_NO_FATAL_FAILURE(say(kAvalonSentence));
    ASSERT_TRUE(keys.release(keycode::rightOption));
  }

  PasteWindow target;
};

// The WAV file inside the one multipart upload.
QByteArray uploadedWav(const QByteArray& request) {
  const QByteArray fileHeader = "Content-Type: audio/wav\r\n\r\n";
  const qsizetype from = request.indexOf(fileHeader);
  const qsizetype to = request.lastIndexOf("\r\n--");
  if (from < 0 || to < from) return {};
  return request.mid(from + fileHeader.size(), to - from - fileHeader.size());
}

TEST_F(AvalonDictation, AnswerForTheWholeRecordingIsTyped) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(startAvalonDictation());
  server.answer(200, R"({"text":"  会議の資料を送ります。\n"})");
  ASSERT_NO_FATAL_FAILURE(dictate());

  ASSERT_TRUE(pumpUntil([&] { return !fieldText(target).empty() && app->controller.state() == State::idle; }, 20s))
      << app->lastError();
  EXPECT_EQ(fieldText(target), "会議の資料を送ります。");
  ASSERT_EQ(server.requests().size(), 1U);
  const QByteArray& request = server.requests()[0];
  EXPECT_TRUE(request.contains("Authorization: Bearer sk-loopback\r\n"));
  EXPECT_TRUE(request.contains("name=\"language\"\r\n\r\nja\r\n"));
  const QByteArray wav = uploadedWav(request);
  ASSERT_GE(wav.size(), 44);
  EXPECT_TRUE(wav.startsWith("RIFF"));
  EXPECT_GE(static_cast<size_t>(wav.size() - 44) / 4, spokenSamples) << "the upload is shorter than the speech";

  const auto entries = savedHistory();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].kind, HistoryEntry::Kind::dictation);
  EXPECT_EQ(entries[0].text, "会議の資料を送ります。");
  EXPECT_NO_FATAL_FAILURE(expectSpeechWav(entries[0]));
}

TEST_F(AvalonDictation, RefusedUploadIsShownAndKeptInTheHistory) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(startAvalonDictation());
  server.answer(504, "");
  ASSERT_NO_FATAL_FAILURE(dictate());

  ASSERT_TRUE(pumpUntil([&] { return app->controller.state() == State::idle; }, 20s)) << app->lastError();
  const std::string timedOut = "Avalonの処理が時間切れになりました。処理が続いて課金される場合があります。";
  const std::string kept = "録音は履歴に残っています";
  EXPECT_EQ(app->controller.lastError(), timedOut + kept);
  EXPECT_EQ(app->controller.hudOutcome(), HUDOutcome::failed(timedOut + kept, "Avalonが時間切れになりました。" + kept));
  EXPECT_EQ(server.requests().size(), 1U);
  EXPECT_EQ(fieldText(target), "");
  const auto entries = savedHistory();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].kind, HistoryEntry::Kind::failed);
  EXPECT_EQ(entries[0].stage, HistoryEntry::Stage::recognition);
  EXPECT_EQ(entries[0].note, timedOut);
}

TEST_F(AvalonDictation, EscDuringTheUploadClosesItOnTheWire) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(startAvalonDictation());
  server.stall();
  ASSERT_NO_FATAL_FAILURE(dictate());
  ASSERT_TRUE(pumpUntil([&] { return server.openUnanswered() == 1; }, 20s)) << app->lastError();
  EXPECT_EQ(app->controller.state(), State::processing);

  ASSERT_TRUE(keys.tap(keycode::escape));
  ASSERT_TRUE(pumpUntil([&] { return server.closedUnanswered() == 1; }, 10s))
      << "the upload is still open after Esc; " << app->lastError();
  ASSERT_TRUE(pumpUntil([&] { return app->controller.state() == State::idle; }, 10s));
  EXPECT_EQ(app->controller.hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::cancelled));
  pumpUntil([] { return false; }, 300ms);
  EXPECT_EQ(fieldText(target), "");
  EXPECT_TRUE(savedHistory().empty());
}

}  // namespace
}  // namespace koravo::test
