// Recognises sentences spoken by flite through the transcription service and the PocketSphinx engine, fed in
// 100 ms chunks as the capture would, and measures the word error rate.
#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>

#include "app/speech/transcription_service.h"
#include "platform/linux/pocketsphinx/pocket_sphinx_engine.h"
#include "tests/app/audio/recorder_fixture.h"
#include "tests/integration/speech/spoken_sentences.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/require_service.h"

namespace koravo::test {
namespace {

TEST(PocketSphinxRecognition, dictationSentencesAreRecognisedWithFewErrors) {
  PocketSphinxEngine engine;
  requireService(engine.hasModel(), "pocketsphinx-en-us model");
  requireService(haveFlite(), "flite (speech synthesis for the test audio)");
  // The model loads in the background ahead of the first session, which then finds it ready.
  engine.prepare("en-US");
  engine.prepare("en-US");
  const auto loaded = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (engine.decodersLoaded() == 0 && std::chrono::steady_clock::now() < loaded) QThread::msleep(10);
  ASSERT_EQ(engine.decodersLoaded(), 1u);

  ManualScheduler scheduler;
  const AudioFormat format{16000, 1, SampleFormat::int16, true, 0};
  size_t errors = 0;
  size_t referenceWords = 0;
  double audioSeconds = 0;
  double decodeSeconds = 0;
  bool partialBeforeEnd = true;
  for (const std::string& sentence : dictationSentences()) {
    SCOPED_TRACE(sentence);
    const auto samples = speak(sentence);
    ASSERT_TRUE(samples.has_value());
    auto service = TranscriptionService::create("en-US", false, engine, scheduler, nullptr);
    std::vector<std::string> partials;
    awaitTask(service->start([&partials](const std::string& text) { partials.push_back(text); }));

    const auto began = std::chrono::steady_clock::now();
    for (size_t at = 0; at < samples->size(); at += 1600) {
      const auto frames = static_cast<uint32_t>(std::min<size_t>(1600, samples->size() - at));
      AudioBuffer chunk(format, frames);
      chunk.setFrameLength(frames);
      std::memcpy(chunk.int16Channel(0), samples->data() + at, frames * 2);
      service->append(chunk);
      QCoreApplication::processEvents();
    }
    // Partial text reaches the main thread while the session still runs (waiting on the decoder thread).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (partials.empty() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
    partialBeforeEnd = partialBeforeEnd && !partials.empty();
    const std::string text = awaitTask(service->finish());
    decodeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    audioSeconds += static_cast<double>(samples->size()) / 16000.0;

    const auto reference = words(sentence);
    const size_t sentenceErrors = editDistance(reference, words(text));
    errors += sentenceErrors;
    referenceWords += reference.size();
    if (sentenceErrors > 0) std::cout << "  heard: \"" << text << "\" for \"" << sentence << "\"\n";
  }
  const double wordErrorRate = static_cast<double>(errors) / static_cast<double>(referenceWords);
  std::cout << "word error rate " << wordErrorRate * 100 << "% (" << errors << "/" << referenceWords
            << "), real-time factor " << decodeSeconds / audioSeconds << "\n";
  EXPECT_TRUE(partialBeforeEnd);
  EXPECT_LT(wordErrorRate, 0.10);
  EXPECT_EQ(engine.decodersLoaded(), 1u) << "every session reused the prepared model";
}

TEST(PocketSphinxRecognition, otherLanguagesAreUnsupported) {
  PocketSphinxEngine engine;
  requireService(engine.hasModel(), "pocketsphinx-en-us model");
  EXPECT_TRUE(TranscriptionService::isLocaleSupported(engine, "en_US"));
  EXPECT_FALSE(TranscriptionService::isLocaleSupported(engine, "ja-JP"));
  engine.prepare("ja-JP");
  EXPECT_EQ(engine.decodersLoaded(), 0u) << "no model is loaded for a language it cannot hear";
  EXPECT_THROW(TranscriptionService::installModel(engine, "ja_JP"), TranscriptionError);
  TranscriptionService::installModel(engine, "en-US");  // installed with the system's packages

  auto session = engine.makeSession("ja-JP");
  EXPECT_EQ(session->bestAvailableAudioFormat(), std::nullopt);
  EXPECT_THROW(session->start([](const SpeechResult&) {}, [](const std::optional<std::string>&) {}), SpeechEngineError);
}

TEST(PocketSphinxRecognition, missingModelMeansNoLocale) {
  PocketSphinxEngine engine("/nonexistent/model");
  EXPECT_TRUE(engine.supportedLocales().empty());
  EXPECT_FALSE(TranscriptionService::isLocaleSupported(engine, "en-US"));
  EXPECT_THROW(TranscriptionService::installModel(engine, "en-US"), TranscriptionError);
}

}  // namespace
}  // namespace koravo::test
