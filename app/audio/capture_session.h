#pragma once
// One microphone capture: its samples, counters and one-time signals, shared by the caller, the worker
// queue, the audio thread and the watchdog. The audio thread takes `lock` for every buffer, and after a
// stall for hundreds of them back to back, so what the others ask or set (progress, active, how it
// ended) is atomic: the main thread never waits on a buffer being converted.

#include <QUuid>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "KoravoCore/audio/audio_buffer.h"
#include "KoravoCore/audio/audio_converter.h"
#include "KoravoCore/audio/capture_error.h"
#include "KoravoCore/audio/microphone_level_meter.h"
#include "KoravoCore/support/clock.h"

namespace koravo {

struct CaptureCallbacks {
  // Audio thread, capture lock held: must not call back into the recorder or the capture.
  std::function<void(const AudioBuffer&)> onAudioBuffer;
  std::function<void()> onPCM;
  std::function<void()> onMicLive;
  std::function<void(float)> onAudioLevel;
  std::function<void(const CaptureError&)> onFailure;
};

class CaptureSession {
 public:
  struct Progress {
    int64_t samples = 0;
    int64_t received = 0;
    TimePoint lastBuffer;
  };

  CaptureSession(QUuid id, CaptureCallbacks callbacks, const Clock& clock);

  const QUuid& id() const { return id_; }
  Progress progress() const;
  bool isActive() const { return active_.load(); }
  std::vector<std::byte> data() const;

  // Audio thread: counts, hands the buffer on, converts channel 0 to 16 kHz and reports.
  void handleBuffer(const AudioBuffer& buffer);
  // New meter for the format about to be tapped; marks the tap as installed.
  void prepareMeter(const AudioFormat& format);
  // Reports the failure unless the capture is inactive or already failed; at most once per capture.
  void reportFailure(const CaptureError& error);

 private:
  friend class AudioRecorder;

  const QUuid id_;
  const Clock& clock_;
  std::atomic<bool> active_{true};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> failureReported_{false};
  std::atomic<bool> pcmReported_{false};
  std::atomic<bool> tapInstalled_{false};
  std::atomic<int64_t> sampleCount_{0};
  std::atomic<int64_t> received_{0};
  std::atomic<Duration::rep> lastBuffer_;
  // The audio thread's own state, and the samples `data` copies.
  mutable std::mutex lock;
  std::vector<std::byte> samples;
  bool liveReported = false;
  MicrophoneLevelMeter meter{false};
  std::unique_ptr<AudioConverter> converter;
  const AudioFormat target = AudioFormat::speechTarget();
  CaptureCallbacks callbacks_;
};

}  // namespace koravo
