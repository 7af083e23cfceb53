/*
 * Prepares the attributes and argument vectors for posix_spawn, so that a child starts with a
 * clean signal state and apart from our process group.
 */
#include "platform/linux/process/spawn_attributes.h"

#include <csignal>

namespace koravo {

SpawnAttributes::SpawnAttributes(Detach detach, std::initializer_list<int> defaultSignals) {
  posix_spawnattr_init(&attr_);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : defaultSignals) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attr_, &none);
  posix_spawnattr_setsigdefault(&attr_, &defaults);
  int flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (detach == Detach::processGroup) {
    // Group 0 makes the child the leader of a new group whose id is its own pid.
    posix_spawnattr_setpgroup(&attr_, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  } else {
    flags |= POSIX_SPAWN_SETSID;
  }
  posix_spawnattr_setflags(&attr_, static_cast<short>(flags));
}

SpawnAttributes::~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }

// Only pointers are stored, so changing or destroying a string invalidates its entry.
std::vector<char*> execVector(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const auto& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace koravo
