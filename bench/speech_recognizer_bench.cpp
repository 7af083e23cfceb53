// Real-time factor of the on-device recognizer (PocketSphinx, en-US) on one core: decoding time divided by
// the length of the audio, for sentences spoken by flite and fed in 100 ms chunks. And the first dictation
// after a start against the later ones: release to final text and words heard, without a stored channel
// estimate and with the one that the previous start's dictation (speech, silence, noise or hum) left.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <cstring>
#include <thread>

#include "platform/linux/pocketsphinx/pocket_sphinx_engine.h"
#include "tests/integration/speech/spoken_sentences.h"

namespace koravo {
namespace {

void BM_RecognizeSpokenSentences(benchmark::State& state) {
  PocketSphinxEngine engine;
  if (!engine.hasModel() || !test::haveFlite()) {
    state.SkipWithError("needs pocketsphinx-en-us and flite");
    return;
  }
  std::vector<std::vector<int16_t>> audio;
  double seconds = 0;
  for (size_t i = 0; i < 5; ++i) {
    auto samples = test::speak(test::dictationSentences()[i]);
    if (!samples) {
      state.SkipWithError("flite failed");
      return;
    }
    seconds += static_cast<double>(samples->size()) / 16000.0;
    audio.push_back(std::move(*samples));
  }
  engine.prewarm();
  const AudioFormat format{16000, 1, SampleFormat::int16, true, 0};
  double decoding = 0;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    for (const auto& samples : audio) {
      auto session = engine.makeSession("en-US");
      std::string text;
      session->start([&text](const SpeechResult& r) { if (r.isFinal) text += r.text(); },
                     [](const std::optional<std::string>&) {});
      for (size_t at = 0; at < samples.size(); at += 1600) {
        const auto frames = static_cast<uint32_t>(std::min<size_t>(1600, samples.size() - at));
        AudioBuffer chunk(format, frames);
        chunk.setFrameLength(frames);
        std::memcpy(chunk.int16Channel(0), samples.data() + at, frames * 2);
        session->yield(chunk);
      }
      session->finishInput();
      session->finalizeThroughEndOfInput();
      benchmark::DoNotOptimize(text);
    }
    decoding += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  }
  state.counters["real_time_factor"] = decoding / (seconds * static_cast<double>(state.iterations()));
  state.counters["audio_seconds"] = seconds;
}

BENCHMARK(BM_RecognizeSpokenSentences)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Heard {
  std::string text;
  double releaseToTextSeconds = 0;
};

// One dictation as the microphone gives it: 100 ms chunks in real time, released right after the speech;
// timed from the release to the final text.
Heard dictate(PocketSphinxEngine& engine, const std::vector<int16_t>& samples) {
  const AudioFormat format{16000, 1, SampleFormat::int16, true, 0};
  auto session = engine.makeSession("en-US");
  Heard heard;
  session->start([&heard](const SpeechResult& r) { if (r.isFinal) heard.text += r.text(); },
                 [](const std::optional<std::string>&) {});
  auto due = std::chrono::steady_clock::now();
  for (size_t at = 0; at < samples.size(); at += 1600) {
    const auto frames = static_cast<uint32_t>(std::min<size_t>(1600, samples.size() - at));
    AudioBuffer chunk(format, frames);
    chunk.setFrameLength(frames);
    std::memcpy(chunk.int16Channel(0), samples.data() + at, frames * 2);
    due += std::chrono::microseconds(frames * 1'000'000 / 16000);
    std::this_thread::sleep_until(due);
    session->yield(chunk);
  }
  const auto released = std::chrono::steady_clock::now();
  session->finishInput();
  session->finalizeThroughEndOfInput();
  heard.releaseToTextSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - released).count();
  return heard;
}

// Three starts (a fresh engine each, its decoder loaded ahead as the application does), each dictating
// the same recording three times. Argument 0: the dictation or the edit instruction; argument 1: what one
// unmeasured start before them left in the channel estimate's file: 0 no file kept at all, 1 the same
// speech, 2 three seconds of a muted microphone, 3 of loud noise, 4 of mains hum, 5 a file of 999s.
void BM_FirstDictationAfterStart(benchmark::State& state) {
  const char* sentence = state.range(0) == 0 ? "Please send the report to the team before Friday."
                                             : "Capitalize everything.";
  const int64_t before = state.range(1);
  if (!PocketSphinxEngine().hasModel() || !test::haveFlite()) {
    state.SkipWithError("needs pocketsphinx-en-us and flite");
    return;
  }
  auto spoken = test::speak(sentence);
  if (!spoken) {
    state.SkipWithError("flite failed");
    return;
  }
  spoken->resize(spoken->size() - 16000 / 4);  // 50 ms of the trailing silence left
  QTemporaryDir state_dir;
  const std::filesystem::path meanFile =
      before != 0 ? std::filesystem::path(state_dir.filePath("speech-channel-mean").toStdString()) : std::filesystem::path();
  if (before == 5) {
    std::ofstream(meanFile) << "999,999,999,999,999,999,999,999,999,999,999,999,999\n";
  } else if (before != 0) {
    PocketSphinxEngine first(PocketSphinxEngine::kDefaultModelFolder, meanFile);
    first.prewarm();
    dictate(first, before == 1   ? *spoken
                   : before == 2 ? test::silence(3)
                   : before == 3 ? test::loudNoise(3)
                                 : test::mainsHum(3));
  }
  double firsts = 0;
  double laters = 0;
  int starts = 0;
  int laterCount = 0;
  int firstHeardAsLater = 0;
  int firstRight = 0;
  for (auto _ : state) {
    for (int start = 0; start < 3; ++start) {
      PocketSphinxEngine engine(PocketSphinxEngine::kDefaultModelFolder, meanFile);
      engine.prewarm();
      const Heard first = dictate(engine, *spoken);
      firsts += first.releaseToTextSeconds;
      ++starts;
      if (test::words(first.text) == test::words(sentence)) ++firstRight;
      bool same = true;
      for (int later = 0; later < 2; ++later) {
        const Heard next = dictate(engine, *spoken);
        laters += next.releaseToTextSeconds;
        ++laterCount;
        same = same && test::words(next.text) == test::words(first.text);
      }
      if (same) ++firstHeardAsLater;
    }
  }
  const double first = firsts / starts;
  const double later = laters / laterCount;
  state.counters["first_ms"] = first * 1000;
  state.counters["later_ms"] = later * 1000;
  state.counters["first_per_later"] = first / later;
  state.counters["first_heard_as_later"] = static_cast<double>(firstHeardAsLater) / starts;
  state.counters["first_words_right"] = static_cast<double>(firstRight) / starts;
}

BENCHMARK(BM_FirstDictationAfterStart)
    ->ArgNames({"edit", "before"})
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace koravo

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // flite runs through QProcess
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
