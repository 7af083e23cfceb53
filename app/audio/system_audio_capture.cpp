/*
 * Gathers the system's sound as decimated float samples in one byte vector. The source delivers on
 * its own thread; append reduces the rate there and then copies the result in on the serial queue,
 * which also does the clearing and the final copy. start must succeed before stop or the
 * destructor will stop the source.
 */
#include "app/audio/system_audio_capture.h"

#include <QLoggingCategory>

#include <cstring>

#include "KoravoCore/audio/sample_decimation.h"

namespace koravo {

namespace {
Q_LOGGING_CATEGORY(systemAudioLog, "com.brenwick.koravovoice.SystemAudio")
}

SystemAudioCapture::SystemAudioCapture(std::unique_ptr<SystemAudioSource> source)
    : source_(std::move(source)), dataQueue_("com.brenwick.koravovoice.systemaudio") {}

SystemAudioCapture::~SystemAudioCapture() {
  if (running_) source_->stop();
}

void SystemAudioCapture::start() {
  dataQueue_.sync([this] { capturedData_.clear(); });
  try {
    source_->start([this](const float* samples, size_t count, double rate) { append(samples, count, rate); });
  } catch (const SystemAudioError& error) {
    if (error.code() == SystemAudioError::Code::noPermission) {
      qCCritical(systemAudioLog) << "Screen capture permission not granted, skipping system audio";
    }
    throw;
  }
  // Set after the source has started, so a throw leaves it false and a later stop does not touch
  // the source.
  running_ = true;
  qCInfo(systemAudioLog) << "System audio capture started";
}

void SystemAudioCapture::append(const float* samples, size_t count, double sampleRate) {
  // Decimation happens on the source's thread; the queue is held only for the append.
  const std::vector<float> reduced = decimateSamples(samples, count, sampleRate, targetSampleRate);
  // A short delivery may reduce to nothing; the queue is then left alone.
  if (reduced.empty()) return;
  dataQueue_.sync([this, &reduced] {
    const size_t old = capturedData_.size();
    capturedData_.resize(old + reduced.size() * sizeof(float));
    std::memcpy(capturedData_.data() + old, reduced.data(), reduced.size() * sizeof(float));
  });
}

std::vector<std::byte> SystemAudioCapture::stop() {
  if (running_) {
    source_->stop();
    running_ = false;
  }
  // Copied after the source was told to stop, and on the queue, so an append already running there
  // completes first.
  auto copy = dataQueue_.sync([this] { return capturedData_; });
  qCInfo(systemAudioLog) << "System audio capture stopped," << static_cast<long>(copy.size()) << "bytes";
  return copy;
}

}  // namespace koravo
