// Real-time factor of the on-device recognizer (PocketSphinx, en-US) on one core: decoding time divided by
// the length of the audio, for sentences spoken by flite and fed in 100 ms chunks.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstring>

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

}  // namespace
}  // namespace koravo

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // flite runs through QProcess
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
