#pragma once
// One microphone capture: its samples, counters and one-time signals, shared by the caller, the worker
// queue, the audio thread and the watchdog. Every mutable field is guarded by `lock`.

#include <QUuid>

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
  bool isActive() const;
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
  mutable std::mutex lock;
  bool active = true;
  std::vector<std::byte> samples;
  int64_t received = 0;
  TimePoint lastBuffer;
  bool failureReported = false;
  bool pcmReported = false;
  bool liveReported = false;
  bool cancelled = false;
  bool tapInstalled = false;
  MicrophoneLevelMeter meter{false};
  std::unique_ptr<AudioConverter> converter;
  const AudioFormat target = AudioFormat::speechTarget();
  CaptureCallbacks callbacks_;
};

}  // namespace koravo
