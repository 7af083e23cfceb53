// What the headless desktop's speakers play, heard on the monitor of the PulseAudio null sink that is
// the default output.
#pragma once

#include "platform/linux/pulse/pulse_system_audio_source.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

namespace koravo::test {

// The loudest sample and how many samples were heard on the monitor since the last reset.
class MonitorEar {
 public:
  MonitorEar() {
    source_.start([this](const float* samples, size_t count, double) {
      float peak = 0;
      for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(samples[i]));
      float seen = peak_.load();
      while (peak > seen && !peak_.compare_exchange_weak(seen, peak)) {
      }
      heard_ += count;
    });
  }
  ~MonitorEar() { source_.stop(); }
  MonitorEar(const MonitorEar&) = delete;
  MonitorEar& operator=(const MonitorEar&) = delete;

  void reset() {
    peak_ = 0;
    heard_ = 0;
  }
  float peak() const { return peak_.load(); }
  size_t heard() const { return heard_.load(); }

 private:
  PulseSystemAudioSource source_;
  std::atomic<float> peak_{0};
  std::atomic<size_t> heard_{0};
};

}  // namespace koravo::test
