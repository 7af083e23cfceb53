/*
 * Registers callbacks under ids counted up from 1 and calls them in that order, since the map
 * sorts by id.
 */
#include "platform/ports/audio_engine_observers.h"

#include <vector>

namespace koravo {

AudioEngine::ObserverId AudioEngineObservers::add(AudioEngine::Observer observer) {
  std::lock_guard guard(mutex_);
  const AudioEngine::ObserverId id = nextId_++;
  observers_.emplace(id, std::move(observer));
  return id;
}

void AudioEngineObservers::remove(AudioEngine::ObserverId id) {
  std::lock_guard guard(mutex_);
  // An unknown or already removed id is ignored.
  observers_.erase(id);
}

void AudioEngineObservers::notify() {
  std::vector<AudioEngine::Observer> observers;
  {
    std::lock_guard guard(mutex_);
    // An observer removed after this copy still runs in this round; one added waits for the next.
    for (auto& [id, observer] : observers_) observers.push_back(observer);
  }
  for (auto& observer : observers) observer();
}

size_t AudioEngineObservers::size() const {
  std::lock_guard guard(mutex_);
  return observers_.size();
}

}  // namespace koravo
