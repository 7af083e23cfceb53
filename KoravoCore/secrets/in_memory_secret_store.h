// A secret store kept in memory only, for tests and tools that must not touch the user's keyring.
#pragma once

#include "KoravoCore/secrets/secret_store.h"

#include <map>
#include <mutex>

namespace koravo {

class InMemorySecretStore final : public SecretStore {
 public:
  std::optional<std::string> read(std::string_view account) override;
  void write(std::string_view value, std::string_view account) override;
  bool remove(std::string_view account) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> items_;
};

}  // namespace koravo
