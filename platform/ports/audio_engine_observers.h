#pragma once
// The configuration-change observers of an audio engine, safe to use from any thread. Observers are called
// outside the lock, so one may add or remove observers while it runs.

#include <cstddef>
#include <map>
#include <mutex>

#include "platform/ports/audio_engine.h"

namespace koravo {

class AudioEngineObservers {
 public:
  AudioEngine::ObserverId add(AudioEngine::Observer observer);
  void remove(AudioEngine::ObserverId id);
  // Calls every observer on the calling thread.
  void notify();
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  AudioEngine::ObserverId nextId_ = 1;
  std::map<AudioEngine::ObserverId, AudioEngine::Observer> observers_;
};

}  // namespace koravo
