/*
 * Plays the machine's audio devices from values the test sets, and builds the fake engines that
 * the code under test asks for. Each engine takes the format in force when it is made, gets the
 * pending script if there is one, and is then kept in order of creation. All state sits behind one
 * mutex, separate from the one inside each engine.
 */
#include "platform/fake/fake_audio_hardware.h"

#include <utility>

namespace koravo::test {

FakeAudioHardware::FakeAudioHardware()
    : devices_{{41, "built-in-mic", "Built-in Microphone"}},
      route_(RouteIdentity{41, 52}),
      format_{48000.0, 1, SampleFormat::float32, false, 0} {}

void FakeAudioHardware::setPermission(bool granted) {
  std::lock_guard guard(mutex_);
  permission_ = granted;
}
void FakeAudioHardware::setDevices(std::vector<MicDevice> devices) {
  std::lock_guard guard(mutex_);
  devices_ = std::move(devices);
}
void FakeAudioHardware::setRoute(std::optional<RouteIdentity> route) {
  std::lock_guard guard(mutex_);
  route_ = route;
}
void FakeAudioHardware::setDefaultInputDescription(std::optional<std::string> description) {
  std::lock_guard guard(mutex_);
  defaultInputDescription_ = std::move(description);
}
void FakeAudioHardware::setEngineFormat(const AudioFormat& format) {
  std::lock_guard guard(mutex_);
  format_ = format;
}
void FakeAudioHardware::scriptNextEngine(std::function<void(FakeAudioEngine&)> script) {
  std::lock_guard guard(mutex_);
  script_ = std::move(script);
}
std::vector<std::shared_ptr<FakeAudioEngine>> FakeAudioHardware::engines() const {
  std::lock_guard guard(mutex_);
  return engines_;
}
std::shared_ptr<FakeAudioEngine> FakeAudioHardware::lastEngine() const {
  std::lock_guard guard(mutex_);
  return engines_.empty() ? nullptr : engines_.back();
}
bool FakeAudioHardware::recordPermissionGranted() {
  std::lock_guard guard(mutex_);
  return permission_;
}
std::vector<MicDevice> FakeAudioHardware::inputDeviceList() {
  std::lock_guard guard(mutex_);
  return devices_;
}
std::optional<RouteIdentity> FakeAudioHardware::defaultAudioRoute() {
  std::lock_guard guard(mutex_);
  return route_;
}
std::optional<std::string> FakeAudioHardware::defaultInputDescription() {
  std::lock_guard guard(mutex_);
  return defaultInputDescription_;
}
// The caller and the list share ownership, so a test can still inspect an engine the caller has
// dropped.
std::shared_ptr<AudioEngine> FakeAudioHardware::makeEngine() {
  std::lock_guard guard(mutex_);
  auto engine = std::make_shared<FakeAudioEngine>(format_);
  // The exchange empties the script before it runs, so a second engine gets none. It runs with
  // this object's mutex held: a script may set up the engine it is given, but calling back into
  // this object would deadlock.
  if (script_) std::exchange(script_, nullptr)(*engine);
  engines_.push_back(engine);
  return engine;
}

}  // namespace koravo::test
