/*
 * Stands in for a real audio input: tests set what it will answer, the code under test drives it
 * through the engine interface, and counters record what was asked. One mutex guards the scripted
 * values and the records, so both sides may use different threads. The tap and the start hook are
 * copied under that mutex but called without it, which lets them call back into the engine.
 * Configuration observers are kept in a separate object, reached without taking the mutex.
 */
#include "platform/fake/fake_audio_engine.h"

namespace koravo::test {

FakeAudioEngine::FakeAudioEngine(AudioFormat format) : format_(format) {}

void FakeAudioEngine::setInputFormat(const AudioFormat& format) {
  std::lock_guard guard(mutex_);
  format_ = format;
}
void FakeAudioEngine::setHasInputUnit(bool value) {
  std::lock_guard guard(mutex_);
  hasInputUnit_ = value;
}
void FakeAudioEngine::setDeviceSelectionStatus(int32_t status) {
  std::lock_guard guard(mutex_);
  selectionStatus_ = status;
}
void FakeAudioEngine::setStartError(std::optional<std::string> message) {
  std::lock_guard guard(mutex_);
  startError_ = std::move(message);
}
void FakeAudioEngine::setRunsAfterStart(bool value) {
  std::lock_guard guard(mutex_);
  runsAfterStart_ = value;
}
void FakeAudioEngine::setRunning(bool value) {
  std::lock_guard guard(mutex_);
  running_ = value;
}

// The mutex is not recursive, so a tap that calls stop() or removeTap() would deadlock if it ran
// under the lock. Because a copy is called, a tap removed meanwhile can still receive this one
// buffer. Whether the engine is running is not checked.
bool FakeAudioEngine::feed(const AudioBuffer& buffer) {
  TapBlock tap;
  {
    std::lock_guard guard(mutex_);
    tap = tap_;
  }
  if (!tap) return false;
  tap(buffer);
  return true;
}

int FakeAudioEngine::startCount() const {
  std::lock_guard guard(mutex_);
  return starts_;
}
int FakeAudioEngine::stopCount() const {
  std::lock_guard guard(mutex_);
  return stops_;
}
int FakeAudioEngine::tapInstallCount() const {
  std::lock_guard guard(mutex_);
  return tapInstalls_;
}
bool FakeAudioEngine::hasTap() const {
  std::lock_guard guard(mutex_);
  return static_cast<bool>(tap_);
}
std::optional<AudioFormat> FakeAudioEngine::lastTapFormat() const {
  std::lock_guard guard(mutex_);
  return tapFormat_;
}
std::vector<uint32_t> FakeAudioEngine::selectedDevices() const {
  std::lock_guard guard(mutex_);
  return selected_;
}
size_t FakeAudioEngine::observerCount() const { return observers_.size(); }

bool FakeAudioEngine::hasInputUnit() const {
  std::lock_guard guard(mutex_);
  return hasInputUnit_;
}
// Refused requests are recorded too. With a status of -1, asking for device 52 adds 52 to the
// selected list and returns -1, while currentDevice() keeps its earlier value.
int32_t FakeAudioEngine::setCurrentDevice(uint32_t deviceId) {
  std::lock_guard guard(mutex_);
  selected_.push_back(deviceId);
  if (selectionStatus_ == 0) currentDevice_ = deviceId;
  return selectionStatus_;
}
uint32_t FakeAudioEngine::currentDevice() const {
  std::lock_guard guard(mutex_);
  return currentDevice_;
}
AudioFormat FakeAudioEngine::inputFormat() const {
  std::lock_guard guard(mutex_);
  return format_;
}
void FakeAudioEngine::installTap(uint32_t, std::optional<AudioFormat> format, TapBlock block) {
  std::lock_guard guard(mutex_);
  tap_ = std::move(block);
  tapFormat_ = format;
  ++tapInstalls_;
}
// The format of the last tap stays, so lastTapFormat() still answers after removal.
void FakeAudioEngine::removeTap() {
  std::lock_guard guard(mutex_);
  tap_ = nullptr;
}
void FakeAudioEngine::setOnStart(std::function<void()> hook) {
  std::lock_guard guard(mutex_);
  onStart_ = std::move(hook);
}

void FakeAudioEngine::start() {
  std::function<void()> hook;
  {
    std::lock_guard guard(mutex_);
    hook = onStart_;
  }
  // Runs before the lock is taken again, so whatever the hook scripts, such as a start error,
  // already applies to this start.
  if (hook) hook();
  std::lock_guard guard(mutex_);
  ++starts_;
  // Thrown after counting, so startCount() includes failed starts; the running state is left as it
  // was.
  if (startError_) throw AudioEngineError(*startError_);
  running_ = runsAfterStart_;
}
void FakeAudioEngine::stop() {
  std::lock_guard guard(mutex_);
  ++stops_;
  running_ = false;
}
bool FakeAudioEngine::isRunning() const {
  std::lock_guard guard(mutex_);
  return running_;
}
AudioEngine::ObserverId FakeAudioEngine::addConfigurationObserver(Observer observer) {
  return observers_.add(std::move(observer));
}
void FakeAudioEngine::removeConfigurationObserver(ObserverId id) { observers_.remove(id); }
void FakeAudioEngine::postConfigurationChange() { observers_.notify(); }

}  // namespace koravo::test
