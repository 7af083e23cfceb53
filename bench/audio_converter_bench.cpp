// Cost of converting one second of 48 kHz stereo microphone input to 16 kHz mono, in 1024-frame tap buffers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "KoravoCore/audio/audio_converter.h"

namespace koravo {
namespace {

void convertOneSecond(benchmark::State& state, SampleFormat sampleFormat) {
  const AudioFormat input{48000, 2, sampleFormat, true, 0};
  const AudioFormat target = AudioFormat::speechTarget();
  constexpr uint32_t kFrames = 1024;
  constexpr int kBuffersPerSecond = 47;  // 48,128 frames

  std::vector<AudioBuffer> buffers;
  for (int b = 0; b < kBuffersPerSecond; ++b) {
    AudioBuffer buffer(input, kFrames);
    buffer.setFrameLength(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) {
      const float v = 0.3F * std::sin(0.05F * static_cast<float>(b * kFrames + i));
      for (uint32_t c = 0; c < 2; ++c) {
        if (float* f = buffer.floatChannel(c)) f[i * 2] = v;
        if (int16_t* s = buffer.int16Channel(c)) s[i * 2] = static_cast<int16_t>(v * 32767.0F);
      }
    }
    buffers.push_back(std::move(buffer));
  }
  auto converter = makeAudioConverter(input, target);
  AudioBuffer output(target, captureOutputCapacity(kFrames, 48000));
  for (auto _ : state) {
    for (const AudioBuffer& buffer : buffers) {
      converter->convert(buffer, output);
      benchmark::DoNotOptimize(output.floatChannel(0)[0]);
    }
  }
  // One iteration is one second of input, so the time per iteration is the cost per second of audio.
  state.SetLabel("per second of 48 kHz stereo input");
}

void BM_ConvertFloatStereo48k(benchmark::State& state) { convertOneSecond(state, SampleFormat::float32); }
void BM_ConvertInt16Stereo48k(benchmark::State& state) { convertOneSecond(state, SampleFormat::int16); }

BENCHMARK(BM_ConvertFloatStereo48k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertInt16Stereo48k)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace koravo
