// Keeps a second copy of the application from running beside the first for the same support folder: an
// exclusive advisory lock on "dictation.lock", held for the life of the process. The system drops the
// lock when the process ends, so a crashed instance never blocks the next launch.
#pragma once

#include <filesystem>

namespace koravo {

class SingleInstanceGuard {
 public:
  static constexpr const char* kLockFileName = "dictation.lock";

  SingleInstanceGuard() = default;
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // True when this process now holds the lock in `folder` (or already held one); false when another
  // process holds it. A folder or file that cannot be made or opened, or any other locking failure,
  // throws std::system_error. New folders are made 0700, a new lock file 0600.
  bool acquire(const std::filesystem::path& folder);

  int descriptor() const { return descriptor_; }

 private:
  int descriptor_ = -1;
};

}  // namespace koravo
