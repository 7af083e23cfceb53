// A settings writer that fails on demand: while the gate is closed, each write of the store waits at it
// until the test passes it (it then reaches the disk as usual) or fails it, unless the test decided the
// next write before it came. An open gate lets every write through at once. It keeps every document it put
// on disk. It must outlive the store it writes for.
#pragma once

#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/support/atomic_file.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace koravo::test {

class GatedFileWriter {
 public:
  GatedFileWriter() = default;
  GatedFileWriter(const GatedFileWriter&) = delete;
  GatedFileWriter& operator=(const GatedFileWriter&) = delete;

  DefaultsStore::FileWriter writer() {
    return [this](const std::filesystem::path& file, std::string_view bytes) { return write(file, bytes); };
  }

  // The document of the write waiting at the gate, if one is. The store writes one at a time.
  std::optional<std::string> waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  // Waits up to `bound` for a write to wait at the gate; false when none came.
  bool awaitWrite(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, bound, [&] { return waiting_.has_value(); });
  }
  // Decide the waiting write; false when none waits.
  bool pass() { return decide(true); }
  bool fail() { return decide(false); }
  // The next write that comes to the closed gate is decided at once, without waiting.
  void decideNext(bool passes) {
    std::lock_guard lock(mutex_);
    preset_ = passes;
  }
  // Every document that reached the disk through the gate, in order.
  std::vector<std::string> documents() const {
    std::lock_guard lock(mutex_);
    return documents_;
  }
  // How many writes have ended, on disk or failed.
  std::size_t ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
  }

  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }

 private:
  std::error_code write(const std::filesystem::path& file, std::string_view bytes) {
    std::unique_lock lock(mutex_);
    if (!open_ && preset_) {
      const bool passes = *preset_;
      preset_.reset();
      if (!passes) {
        ++ended_;
        return std::make_error_code(std::errc::io_error);
      }
    } else if (!open_) {
      waiting_ = std::string(bytes);
      arrived_.notify_all();
      changed_.wait(lock, [&] { return open_ || decision_.has_value(); });
      const bool passes = decision_.value_or(true);
      waiting_.reset();
      decision_.reset();
      if (!passes) {
        ++ended_;
        return std::make_error_code(std::errc::io_error);
      }
    }
    const auto error = AtomicFile::write(file, bytes);
    if (!error) documents_.emplace_back(bytes);
    ++ended_;
    return error;
  }

  bool decide(bool passes) {
    std::lock_guard lock(mutex_);
    if (!waiting_ || decision_) return false;
    decision_ = passes;
    // Gone from view at once, so the next look finds only a write that came after it.
    waiting_.reset();
    changed_.notify_all();
    return true;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable arrived_;
  bool open_ = true;
  std::optional<std::string> waiting_;
  std::optional<bool> decision_;
  std::optional<bool> preset_;
  std::vector<std::string> documents_;
  std::size_t ended_ = 0;
};

}  // namespace koravo::test
