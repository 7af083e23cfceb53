// Whether the default input really delivers audio: Linux grants every application the microphone, so a
// check that only asks for permission passes on an input that records nothing (the monitor of an output,
// a pipe nobody feeds, a muted microphone). The input is opened for a moment on a thread of its own and
// passes once a signal above digital silence arrives; otherwise the result names the input it listened
// to. It also tells when the inputs or the default input change, so that its user can check again. Main
// thread only.
#pragma once

#include "KoravoCore/support/clock.h"
#include "platform/ports/audio_hardware.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace koravo {

class SerialQueue;

struct MicrophoneCheckResult {
  enum class Kind {
    unknown,     // never checked
    checking,    // the input is open, samples are awaited
    delivering,  // a signal above digital silence arrived
    silent,      // the input opened, and nothing arrived in time
    onlySilence, // samples arrived in time, all of them digital silence (muted, or a null source)
    cannotOpen,  // the input refused to open
    noDevice,    // no input that records
  };
  Kind kind = Kind::unknown;
  // The input tried; for noDevice the sound server's default input, which is no device that records.
  // Empty when nothing names it.
  std::string device;

  bool failed() const {
    return kind == Kind::silent || kind == Kind::onlySilence || kind == Kind::cannotOpen || kind == Kind::noDevice;
  }
  bool operator==(const MicrophoneCheckResult&) const = default;
};

class MicrophoneCheck : public QObject {
  Q_OBJECT
 public:
  // Long enough for a sound server to start a stream and hand over its first buffer.
  static constexpr Duration kListenLimit = std::chrono::seconds(1);
  // A sample whose magnitude is at most this (-90 dBFS, about one step of a 16-bit input) is digital
  // silence; an open microphone's own noise lies tens of decibels above it.
  static constexpr float kSilencePeak = 3.1623e-5F;

  MicrophoneCheck(AudioHardware& hardware, Scheduler& scheduler, QObject* parent = nullptr);
  ~MicrophoneCheck() override;

  const MicrophoneCheckResult& result() const { return result_; }
  // Whether the running (or last) check heard samples yet, silent ones included: what decides between
  // silent and onlySilence at its time limit.
  bool heardSamples() const { return heardSamples_ && heardSamples_->load(); }
  // Opens the default input and listens, unless a check is under way.
  void check();

 signals:
  void changed();
  // The inputs or the default input changed since the last check (told once a check was made).
  void inputsChanged();

 private:
  struct Shared;
  void finish(std::uint64_t generation, MicrophoneCheckResult result);
  void named(std::uint64_t generation, const std::string& device);
  void configurationChanged();

  Scheduler& scheduler_;
  std::shared_ptr<Shared> shared_;
  // Opening a device can take the sound server a while: never on the thread that draws the windows.
  std::unique_ptr<SerialQueue> queue_;
  MicrophoneCheckResult result_;
  std::uint64_t generation_ = 0;
  std::string trying_;  // the input the running check opened
  // Set from the audio thread once the running check heard samples, silent ones included.
  std::shared_ptr<std::atomic<bool>> heardSamples_;
  TimerId deadline_ = 0;
};

}  // namespace koravo
