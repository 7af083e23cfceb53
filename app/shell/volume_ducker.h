// Lowers the default output to a fifth while a recording runs, but only when another program is
// playing sound, and puts it back afterwards unless the user changed the volume meanwhile. The
// dictation controller decides when. Main thread only.
#pragma once

#include "KoravoCore/log/log_sink.h"
#include "app/formatting/system_log.h"
#include "platform/ports/output_volume.h"

#include <functional>
#include <optional>
#include <string>

namespace koravo {

class VolumeDucker {
 public:
  using LogFn = LogSink;

  static constexpr float kDuckFactor = 0.2F;
  // A muted or nearly silent output is left alone.
  static constexpr float kSilentVolume = 0.01F;
  // A volume further than this from the ducked one was changed by someone else.
  static constexpr float kChangedBy = 0.02F;

  // `output` none: nothing is ever ducked. `log` receives the "[Duck]" lines.
  VolumeDucker(OutputVolume* output, LogFn log, SystemLogSink systemLog = systemInfoLog());
  // The application never leaves the output lowered when it ends: a duck still in force is restored.
  ~VolumeDucker();
  VolumeDucker(const VolumeDucker&) = delete;
  VolumeDucker& operator=(const VolumeDucker&) = delete;

  // Lowers the volume when nothing is ducked yet, another process plays sound and the output is audible.
  void duck();
  // Ends a duck in force: the volume goes back when it is still where ducking left it.
  void restore();
  // Whether a process other than this one is playing sound now.
  bool otherProcessPlaysAudio();

  bool isDucked() const { return state_.has_value(); }

 private:
  struct State {
    OutputVolume::Device device;
    float previous;
    float ducked;
  };

  bool setVolume(const OutputVolume::Device& device, float volume);

  OutputVolume* output_;
  LogFn log_;
  SystemLogSink systemLog_;
  std::optional<State> state_;
};

}  // namespace koravo
