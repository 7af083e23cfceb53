/*
 * Turns the default output down and later back up, with state_ as the one record of a duck in
 * force. duck fills it only once the device has taken the lower volume, and restore empties it
 * first, so a repeated call of either does nothing. A reading the output cannot give leaves the
 * volume as it is.
 */
#include "app/shell/volume_ducker.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <utility>

namespace koravo {

namespace {

std::string twoDecimals(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return text;
}

}  // namespace

VolumeDucker::VolumeDucker(OutputVolume* output, LogFn log, SystemLogSink systemLog)
    : output_(output), log_(std::move(log)), systemLog_(std::move(systemLog)) {}

// May still set the volume, so the output has to outlive this object.
VolumeDucker::~VolumeDucker() { restore(); }

bool VolumeDucker::otherProcessPlaysAudio() {
  if (output_ == nullptr) return false;
  const auto processes = output_->processes();
  if (!processes) return false;
  const pid_t self = ::getpid();
  for (const auto& process : *processes) {
    // An entry without a pid or playing state does not count, nor do this program's own sounds.
    if (process.pid && process.playsOutput && *process.pid != self && *process.playsOutput) return true;
  }
  return false;
}

void VolumeDucker::duck() {
  if (state_ || output_ == nullptr) return;
  if (!otherProcessPlaysAudio()) return;
  const auto device = output_->defaultOutputDevice();
  if (!device || device->empty()) return;
  const auto volume = output_->volume(*device);
  // Written as a negated comparison so that a NaN volume is refused too.
  if (!volume || !(*volume > kSilentVolume)) return;
  const float ducked = *volume * kDuckFactor;
  if (!setVolume(*device, ducked)) return;
  state_ = State{*device, *volume, ducked};
  if (log_) log_("[Duck] ほかのアプリの音を下げた " + twoDecimals(*volume) + " → " + twoDecimals(ducked));
}

void VolumeDucker::restore() {
  if (!state_) return;
  const State state = *std::exchange(state_, std::nullopt);
  // The device that was ducked, even when another one became the default meanwhile.
  const auto current = output_->volume(state.device);
  // With 0.50 ducked to 0.10, a reading of 0.11 is close enough and 0.50 comes back; a reading of
  // 0.30 stays.
  if (current && std::fabs(*current - state.ducked) < kChangedBy) {
    setVolume(state.device, state.previous);
    if (log_) log_("[Duck] 音量を戻した " + twoDecimals(state.previous));
  } else if (log_) {
    log_("[Duck] 録音中に音量が変わっていたので戻さない");
  }
}

bool VolumeDucker::setVolume(const OutputVolume::Device& device, float volume) {
  if (output_->isVolumeSettable(device)) return output_->setVolume(device, volume);
  if (systemLog_) systemLog_("VolumeDucker", "output volume is not settable on this device");
  return false;
}

}  // namespace koravo
