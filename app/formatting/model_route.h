// The route of language-model work under the user's current settings and stored key, and the message
// that says why no model can be used. Main thread (they read the settings model).
#pragma once

#include "KoravoCore/llm/api_provider.h"
#include "KoravoCore/llm/apple_intelligence_readiness.h"
#include "KoravoCore/llm/model_routing.h"
#include "KoravoCore/secrets/secret_store.h"
#include "app/permissions/permission_status.h"

#include <optional>
#include <string>

namespace koravo {

class TandelSettings;

// The provider's stored key trimmed; none when there is none or it is only white space.
std::optional<std::string> providerAPIKey(APIProvider provider, SecretStore& store);
// From the application's secret store.
std::optional<std::string> providerAPIKey(APIProvider provider);

// On-device preference: the on-device model when it is available, else unavailable; the API is never
// chosen for it here. Own-API preference: the API when it can be called (a custom server needs no
// key), else the on-device model when available, else unavailable.
ModelRoute currentModelRoute(const TandelSettings& settings, SecretStore& store, bool onDeviceAvailable);
// Over the shared settings (or `settings`) and the application's secret store.
ModelRoute currentModelRoute(bool onDeviceAvailable, const TandelSettings* settings = nullptr);

// What is missing: the API address, the key or the model name for the own-API preference; for the
// on-device preference the readiness title and explanation.
std::string modelReadinessMessage(const TandelSettings& settings, AppleIntelligenceReadiness onDeviceReadiness,
                                  DisplayLanguage language);
// Over the shared settings and the shared on-device model, in the language of this run.
std::string modelReadinessMessage();

// Where text for the language model goes under the route, and what is missing when no model can be used:
// the language part of the permission status.
PermissionStatus::LanguagePart languagePart(const TandelSettings& settings, SecretStore& store, bool onDeviceAvailable,
                                            AppleIntelligenceReadiness onDeviceReadiness, DisplayLanguage language);

}  // namespace koravo
