#pragma once
// What the machine plays, read from the PulseAudio monitor of the default output (PipeWire's pulse server
// serves it too) as 48 kHz mono float. A monitor carries every application's sound, this one's included.

#include <mutex>
#include <string>

#include "platform/ports/system_audio_source.h"

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace koravo {

class PulseSystemAudioSource : public SystemAudioSource {
 public:
  static constexpr double kSampleRate = 48000.0;

  PulseSystemAudioSource() = default;
  ~PulseSystemAudioSource() override;

  // Throws SystemAudioError(noDisplay) without a default output to monitor, std::runtime_error when the
  // sound server cannot be reached or the recording stream fails.
  void start(Handler handler) override;
  void stop() override;

  // Called on the server connection's thread.
  void handleRead();

 private:
  void teardown();  // with the main loop locked

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  Handler handler_;
};

}  // namespace koravo
