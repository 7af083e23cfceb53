/*
 * Reads, writes and removes secrets in the keyring and remembers per account what was learned.
 * read() answers from the cache or else asks the keyring, recording a result or a failure status;
 * write() and remove() go to the keyring first and then bring the memory in line. One mutex guards
 * both maps and is not held during keyring calls, so a slow keyring does not hold up reads of
 * cached accounts.
 */
#include "app/shell/keychain_secret_store.h"

#include "KoravoCore/text/utf8.h"
#include "app/shell/keychain_error.h"

namespace koravo {

KeychainSecretStore::KeychainSecretStore(std::string service, KeychainPort& keychain, LogFn log)
    : service_(std::move(service)), keychain_(keychain), log_(std::move(log)) {}

std::optional<std::string> KeychainSecretStore::read(std::string_view account) {
  {
    std::lock_guard lock(mutex_);
    // An entry without a value is a hit too, so an account known to have no key is not looked up
    // again.
    if (auto it = cache_.find(account); it != cache_.end()) return it->second;
  }
  const std::string key(account);
  KeychainPort::ReadResult result = keychain_.read(service_, key);
  std::optional<std::string> value;
  if (result.status == keychain_status::kSuccess) {
    // Data that is not valid UTF-8 leaves value empty and is cached below as no key.
    if (text::isValidUtf8(result.data)) value = std::move(result.data);
  } else if (result.status != keychain_status::kItemNotFound) {
    if (log_) log_("[Keychain] 読めなかった（status " + std::to_string(result.status) + "）");
    std::lock_guard lock(mutex_);
    readFailures_.insert_or_assign(key, result.status);
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  cache_.insert_or_assign(key, value);
  readFailures_.erase(key);
  return value;
}

std::optional<std::int32_t> KeychainSecretStore::readFailure(std::string_view account) const {
  std::lock_guard lock(mutex_);
  if (auto it = readFailures_.find(account); it != readFailures_.end()) return it->second;
  return std::nullopt;
}

void KeychainSecretStore::write(std::string_view value, std::string_view account) {
  const std::string key(account);
  const std::int32_t status = keychain_.write(service_, key, value);
  if (status != keychain_status::kSuccess) throw KeychainError(status);
  std::lock_guard lock(mutex_);
  cache_.insert_or_assign(key, std::string(value));
  readFailures_.erase(key);
}

bool KeychainSecretStore::remove(std::string_view account) {
  const std::string key(account);
  const std::int32_t status = keychain_.remove(service_, key);
  if (status == keychain_status::kSuccess || status == keychain_status::kItemNotFound) {
    std::lock_guard lock(mutex_);
    // An empty entry is stored instead of erasing the old one, so the next read returns none
    // without asking the keyring.
    cache_.insert_or_assign(key, std::nullopt);
    readFailures_.erase(key);
    return true;
  }
  if (log_) log_("[Keychain] 削除できなかった（status " + std::to_string(status) + "）");
  std::lock_guard lock(mutex_);
  cache_.erase(key);
  return false;
}

}  // namespace koravo
