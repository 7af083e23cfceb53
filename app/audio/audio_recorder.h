#pragma once
// Records the microphone for one dictation at a time: live buffers, level and one-time signals while it
// runs, and the whole recording as 16 kHz mono float samples at the end. All engine work runs on the
// capture worker queue; a stopped engine is kept for a short while so that the next capture starts fast.

#include <QCoroTask>
#include <QUuid>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KoravoCore/audio/audio_format.h"
#include "KoravoCore/audio/capture_error.h"
#include "KoravoCore/audio/mic_device.h"
#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/support/clock.h"
#include "app/audio/audio_capture_worker.h"
#include "app/audio/capture_session.h"
#include "app/audio/system_audio_capture.h"
#include "platform/ports/audio_engine.h"
#include "platform/ports/audio_hardware.h"

namespace koravo {

// A start gave up because its capture was stopped or cancelled while the engine was being set up.
class CaptureCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "capture cancelled"; }
};

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
 public:
  struct InputInfo {
    std::string name;  // the capturing device, or "System default"
    std::string uid;   // the capturing device's persistent id; empty when it is not in the list
    double sampleRate = 0;
    uint32_t channels = 0;
  };

  // Where "[AR]" lines go; an empty sink drops them (tests), the application passes debugLogSink().
  using LogSink = koravo::LogSink;
  static LogSink debugLogSink();
  using SystemAudioFactory = std::function<std::shared_ptr<SystemAudioCapture>()>;

  struct Options {
    bool reuseStoppedEngines = true;
    Duration cacheLifetime = std::chrono::seconds(60);
    SystemAudioFactory makeSystemAudio;  // none: a system-audio request records nothing
  };

  // The scheduler is called from the worker thread and must allow that.
  static std::shared_ptr<AudioRecorder> create(std::shared_ptr<AudioCaptureWorker> worker, AudioHardware& hardware,
                                               Scheduler& scheduler, LogSink log, Options options);
  static std::shared_ptr<AudioRecorder> create(std::shared_ptr<AudioCaptureWorker> worker, AudioHardware& hardware,
                                               Scheduler& scheduler, LogSink log) {
    return create(std::move(worker), hardware, scheduler, std::move(log), Options{});
  }

  // Fails with CaptureError, the engine's AudioEngineError or CaptureCancelled. The capture stays
  // registered even then: only stop() with the same id releases it.
  QCoro::Task<InputInfo> start(QUuid id, std::string deviceUID, bool systemAudio, CaptureCallbacks callbacks);
  // Never fails; an id that is not registered gives empty samples.
  QCoro::Task<std::vector<std::byte>> stop(QUuid id);
  // From any thread: the capture drops every later buffer, calls nothing more and keeps no engine.
  void cancel(QUuid id);
  // The registered capture when the id is none or matches it.
  std::shared_ptr<CaptureSession> session(std::optional<QUuid> id = std::nullopt);

  // Invalidates stopped engines (sleep, wake, termination) and drops a retained one in the background.
  uint64_t raiseLifecycleRevision();
  QCoro::Task<void> discardIdleEngine(uint64_t revision);

  // Sum of two 32-bit float sample buffers, sample by sample, clamped to -1...1; the longer one sets the length.
  static std::vector<std::byte> mixSamples(const std::vector<std::byte>& microphone,
                                           const std::vector<std::byte>& system);

  AudioCaptureWorker& worker() { return *worker_; }
  ~AudioRecorder();

 private:
  struct IdleEngine {
    QUuid id;
    std::shared_ptr<AudioEngine> engine;
    RouteIdentity route;
    std::string deviceUID;
    AudioFormat format;
    uint64_t revision = 0;
    TimePoint stoppedAt;
  };
  // A delayed step on the worker; cancelling is checked both when the timer fires and on the worker.
  struct PendingOperation {
    std::atomic<bool> cancelled{false};
    std::atomic<TimerId> timer{0};
  };
  struct Watchdog {
    std::mutex lock;
    bool cancelled = false;
    TimerId timer = 0;
  };
  using SystemTask = std::shared_future<std::shared_ptr<SystemAudioCapture>>;

  AudioRecorder(std::shared_ptr<AudioCaptureWorker> worker, AudioHardware& hardware, Scheduler& scheduler,
                LogSink log, Options options);

  InputInfo startEngine(const std::shared_ptr<CaptureSession>& capture, const std::string& deviceUID,
                        uint64_t revision, QUuid id, bool systemAudio);
  bool passesReuseRule(const IdleEngine& idle, uint64_t revision, const std::optional<RouteIdentity>& route,
                       const std::string& deviceUID);
  void tearDownEngine(QUuid id, bool keep);
  void finishRequest(QUuid id);
  void retainIdleEngine(IdleEngine idle);
  void dropIdleEngine();
  void discardChangedIdleEngine(QUuid idleId);
  void expireIdleEngine(QUuid idleId);
  void handleConfigurationChange(QUuid id, const std::shared_ptr<CaptureSession>& capture,
                                 const std::weak_ptr<AudioEngine>& engine, TimePoint tapTime);
  void resumeAfterConfigurationChange(QUuid id, const std::shared_ptr<CaptureSession>& capture,
                                      const std::weak_ptr<AudioEngine>& engine, TimePoint tapTime);
  void failResume(QUuid id, CaptureSession& capture, const std::string& reason);
  void armWatchdog(const std::shared_ptr<CaptureSession>& capture, TimePoint startTime);
  static void checkWatchdog(CaptureSession& capture, TimePoint startTime, const Clock& clock);
  std::shared_ptr<PendingOperation> after(Duration delay, std::function<void(AudioRecorder&)> work);
  void cancelOperation(std::shared_ptr<PendingOperation>& operation);
  uint64_t currentRevision();
  static AudioEngine::TapBlock tapBlock(const std::shared_ptr<CaptureSession>& capture);

  std::shared_ptr<AudioCaptureWorker> worker_;
  AudioHardware& hardware_;
  Scheduler& scheduler_;
  LogSink log_;
  Options options_;

  std::mutex requestLock_;
  std::shared_ptr<CaptureSession> request_;
  uint64_t lifecycleRevision_ = 0;

  // Owned by the worker queue: read and written only by work running there.
  std::shared_ptr<AudioEngine> engine_;
  std::optional<QUuid> engineSessionID_;
  std::optional<AudioEngine::ObserverId> configurationObserver_;
  std::shared_ptr<Watchdog> watchdog_;
  std::optional<SystemTask> systemTask_;
  std::shared_ptr<PendingOperation> configurationRecovery_;
  std::optional<AudioFormat> captureFormat_;
  int64_t startupResumes_ = 0;
  std::optional<RouteIdentity> captureRoute_;
  std::string captureDeviceUID_;
  uint64_t captureRevision_ = 0;
  std::optional<IdleEngine> idleEngine_;
  std::optional<AudioEngine::ObserverId> idleObserver_;
  std::shared_ptr<PendingOperation> idleExpiry_;
};

}  // namespace koravo
