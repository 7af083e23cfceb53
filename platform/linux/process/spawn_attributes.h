#pragma once
// What every child we start with posix_spawn shares: no signal blocked, the given signals back at their
// default action, and its own process group or session so that it is apart from ours.

#include <spawn.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace koravo {

class SpawnAttributes {
 public:
  enum class Detach { processGroup, session };

  SpawnAttributes(Detach detach, std::initializer_list<int> defaultSignals);
  ~SpawnAttributes();
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// The strings as the null-terminated vector exec takes; valid while the strings are.
std::vector<char*> execVector(const std::vector<std::string>& strings);

}  // namespace koravo
