/*
 * Takes buffers from the audio thread, converts them to the target format and appends the result
 * to one growing byte vector, while counting progress and raising signals. The counters and
 * one-time flags are atomics, so progress and failure checks need no lock; the samples, converter
 * and meter are guarded by the mutex. Each buffer is counted and handed on raw before conversion,
 * so a buffer that fails to convert still counts as received. handleBuffer lets go of the lock
 * before it calls back, except for onAudioBuffer.
 */
#include "app/audio/capture_session.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace koravo {

namespace {
constexpr float kLiveRms = 0.0003F;
constexpr float kLivePeak = 0.003F;
}  // namespace

// Seeding lastBuffer_ with the current time keeps progress from reporting the clock's epoch before
// a buffer has come.
CaptureSession::CaptureSession(QUuid id, CaptureCallbacks callbacks, const Clock& clock)
    : id_(id), clock_(clock), lastBuffer_(clock.now().time_since_epoch().count()), callbacks_(std::move(callbacks)) {}

CaptureSession::Progress CaptureSession::progress() const {
  return {sampleCount_.load(), received_.load(), TimePoint(Duration(lastBuffer_.load()))};
}

std::vector<std::byte> CaptureSession::data() const {
  std::lock_guard guard(lock);
  return samples;
}

void CaptureSession::prepareMeter(const AudioFormat& format) {
  std::lock_guard guard(lock);
  // Discrete multi-channel interfaces deliver far quieter signals; only they are calibrated.
  meter = MicrophoneLevelMeter(format.hasDiscreteLayout());
  tapInstalled_ = true;
}

void CaptureSession::reportFailure(const CaptureError& error) {
  // The exchange lets one caller win when threads report together; an inactive capture returns
  // first and leaves the flag unset.
  if (!active_.load() || failureReported_.exchange(true)) return;
  if (callbacks_.onFailure) callbacks_.onFailure(error);
}

void CaptureSession::handleBuffer(const AudioBuffer& buffer) {
  if (!active_.load()) return;
  std::unique_lock guard(lock);
  ++received_;
  lastBuffer_ = clock_.now().time_since_epoch().count();
  if (callbacks_.onAudioBuffer) callbacks_.onAudioBuffer(buffer);

  bool failed = false;
  std::optional<AudioBuffer> output;
  // The converter is kept between buffers and rebuilt when the input format changes.
  if (!converter || converter->inputFormat() != buffer.format()) converter = makeAudioConverter(buffer.format(), target);
  if (!converter) {
    failed = true;
  } else {
    output.emplace(target, captureOutputCapacity(buffer.frameLength(), buffer.format().sampleRate));
    failed = !converter->convert(buffer, *output);
  }

  if (failed) {
    guard.unlock();
    reportFailure(CaptureError(CaptureError::Code::conversionFailed));
    return;
  }

  const float* x = output->floatChannel(0);
  const uint32_t n = output->frameLength();
  if (x == nullptr || n == 0) return;

  const size_t oldSize = samples.size();
  samples.resize(oldSize + static_cast<size_t>(n) * sizeof(float));
  std::memcpy(samples.data() + oldSize, x, static_cast<size_t>(n) * sizeof(float));
  // Four bytes per float: 6400 bytes held are 1600 samples.
  sampleCount_ = static_cast<int64_t>(samples.size() / 4);

  float sumOfSquares = 0;
  float peak = 0;
  for (uint32_t i = 0; i < n; ++i) {
    sumOfSquares += x[i] * x[i];
    peak = std::max(peak, std::abs(x[i]));
  }
  const float rms = std::sqrt(sumOfSquares / static_cast<float>(n));
  const bool signal = peak > kLivePeak;
  const float level = meter.level(rms);
  const bool first = !pcmReported_.exchange(true);
  // Either measure is enough: an rms of 0.0002 with a peak of 0.004 counts as live.
  const bool live = !liveReported && (rms > kLiveRms || signal);
  if (live) liveReported = true;
  guard.unlock();

  if (first && callbacks_.onPCM) callbacks_.onPCM();
  if (live && callbacks_.onMicLive) callbacks_.onMicLive();
  if (callbacks_.onAudioLevel) callbacks_.onAudioLevel(level);
}

}  // namespace koravo
