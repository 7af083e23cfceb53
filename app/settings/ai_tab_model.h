// What the AI tab derives from the settings and the secret store, and its key operations: the model name
// per provider, whether a key is stored, whether the custom address is usable, the status line, saving
// and deleting a provider's key. Main thread.
#pragma once

#include "KoravoCore/llm/api_provider.h"
#include "KoravoCore/llm/apple_intelligence_readiness.h"
#include "KoravoCore/secrets/secret_store.h"

#include <functional>
#include <optional>
#include <string>

namespace koravo {

class TandelSettings;

class AITabModel {
 public:
  AITabModel(TandelSettings& settings, SecretStore& secrets, std::function<bool()> onDeviceAvailable,
             std::function<AppleIntelligenceReadiness()> onDeviceReadiness);

  TandelSettings& settings() const { return settings_; }
  // Bumped by every successful save and by every delete: the form starts afresh on each change.
  int keyRevision() const { return keyRevision_; }

  APIProvider provider() const;
  bool hasKey() const;
  // The custom provider with a typed address that gives no usable base address; an empty one never is.
  bool baseURLProblem() const;
  // Where text goes, or why the own API is not used; none when the on-device model is chosen and the
  // route is the on-device model or nothing.
  std::optional<std::string> statusLine() const;
  AppleIntelligenceReadiness appleReadiness() const;

  // The model name stored for `provider` ("" when none); writing stores the text exactly as typed.
  std::string readModel(APIProvider provider) const;
  void writeModel(APIProvider provider, const std::string& model);

  // None when stored; else the error's text (the stored key then stays as it was).
  std::optional<std::string> saveKey(const std::string& key, APIProvider provider);
  void deleteKey(APIProvider provider);

 private:
  TandelSettings& settings_;
  SecretStore& secrets_;
  std::function<bool()> onDeviceAvailable_;
  std::function<AppleIntelligenceReadiness()> onDeviceReadiness_;
  int keyRevision_ = 0;
};

}  // namespace koravo
