// An in-memory keyring for tests: counts the calls per kind and answers with a chosen status when
// told to fail.
#pragma once

#include "platform/ports/keychain_port.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace koravo::fake {

class FakeKeychain final : public KeychainPort {
 public:
  ReadResult read(const std::string& service, const std::string& account) override;
  std::int32_t write(const std::string& service, const std::string& account, std::string_view data) override;
  std::int32_t remove(const std::string& service, const std::string& account) override;
  // As a read's failure, when reads are told to fail.
  std::int32_t peek(const std::string& service, const std::string& account) override;
  ReadResult unlockAndRead(const std::string& service, const std::string& account) override;

  // Stores bytes directly, as another program would.
  void put(const std::string& service, const std::string& account, std::string data);
  bool contains(const std::string& service, const std::string& account) const;

  // The next calls of that kind answer this status and change nothing; nullopt behaves normally.
  void failReads(std::optional<std::int32_t> status) { readFailure_ = status; }
  void failWrites(std::optional<std::int32_t> status) { writeFailure_ = status; }
  void failRemoves(std::optional<std::int32_t> status) { removeFailure_ = status; }

  // A locked keyring: each call that needs an item's secret shows the unlock prompt (counted), which unlocks
  // the keyring when `promptUnlocks`; closed, the call answers kAuthFailed. Reads whose prompt was closed
  // once answer so without a prompt until an unlock is asked for, as the desktop's backend does.
  void lock(bool promptUnlocks = false);
  void setPromptUnlocks(bool promptUnlocks) { promptUnlocks_ = promptUnlocks; }
  bool locked() const { return locked_; }
  int prompts() const { return prompts_; }

  int reads() const { return reads_; }
  int writes() const { return writes_; }
  int removes() const { return removes_; }

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
  std::optional<std::int32_t> readFailure_, writeFailure_, removeFailure_;
  int reads_ = 0, writes_ = 0, removes_ = 0;
  bool locked_ = false;
  bool promptUnlocks_ = false;
  bool readPromptClosed_ = false;
  int prompts_ = 0;

  // Whether the keyring is unlocked after the prompt, if one is needed. Called with the mutex held.
  bool unlockedByPrompt();
};

}  // namespace koravo::fake
