/*
 * Keeps secrets in a map keyed by service and account and imitates a keyring that may be locked.
 * Reads, writes and removals count themselves, answer a forced failure first, and only then look
 * at the items and the lock. Calls that need the secret share one prompt helper, which may unlock
 * the keyring for all later calls.
 */
#include "platform/fake/fake_keychain.h"

namespace koravo::fake {

// Counts a prompt only while locked. With `promptUnlocks_` false each call counts one more and
// fails; with it true the first call clears `locked_`, so later ones succeed uncounted.
bool FakeKeychain::unlockedByPrompt() {
  if (!locked_) return true;
  ++prompts_;
  if (promptUnlocks_) locked_ = false;
  return !locked_;
}

KeychainPort::ReadResult FakeKeychain::read(const std::string& service, const std::string& account) {
  std::lock_guard lock(mutex_);
  ++reads_;
  if (readFailure_) return {*readFailure_, {}};
  auto it = items_.find({service, account});
  if (it == items_.end()) return {keychain_status::kItemNotFound, {}};
  // After one closed prompt, reads stop here: two reads of a locked item give 2 reads but 1
  // prompt. A missing item was already answered above, without a prompt.
  if (locked_ && readPromptClosed_) return {keychain_status::kAuthFailed, {}};
  if (!unlockedByPrompt()) {
    readPromptClosed_ = true;
    return {keychain_status::kAuthFailed, {}};
  }
  return {keychain_status::kSuccess, it->second};
}

std::int32_t FakeKeychain::peek(const std::string& service, const std::string& account) {
  std::lock_guard lock(mutex_);
  if (readFailure_) return *readFailure_;
  if (!items_.contains({service, account})) return keychain_status::kItemNotFound;
  return locked_ ? keychain_status::kAuthFailed : keychain_status::kSuccess;
}

KeychainPort::ReadResult FakeKeychain::unlockAndRead(const std::string& service, const std::string& account) {
  {
    // Released before read() takes the same mutex.
    std::lock_guard lock(mutex_);
    readPromptClosed_ = false;
  }
  return read(service, account);
}

void FakeKeychain::lock(bool promptUnlocks) {
  std::lock_guard guard(mutex_);
  locked_ = true;
  promptUnlocks_ = promptUnlocks;
  readPromptClosed_ = false;
}

std::int32_t FakeKeychain::write(const std::string& service, const std::string& account, std::string_view data) {
  std::lock_guard lock(mutex_);
  ++writes_;
  if (writeFailure_) return *writeFailure_;
  if (!unlockedByPrompt()) return keychain_status::kAuthFailed;
  items_[{service, account}] = std::string(data);
  return keychain_status::kSuccess;
}

std::int32_t FakeKeychain::remove(const std::string& service, const std::string& account) {
  std::lock_guard lock(mutex_);
  ++removes_;
  if (removeFailure_) return *removeFailure_;
  // Only an existing item needs the prompt; an absent one gives kItemNotFound even while locked.
  if (items_.contains({service, account}) && !unlockedByPrompt()) return keychain_status::kAuthFailed;
  return items_.erase({service, account}) != 0 ? keychain_status::kSuccess : keychain_status::kItemNotFound;
}

void FakeKeychain::put(const std::string& service, const std::string& account, std::string data) {
  std::lock_guard lock(mutex_);
  items_[{service, account}] = std::move(data);
}

bool FakeKeychain::contains(const std::string& service, const std::string& account) const {
  std::lock_guard lock(mutex_);
  return items_.count({service, account}) != 0;
}

}  // namespace koravo::fake
