/*
 * Takes one microphone capture from registration to its final samples. A start claims the single
 * request slot, then builds or reuses an engine on the worker; from there tap buffers go straight
 * to the CaptureSession, while a watchdog and a configuration observer look for a stalled or
 * changed engine. A stop tears the engine down on the worker, may park it as the idle engine for
 * the next start, and mixes in system audio if there is some. Observer and delayed callbacks hop
 * to the worker and compare ids there, because their capture or idle engine may be gone by then.
 */
#include "app/audio/audio_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "KoravoCore/log/debug_log.h"

namespace koravo {

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kTapBufferSize = 1024;
// The first check falls when a capture can first have gone kNoBufferLimit without audio. After
// that, a stall is noticed within about 2.5 s: the 2 s limit plus at most one 500 ms interval.
constexpr Duration kWatchdogFirstCheck = 2s;
constexpr Duration kWatchdogInterval = 500ms;
constexpr Duration kNoBufferLimit = 2s;
constexpr Duration kResumeWait = 150ms;
constexpr Duration kResumeWindow = 2s;
// The count is compared before it is raised, so 0, 1 and 2 pass and one capture gets up to three
// resumes.
constexpr int64_t kMaxResumesBefore = 2;  // a resume is allowed while startupResumes is at most this

std::string uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper().toStdString(); }

const char* boolText(bool value) { return value ? "true" : "false"; }

std::vector<float> floatsOf(const std::vector<std::byte>& bytes) {
  // Bytes beyond the last whole float are dropped: 10 bytes give 2 floats. The copy is skipped for
  // an empty result, whose data pointer may be null.
  std::vector<float> out(bytes.size() / sizeof(float));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

}  // namespace

AudioRecorder::LogSink AudioRecorder::debugLogSink() {
  // The qualification is needed: without it the name would find this member again and recurse.
  return koravo::debugLogSink();
}

std::shared_ptr<AudioRecorder> AudioRecorder::create(std::shared_ptr<AudioCaptureWorker> worker,
                                                     AudioHardware& hardware, Scheduler& scheduler, LogSink log,
                                                     Options options) {
  // The constructor is private, so make_shared cannot reach it. Shared ownership is required,
  // because start, stop and the callbacks rely on shared_from_this and weak_from_this.
  return std::shared_ptr<AudioRecorder>(
      new AudioRecorder(std::move(worker), hardware, scheduler, std::move(log), std::move(options)));
}

AudioRecorder::AudioRecorder(std::shared_ptr<AudioCaptureWorker> worker, AudioHardware& hardware,
                             Scheduler& scheduler, LogSink log, Options options)
    : worker_(std::move(worker)),
      hardware_(hardware),
      scheduler_(scheduler),
      log_(std::move(log)),
      options_(std::move(options)) {}

AudioRecorder::~AudioRecorder() {
  // The scheduled tick holds its own reference to the watchdog state, so releasing watchdog_ alone
  // would leave it re-arming. The cancelled flag is what ends the chain.
  if (watchdog_) {
    std::lock_guard guard(watchdog_->lock);
    watchdog_->cancelled = true;
    scheduler_.cancel(watchdog_->timer);
  }
  if (configurationRecovery_) cancelOperation(configurationRecovery_);
  if (idleExpiry_) cancelOperation(idleExpiry_);
}

// ---- registration -------------------------------------------------------------------------------

QCoro::Task<AudioRecorder::InputInfo> AudioRecorder::start(QUuid id, std::string deviceUID, bool systemAudio,
                                                           CaptureCallbacks callbacks) {
  auto capture = std::make_shared<CaptureSession>(id, std::move(callbacks), scheduler_);
  uint64_t revision = 0;
  {
    std::lock_guard guard(requestLock_);
    // Thrown before request_ is assigned, so the capture already registered is not disturbed.
    if (request_) throw CaptureError(CaptureError::Code::busy);
    request_ = capture;
    // Read in the same locked step as the registration. A raise after this point makes the number
    // outdated, which rules out both reusing an idle engine and keeping this one at tear-down.
    revision = lifecycleRevision_;
  }
  auto self = shared_from_this();
  // Holding self keeps the recorder alive until the queued work has run, even if the caller lets
  // go of it meanwhile.
  auto started = worker_->run<InputInfo>([self, capture, deviceUID, revision, id, systemAudio] {
    return self->startEngine(capture, deviceUID, revision, id, systemAudio);
  });
  co_return co_await started;
}

std::shared_ptr<CaptureSession> AudioRecorder::session(std::optional<QUuid> id) {
  std::lock_guard guard(requestLock_);
  if (request_ && (!id || request_->id() == *id)) return request_;
  return nullptr;
}

// Sets flags only and leaves the engine to others: a start in progress gives up at its next
// isActive check, and stop still has to be called to tear down and free the slot. cancelled_ also
// prevents stop from keeping the engine.
void AudioRecorder::cancel(QUuid id) {
  auto capture = session(id);
  if (!capture) return;
  capture->active_ = false;
  capture->cancelled_ = true;
}

QCoro::Task<std::vector<std::byte>> AudioRecorder::stop(QUuid id) {
  auto capture = session(id);
  if (!capture) co_return std::vector<std::byte>{};
  // Cleared before the hop to the worker, so that a start still running there gives up instead of
  // finishing its setup first.
  capture->active_ = false;
  auto self = shared_from_this();
  auto tornDown = worker_->run<std::optional<SystemTask>>([self, capture, id] {
    // Evaluated on the worker, after any start queued earlier. Only a capture that delivered audio
    // and neither failed nor was cancelled may leave its engine for reuse.
    const bool keep = !capture->cancelled_ && !capture->failureReported_ && capture->pcmReported_;
    // The order matters: tear-down looks the capture up through session(id) to decide about the
    // tap, so the request must still be registered. Moving systemTask_ out before the slot is
    // freed keeps it apart from the next capture's task.
    self->tearDownEngine(id, keep);
    auto task = std::exchange(self->systemTask_, std::nullopt);
    self->finishRequest(id);
    return task;
  });
  std::optional<SystemTask> systemTask = co_await tornDown;
  std::vector<std::byte> samples = capture->data();

  if (systemTask) {
    // The system-audio start may still be running; it never touches the engine fields.
    auto stopped = worker_->run<std::optional<std::vector<std::byte>>>(
        [task = *systemTask]() -> std::optional<std::vector<std::byte>> {
          // Waits on the worker until the start on the other thread is over. Null means that it
          // failed or had no factory, and the microphone samples are then returned alone.
          auto running = task.get();
          if (!running) return std::nullopt;
          return running->stop();
        });
    std::optional<std::vector<std::byte>> systemSamples = co_await stopped;
    if (systemSamples) co_return mixSamples(samples, *systemSamples);
  }
  // Four bytes per float sample: 64000 bytes are 16000 samples, one second at 16 kHz.
  log_("[AR] session=" + uuidText(id) + " stopped samples=" + std::to_string(samples.size() / 4));
  co_return samples;
}

void AudioRecorder::finishRequest(QUuid id) {
  std::lock_guard guard(requestLock_);
  // The id check keeps a late stop from releasing a newer capture.
  if (request_ && request_->id() == id) request_.reset();
}

// Raises the number at once, so reuse is refused from here on, and leaves the drop to the worker.
// With a raise from 4 to 5, an idle engine stamped 4 goes, while one left by a capture that
// started under 5 stays.
uint64_t AudioRecorder::raiseLifecycleRevision() {
  uint64_t revision = 0;
  {
    std::lock_guard guard(requestLock_);
    revision = ++lifecycleRevision_;
  }
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  worker_->post([weak, revision] {
    if (auto self = weak.lock()) {
      if (self->idleEngine_ && self->idleEngine_->revision < revision) self->dropIdleEngine();
    }
  });
  return revision;
}

// The awaitable counterpart of the drop posted by raiseLifecycleRevision: when it resumes, no idle
// engine older than the given revision was left on the worker.
QCoro::Task<void> AudioRecorder::discardIdleEngine(uint64_t revision) {
  auto self = shared_from_this();
  auto dropped = worker_->run<void>([self, revision] {
    if (self->idleEngine_ && self->idleEngine_->revision < revision) self->dropIdleEngine();
  });
  co_await dropped;
}

uint64_t AudioRecorder::currentRevision() {
  std::lock_guard guard(requestLock_);
  return lifecycleRevision_;
}

std::vector<std::byte> AudioRecorder::mixSamples(const std::vector<std::byte>& microphone,
                                                 const std::vector<std::byte>& system) {
  const std::vector<float> a = floatsOf(microphone);
  const std::vector<float> b = floatsOf(system);
  std::vector<float> mixed(std::max(a.size(), b.size()));
  for (size_t i = 0; i < mixed.size(); ++i) {
    // Past its end the shorter recording counts as silence: with 3 and 5 samples, the last two
    // come from the longer one alone. A sum of 0.75 and 0.5 is 1.25 and becomes 1.
    const float sum = (i < a.size() ? a[i] : 0.0F) + (i < b.size() ? b[i] : 0.0F);
    mixed[i] = std::clamp(sum, -1.0F, 1.0F);
  }
  std::vector<std::byte> out(mixed.size() * sizeof(float));
  if (!out.empty()) std::memcpy(out.data(), mixed.data(), out.size());
  return out;
}

// ---- engine start (worker) ----------------------------------------------------------------------

AudioEngine::TapBlock AudioRecorder::tapBlock(const std::shared_ptr<CaptureSession>& capture) {
  // The block shares ownership of the capture, so a buffer that arrives late still has a valid
  // target.
  return [capture](const AudioBuffer& buffer) { capture->handleBuffer(buffer); };
}

AudioRecorder::InputInfo AudioRecorder::startEngine(const std::shared_ptr<CaptureSession>& capture,
                                                    const std::string& deviceUID, uint64_t revision, QUuid id,
                                                    bool systemAudio) {
  // These checks come before any engine field is set, so they can throw without a tear-down, and a
  // retained idle engine survives them.
  if (!capture->isActive()) throw CaptureCancelled();
  if (!hardware_.recordPermissionGranted()) throw CaptureError(CaptureError::Code::permissionDenied);
  const std::vector<MicDevice> devices = hardware_.inputDeviceList();
  if (devices.empty()) throw CaptureError(CaptureError::Code::noDevice);
  // end() stands for the system default when no uid was given. With a uid it means that the device
  // is not in the list, and the start fails rather than record from another microphone.
  const auto selected = deviceUID.empty()
                            ? devices.end()
                            : std::find_if(devices.begin(), devices.end(),
                                           [&](const MicDevice& d) { return d.uid == deviceUID; });
  if (!deviceUID.empty() && selected == devices.end()) throw CaptureError(CaptureError::Code::selectedDeviceMissing);

  const TimePoint startTime = scheduler_.now();
  const std::optional<RouteIdentity> route = hardware_.defaultAudioRoute();

  std::shared_ptr<AudioEngine> engine;
  bool reused = false;
  if (idleEngine_ && passesReuseRule(*idleEngine_, revision, route, deviceUID)) {
    engine = idleEngine_->engine;
    reused = true;
  }
  // Runs in every case. A rejected idle engine is released before a new one is made; a reused one
  // lives on through the local pointer but loses its idle observer and expiry timer.
  dropIdleEngine();
  if (!engine) engine = hardware_.makeEngine();

  // Set before the try block, because tearDownEngine in the catch only acts when engineSessionID_
  // matches.
  engine_ = engine;
  engineSessionID_ = id;
  captureRoute_ = route;
  captureDeviceUID_ = deviceUID;
  captureRevision_ = revision;

  try {
    // A reused engine needs no selection: passesReuseRule has already required the same deviceUID.
    if (!reused && selected != devices.end()) {
      if (!engine->hasInputUnit()) throw CaptureError(CaptureError::Code::invalidFormat);
      const int32_t status = engine->setCurrentDevice(selected->id);
      if (status != 0) throw CaptureError::deviceSelection(status);
    }
    const AudioFormat format = engine->inputFormat();
    if (!format.isUsable()) throw CaptureError(CaptureError::Code::invalidFormat);
    // The flag can be cleared from another thread at any moment, so it is read again between the
    // slow steps. Throwing here lets the catch undo what has been set up.
    if (!capture->isActive()) throw CaptureCancelled();

    // Start of the window in which configuration changes may be answered with a resume. The
    // watchdog counts from the earlier startTime instead.
    const TimePoint tapTime = scheduler_.now();
    // The session must know the format before the tap can deliver its first buffer.
    capture->prepareMeter(format);
    captureFormat_ = format;
    startupResumes_ = 0;
    engine->installTap(kTapBufferSize, reused ? std::optional<AudioFormat>(format) : std::nullopt, tapBlock(capture));

    std::weak_ptr<AudioRecorder> weakSelf = weak_from_this();
    // The observer is registered with the engine itself, so a strong pointer in it would let the
    // engine keep itself alive.
    std::weak_ptr<AudioEngine> weakEngine = engine;
    configurationObserver_ = engine->addConfigurationObserver([weakSelf, id, capture, weakEngine, tapTime] {
      auto self = weakSelf.lock();
      if (!self) return;
      self->worker_->post([weakSelf, id, capture, weakEngine, tapTime] {
        if (auto recorder = weakSelf.lock()) recorder->handleConfigurationChange(id, capture, weakEngine, tapTime);
      });
    });

    engine->prepare();
    if (!capture->isActive()) throw CaptureCancelled();
    engine->start();
    if (!capture->isActive()) throw CaptureCancelled();
    // A start that left the engine stopped is treated like a configuration change, not a failure.
    if (!engine->isRunning()) engine->postConfigurationChange();

    // Gives checkWatchdog a starting point for measuring silence.
    capture->lastBuffer_ = scheduler_.now().time_since_epoch().count();
    armWatchdog(capture, startTime);

    if (systemAudio) {
      SystemAudioFactory factory = options_.makeSystemAudio;
      // Runs on its own thread so that a slow system-audio start does not hold up the microphone.
      // The future is shared because stop copies it into a std::function, which needs copyable
      // captures.
      systemTask_ = std::async(std::launch::async, [factory]() -> std::shared_ptr<SystemAudioCapture> {
                      if (!factory) return nullptr;
                      try {
                        auto capture = factory();
                        if (!capture) return nullptr;
                        capture->start();
                        return capture;
                      } catch (...) {
                        // The capture goes on with the microphone alone.
                        return nullptr;
                      }
                    }).share();
    }

    // Asks the engine instead of echoing deviceUID, so that a default capture also reports the
    // real device. Zero matches nothing and leaves the fallback name.
    const uint32_t current = engine->currentDevice();
    std::string name = "System default";
    std::string uid;
    for (const MicDevice& device : devices) {
      if (current != 0 && device.id == current) {
        name = device.name;
        uid = device.uid;
        break;
      }
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler_.now() - startTime);
    log_("[AR] session=" + uuidText(id) + " engine ready " + std::to_string(elapsed.count()) +
         "ms rate=" + formatSampleRate(format.sampleRate) + " channels=" + std::to_string(format.channels) +
         " device=" + name + " reused=" + boolText(reused));
    return InputInfo{name, uid, format.sampleRate, format.channels};
  } catch (...) {
    // Undoes a partial setup and never keeps the engine. The request stays registered, which
    // tear-down needs to find out whether a tap was installed.
    tearDownEngine(id, false);
    throw;
  }
}

bool AudioRecorder::passesReuseRule(const IdleEngine& idle, uint64_t revision,
                                    const std::optional<RouteIdentity>& route, const std::string& deviceUID) {
  if (!options_.reuseStoppedEngines) return false;
  if (idle.revision != revision) return false;
  // Catches a raise that came after start read its number: if start read 7 and a sleep made it 8
  // before the worker got here, the engine is refused.
  if (currentRevision() != revision) return false;
  if (!route || route->input != idle.route.input || route->output != idle.route.output) return false;
  if (deviceUID != idle.deviceUID) return false;
  // Checked here as well because the expiry is only work queued on the worker and may still be
  // waiting behind this start. An age of exactly cacheLifetime is already too old.
  if (scheduler_.now() - idle.stoppedAt >= options_.cacheLifetime) return false;
  if (idle.engine->isRunning()) return false;
  // The input format can change while the engine is stopped, so it is compared with the one
  // recorded at tear-down.
  return idle.engine->inputFormat() == idle.format;
}

// ---- watchdog -----------------------------------------------------------------------------------

void AudioRecorder::armWatchdog(const std::shared_ptr<CaptureSession>& capture, TimePoint startTime) {
  auto watchdog = std::make_shared<Watchdog>();
  Scheduler* scheduler = &scheduler_;
  // Re-arms itself after every tick until the tear-down cancels it.
  auto tick = std::make_shared<std::function<void()>>();
  // The scheduled timer owns the function; the function refers to itself only weakly. A strong
  // reference would be a cycle, and the closure with its capture would never be freed.
  std::weak_ptr<std::function<void()>> weakTick = tick;
  *tick = [watchdog, scheduler, capture, startTime, weakTick] {
    {
      // Covers a timer that had already fired when it was cancelled. The lock is released before
      // the check itself, so a tear-down does not wait for it.
      std::lock_guard guard(watchdog->lock);
      if (watchdog->cancelled) return;
    }
    checkWatchdog(*capture, startTime, *scheduler);
    // Testing the flag and storing the next timer happen under one lock. A tear-down therefore
    // either finds the new timer and cancels it, or has set the flag before the tick looks.
    std::lock_guard guard(watchdog->lock);
    auto next = weakTick.lock();
    if (watchdog->cancelled || !next) return;
    watchdog->timer = scheduler->schedule(kWatchdogInterval, [next] { (*next)(); });
  };
  std::lock_guard guard(watchdog->lock);
  watchdog->timer = scheduler_.schedule(kWatchdogFirstCheck, [tick] { (*tick)(); });
  watchdog_ = watchdog;
}

void AudioRecorder::checkWatchdog(CaptureSession& capture, TimePoint startTime, const Clock& clock) {
  if (!capture.isActive()) return;
  const TimePoint now = clock.now();
  CaptureSession::Progress progress = capture.progress();
  // Without samples, the time since the start decides; otherwise, the age of the last buffer. At
  // 1.8 s with no samples the capture goes on, at 2 s it fails; with samples it fails once the
  // last buffer is 2 s old.
  if (!(progress.samples == 0 && now - startTime >= kNoBufferLimit)) {
    if (!capture.isActive()) return;
    // Read again so that a buffer which arrived since the first look still counts.
    progress = capture.progress();
    if (now - progress.lastBuffer < kNoBufferLimit) return;
  }
  capture.reportFailure(CaptureError(CaptureError::Code::noBuffers));
}

// ---- tear-down and reuse (worker) ---------------------------------------------------------------

std::shared_ptr<AudioRecorder::PendingOperation> AudioRecorder::after(Duration delay,
                                                                      std::function<void(AudioRecorder&)> work) {
  auto operation = std::make_shared<PendingOperation>();
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  // Weak, so that the member holding the operation stays its owner: once it is reset, a timer that
  // fires late finds nothing to run.
  std::weak_ptr<PendingOperation> weakOperation = operation;
  operation->timer = scheduler_.schedule(delay, [weak, weakOperation, work] {
    auto op = weakOperation.lock();
    if (!op || op->cancelled) return;
    auto self = weak.lock();
    if (!self) return;
    self->worker_->post([weak, op, work] {
      if (op->cancelled) return;
      if (auto recorder = weak.lock()) work(*recorder);
    });
  });
  return operation;
}

// Expects a non-null operation, which callers test first. The flag is needed besides the timer,
// because the timer may already have fired and its work may be waiting on the worker.
void AudioRecorder::cancelOperation(std::shared_ptr<PendingOperation>& operation) {
  operation->cancelled = true;
  scheduler_.cancel(operation->timer);
  operation.reset();
}

void AudioRecorder::tearDownEngine(QUuid id, bool keep) {
  // Makes a repeated call harmless: after a failed start has torn itself down, the later stop
  // finds no matching session here.
  if (engineSessionID_ != id) return;

  // Decided before anything is stopped, since the rule asks for an engine that is still running. A
  // raised lifecycle revision rules it out too.
  bool retain = false;
  if (keep && engine_ && engine_->isRunning() && captureRevision_ == currentRevision()) {
    // A stopped engine is only worth keeping when nothing about the route or the format changed.
    retain = hardware_.defaultAudioRoute() == captureRoute_ && captureFormat_ && engine_->inputFormat() == *captureFormat_;
  }

  // Pending recovery goes first, so that it cannot restart an engine that is being stopped on
  // purpose.
  if (configurationRecovery_) cancelOperation(configurationRecovery_);
  if (watchdog_) {
    std::lock_guard guard(watchdog_->lock);
    watchdog_->cancelled = true;
    scheduler_.cancel(watchdog_->timer);
  }
  watchdog_.reset();
  // Removal needs the engine, so it precedes the reset below. A notification already posted to the
  // worker is turned away by the session id check in handleConfigurationChange.
  if (configurationObserver_ && engine_) engine_->removeConfigurationObserver(*configurationObserver_);
  configurationObserver_.reset();

  if (engine_) {
    if (auto capture = session(id)) {
      // A start that failed early has no tap to remove.
      if (capture->tapInstalled_) engine_->removeTap();
    }
    engine_->stop();
    if (retain && captureRoute_ && captureFormat_) {
      // The fresh id lets late callbacks of an earlier idle engine be told apart from this one,
      // even if it is the same engine object. The age counts from after the stop.
      retainIdleEngine(IdleEngine{QUuid::createUuid(), engine_, *captureRoute_, captureDeviceUID_, *captureFormat_,
                                  captureRevision_, scheduler_.now()});
    }
  }
  engine_.reset();
  engineSessionID_.reset();
  captureFormat_.reset();
  captureRoute_.reset();
}

void AudioRecorder::retainIdleEngine(IdleEngine idle) {
  // At most one idle engine exists; the previous one loses its observer and timer before those
  // members are overwritten.
  dropIdleEngine();
  const QUuid idleId = idle.id;
  // Copied first, because idle is moved from on the next line.
  auto engine = idle.engine;
  idleEngine_ = std::move(idle);

  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  idleObserver_ = engine->addConfigurationObserver([weak, idleId] {
    auto self = weak.lock();
    if (!self) return;
    self->worker_->post([weak, idleId] {
      if (auto recorder = weak.lock()) recorder->discardChangedIdleEngine(idleId);
    });
  });
  idleExpiry_ = after(options_.cacheLifetime, [idleId](AudioRecorder& recorder) { recorder.expireIdleEngine(idleId); });
  log_(std::string("[AR] stopped engine retained; running=") + boolText(engine->isRunning()));
}

void AudioRecorder::dropIdleEngine() {
  // The observer can only be removed through its engine, so this comes before idleEngine_ is
  // reset.
  if (idleObserver_ && idleEngine_) idleEngine_->engine->removeConfigurationObserver(*idleObserver_);
  idleObserver_.reset();
  if (idleExpiry_) cancelOperation(idleExpiry_);
  idleEngine_.reset();
}

void AudioRecorder::discardChangedIdleEngine(QUuid idleId) {
  if (!idleEngine_ || idleEngine_->id != idleId) return;
  dropIdleEngine();
  log_("[AR] stopped engine discarded after configuration change");
}

void AudioRecorder::expireIdleEngine(QUuid idleId) {
  // An idle engine that was reused or replaced in the meantime leaves no match, so its old timer
  // does nothing.
  if (!idleEngine_ || idleEngine_->id != idleId) return;
  dropIdleEngine();
  log_("[AR] stopped engine expired");
}

// ---- configuration changes of the running engine (worker) ----------------------------------------

void AudioRecorder::handleConfigurationChange(QUuid id, const std::shared_ptr<CaptureSession>& capture,
                                              const std::weak_ptr<AudioEngine>& weakEngine, TimePoint tapTime) {
  if (engineSessionID_ != id) return;  // a late notification of an earlier capture
  if (!capture->isActive()) return;
  auto engine = weakEngine.lock();
  if (!engine) return;

  const AudioFormat format = engine->inputFormat();
  const bool running = engine->isRunning();
  log_("[AR] session=" + uuidText(id) + " configuration notification running=" + boolText(running) +
       " rate=" + formatSampleRate(format.sampleRate) + " channels=" + std::to_string(format.channels));
  // The recording is not affected while the engine runs in the format the session was prepared
  // for.
  if (running && captureFormat_ && format == *captureFormat_) return;

  // Resuming is only for the startup phase: once audio has been reported, a change ends the
  // capture with configurationChanged.
  const bool mayResume = capture->active_ && !capture->failureReported_ && !capture->pcmReported_;
  if (mayResume && startupResumes_ <= kMaxResumesBefore && scheduler_.now() - tapTime < kResumeWindow) {
    // Each notification restarts the wait, so a burst leads to one resume: with changes at 0, 50
    // and 100 ms it runs at about 250 ms.
    if (configurationRecovery_) cancelOperation(configurationRecovery_);
    configurationRecovery_ = after(kResumeWait, [id, capture, weakEngine, tapTime](AudioRecorder& recorder) {
      recorder.resumeAfterConfigurationChange(id, capture, weakEngine, tapTime);
    });
    return;
  }
  capture->reportFailure(CaptureError(CaptureError::Code::configurationChanged));
}

void AudioRecorder::resumeAfterConfigurationChange(QUuid id, const std::shared_ptr<CaptureSession>& capture,
                                                   const std::weak_ptr<AudioEngine>& weakEngine, TimePoint tapTime) {
  // The wait gave the capture time to end or be replaced, so the checks of the notification are
  // repeated here.
  if (engineSessionID_ != id || !capture->isActive()) return;
  auto engine = weakEngine.lock();
  if (!engine) return;

  const AudioFormat format = engine->inputFormat();
  if (engine->isRunning() && captureFormat_ && format == *captureFormat_) return;  // settled by itself
  engine->stop();

  if (!capture->active_ || capture->failureReported_) return;
  const bool pcmReported = capture->pcmReported_;
  // The window is still measured from tapTime, not from the notification: a change 1.9 s after the
  // tap is accepted, but its resume at 2.05 s comes too late and reports the failure.
  if (pcmReported || startupResumes_ > kMaxResumesBefore || scheduler_.now() - tapTime >= kResumeWindow ||
      !format.isUsable()) {
    capture->reportFailure(CaptureError(CaptureError::Code::configurationChanged));
    return;
  }

  // Raised before the attempt, so the first resume is logged as attempt 1.
  ++startupResumes_;
  // The old tap has to go before a new one is installed. As in startEngine, the session gets the
  // new format before buffers in that format can arrive.
  engine->removeTap();
  capture->prepareMeter(format);
  captureFormat_ = format;
  engine->installTap(kTapBufferSize, format, tapBlock(capture));
  // Leaves without a report: a capture that is no longer active awaits its stop, which tears down
  // the rest.
  if (!capture->isActive()) return;
  engine->prepare();
  if (!capture->isActive()) return;
  try {
    engine->start();
  } catch (const AudioEngineError& error) {
    failResume(id, *capture, error.what());
    return;
  }
  if (!capture->isActive()) {
    // The capture ended while the engine was starting, so it is stopped again at once instead of
    // running until the tear-down.
    engine->stop();
    return;
  }
  if (engine->isRunning()) {
    log_("[AR] session=" + uuidText(id) + " startup resumed attempt=" + std::to_string(startupResumes_) +
         " rate=" + formatSampleRate(format.sampleRate) + " channels=" + std::to_string(format.channels));
    return;
  }
  // Here a start that returns without a running engine counts as a failure, whereas startEngine
  // answers the same case with a configuration change.
  failResume(id, *capture, CaptureError(CaptureError::Code::configurationChanged).description());
}

void AudioRecorder::failResume(QUuid id, CaptureSession& capture, const std::string& reason) {
  // The log keeps the real reason; the caller only ever sees configurationChanged.
  log_("[AR] session=" + uuidText(id) + " startup resume failed: " + reason);
  capture.reportFailure(CaptureError(CaptureError::Code::configurationChanged));
}

}  // namespace koravo
