/*
 * Records from one input through a QAudioSource and hands its bytes to the tap in buffers of equal
 * size. setCurrentDevice() and the format given to installTap() are only stored, and take effect
 * when start() opens the next source; the tap and its buffer size are read again at each
 * readyRead. The source and its pending bytes belong to the audio thread, which the public methods
 * reach through thread_->call(). mutex_ guards the settings and the recorded device, which other
 * threads use too.
 */
#include "platform/linux/qtaudio/qt_audio_engine.h"

#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <cstring>

#include "platform/linux/pulse/pulse_device_watcher.h"
#include "platform/linux/qtaudio/qt_audio_hardware.h"

namespace koravo {

namespace {
constexpr int32_t kUnknownDevice = -1;
}

AudioFormat QtAudioEngine::fromQt(const QAudioFormat& format) {
  if (!format.isValid()) return {};
  AudioFormat out;
  out.sampleRate = format.sampleRate();
  out.channels = static_cast<uint32_t>(format.channelCount());
  // Only 16-bit and float are read; anything else is asked for as float and converted by the server.
  out.sampleFormat = format.sampleFormat() == QAudioFormat::Int16 ? SampleFormat::int16 : SampleFormat::float32;
  out.interleaved = true;
  return out;
}

QAudioFormat QtAudioEngine::toQt(const AudioFormat& format) {
  QAudioFormat out;
  out.setSampleRate(static_cast<int>(format.sampleRate));
  out.setChannelCount(static_cast<int>(format.channels));
  out.setSampleFormat(format.sampleFormat == SampleFormat::int16 ? QAudioFormat::Int16 : QAudioFormat::Float);
  return out;
}

QtAudioEngine::QtAudioEngine(std::shared_ptr<QtAudioThread> thread) : thread_(std::move(thread)) {
  // relay_ is created on the audio thread so that it lives there: slots connected with it as
  // context then run on that thread.
  thread_->call([this] {
    relay_ = new QObject;
    auto raise = [this] { postConfigurationChange(); };
    QObject::connect(thread_->mediaDevices(), &QMediaDevices::audioInputsChanged, relay_, raise);
  });
  // Qt 6.4 does not signal device changes on PulseAudio; the server's own events do.
  watcherListener_ = thread_->deviceWatcher().addListener([this] { postConfigurationChange(); });
}

QtAudioEngine::~QtAudioEngine() {
  thread_->deviceWatcher().removeListener(watcherListener_);
  thread_->call([this] {
    // The source goes before relay_, its QObject parent; the other order would delete the source
    // along with relay_ and leave source_ dangling. Deleting relay_ also drops the connections
    // whose lambdas hold this.
    stopSource();
    delete relay_;
    relay_ = nullptr;
  });
}

QAudioDevice QtAudioEngine::device() const {
  {
    // The lock ends before defaultInput(), which waits for the audio thread. Code there takes
    // mutex_ as well, so waiting with it held could deadlock.
    std::lock_guard guard(mutex_);
    if (!selected_.isNull()) return selected_;
  }
  return thread_->defaultInput();
}

int32_t QtAudioEngine::setCurrentDevice(uint32_t deviceId) {
  QAudioDevice found;
  thread_->call([&] {
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
      if (QtAudioHardware::deviceNumber(d) == deviceId) found = d;
    }
  });
  // An unknown number leaves the earlier selection in place.
  if (found.isNull()) return kUnknownDevice;
  std::lock_guard guard(mutex_);
  selected_ = found;
  return 0;
}

uint32_t QtAudioEngine::currentDevice() const {
  QAudioDevice d;
  {
    std::lock_guard guard(mutex_);
    d = recording_;
  }
  // With no source open, the answer is the device that start() would pick now; 0 means there is
  // none.
  if (d.isNull()) d = device();
  return d.isNull() ? 0 : QtAudioHardware::deviceNumber(d);
}

AudioFormat QtAudioEngine::inputFormat() const {
  QAudioDevice d;
  {
    std::lock_guard guard(mutex_);
    d = recording_;
  }
  // While it records, the format is the open device's, whatever the default became since.
  if (d.isNull()) d = device();
  if (d.isNull()) return {};
  AudioFormat format = fromQt(d.preferredFormat());
  return format;
}

void QtAudioEngine::installTap(uint32_t bufferSize, std::optional<AudioFormat> format, TapBlock block) {
  std::lock_guard guard(mutex_);
  // Zero must not get through: with bufferBytes at 0 the loop in readAvailable() would never
  // advance.
  tapFrames_ = bufferSize == 0 ? 1024 : bufferSize;
  tapFormat_ = format;
  tap_ = std::move(block);
}

void QtAudioEngine::removeTap() {
  std::lock_guard guard(mutex_);
  tap_ = nullptr;
}

void QtAudioEngine::start() {
  const QAudioDevice d = device();
  if (d.isNull()) throw AudioEngineError("no input device");
  AudioFormat format;
  {
    std::lock_guard guard(mutex_);
    format = tapFormat_ ? *tapFormat_ : fromQt(d.preferredFormat());
  }
  if (!format.isUsable()) throw AudioEngineError("the input device reports no usable format");

  // The error leaves the audio thread as text and is thrown on the caller's side, since exceptions
  // must not pass through Qt's event loop.
  std::string failure;
  thread_->call([&] {
    // Starting again replaces an open source. stopSource() leaves stopping_ set, so it is cleared
    // afterwards for the new one.
    stopSource();
    stopping_ = false;
    streamFormat_ = format;
    source_ = new QAudioSource(d, toQt(format), relay_);
    // About 40 ms of head room in the server's buffer keeps latency low without dropouts.
    source_->setBufferSize(static_cast<qsizetype>(format.sampleRate * 0.04) * format.channels * format.bytesPerSample());
    QObject::connect(source_, &QAudioSource::stateChanged, relay_, [this](QAudio::State) {
      // stopSource() sets stopping_ before it stops the source, so a deliberate stop is not
      // reported as a configuration change.
      if (source_ == nullptr || stopping_) return;
      const bool failed = source_->error() != QAudio::NoError;
      running_ = !failed && source_->state() != QAudio::StoppedState;
      // A source that fails while running means the device went away or changed under it.
      if (failed) postConfigurationChange();
    });
    io_ = source_->start();
    if (io_ == nullptr || source_->error() != QAudio::NoError) {
      failure = "the audio source could not be opened (error " + std::to_string(static_cast<int>(source_->error())) + ")";
      stopSource();
      return;
    }
    QObject::connect(io_, &QIODevice::readyRead, relay_, [this] { readAvailable(); });
    running_ = true;
    std::lock_guard guard(mutex_);
    recording_ = d;
  });
  if (!failure.empty()) throw AudioEngineError(failure);
}

void QtAudioEngine::readAvailable() {
  if (io_ == nullptr) return;
  pending_.append(io_->readAll());
  const size_t frameBytes = static_cast<size_t>(streamFormat_.channels) * streamFormat_.bytesPerSample();
  if (frameBytes == 0) return;
  TapBlock tap;
  uint32_t frames = 0;
  {
    // The tap is copied under the lock and called without it, so a slow tap does not hold up
    // threads that need mutex_.
    std::lock_guard guard(mutex_);
    tap = tap_;
    frames = tapFrames_;
  }
  const size_t bufferBytes = frames * frameBytes;
  size_t offset = 0;
  // Only full buffers go out. With 1024 mono float frames a buffer is 4096 bytes: 10000 pending
  // bytes give two buffers, and 1808 bytes wait for the next read. Without a tap the bytes are
  // still consumed, so they do not pile up.
  while (static_cast<size_t>(pending_.size()) - offset >= bufferBytes) {
    AudioBuffer buffer(streamFormat_, frames);
    buffer.setFrameLength(frames);
    std::memcpy(buffer.data(), pending_.constData() + offset, bufferBytes);
    offset += bufferBytes;
    if (tap) tap(buffer);
  }
  pending_.remove(0, static_cast<qsizetype>(offset));
}

void QtAudioEngine::stopSource() {
  stopping_ = true;
  running_ = false;
  if (source_ != nullptr) {
    source_->stop();
    delete source_;
  }
  source_ = nullptr;
  io_ = nullptr;
  // Left-over bytes must not run into the next stream, which may have another format.
  pending_.clear();
  std::lock_guard guard(mutex_);
  recording_ = QAudioDevice();
}

void QtAudioEngine::stop() {
  thread_->call([this] { stopSource(); });
}

bool QtAudioEngine::isRunning() const { return running_; }

AudioEngine::ObserverId QtAudioEngine::addConfigurationObserver(Observer observer) {
  return observers_.add(std::move(observer));
}

void QtAudioEngine::removeConfigurationObserver(ObserverId id) { observers_.remove(id); }

void QtAudioEngine::postConfigurationChange() { observers_.notify(); }

}  // namespace koravo
