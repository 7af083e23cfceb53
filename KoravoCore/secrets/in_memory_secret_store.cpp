/*
 * Keeps secrets in a mutex-guarded map that lives and dies with the object.
 */
#include "KoravoCore/secrets/in_memory_secret_store.h"

namespace koravo {

std::optional<std::string> InMemorySecretStore::read(std::string_view account) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(account);
  if (it == items_.end()) return std::nullopt;
  // Returns a copy, so the caller's value outlives the lock and later writes.
  return it->second;
}

void InMemorySecretStore::write(std::string_view value, std::string_view account) {
  std::lock_guard lock(mutex_);
  items_.insert_or_assign(std::string(account), std::string(value));
}

bool InMemorySecretStore::remove(std::string_view account) {
  std::lock_guard lock(mutex_);
  if (auto it = items_.find(account); it != items_.end()) items_.erase(it);
  // An unknown account also counts as removed.
  return true;
}

}  // namespace koravo
