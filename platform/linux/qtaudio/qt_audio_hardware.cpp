#include "platform/linux/qtaudio/qt_audio_hardware.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include "platform/linux/pulse/pulse_device_watcher.h"
#include "platform/linux/qtaudio/qt_audio_engine.h"

namespace koravo {

QtAudioHardware::QtAudioHardware() : thread_(std::make_shared<QtAudioThread>()) {}

QtAudioHardware::~QtAudioHardware() = default;

uint32_t QtAudioHardware::deviceNumber(const QAudioDevice& device) {
  // FNV-1a over the backend's device id, which stays the same across reconnects.
  uint32_t hash = 2166136261U;
  for (char c : device.id()) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619U;
  }
  return hash == 0 ? 1 : hash;
}

bool QtAudioHardware::recordPermissionGranted() { return true; }

std::vector<MicDevice> QtAudioHardware::inputDeviceList() {
  std::vector<MicDevice> devices;
  thread_->call([&devices] {
    for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
      if (device.isNull() || device.id().isEmpty()) continue;  // a device without a UID is not listed
      devices.push_back({deviceNumber(device), device.id().toStdString(), device.description().toStdString()});
    }
  });
  return devices;
}

std::optional<RouteIdentity> QtAudioHardware::defaultAudioRoute() {
  std::optional<RouteIdentity> route;
  const QAudioDevice input = thread_->defaultInput();
  thread_->call([&route, &input] {
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (input.isNull() || output.isNull()) return;
    route = RouteIdentity{deviceNumber(input), deviceNumber(output)};
  });
  return route;
}

// Qt leaves monitors of outputs out of its device list, so only the server itself names such a default.
std::optional<std::string> QtAudioHardware::defaultInputDescription() {
  return thread_->deviceWatcher().defaultSourceDescription();
}

std::shared_ptr<AudioEngine> QtAudioHardware::makeEngine() { return std::make_shared<QtAudioEngine>(thread_); }

}  // namespace koravo
