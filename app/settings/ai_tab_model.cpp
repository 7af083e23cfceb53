/*
 * Derives what the AI tab shows from the settings and the secret store, read anew at each call;
 * the key counter is the one value it keeps and changes itself. Model names and keys are both
 * filed under a provider's raw value. The status line first works out the current route and then
 * words either that route or the reason there is none.
 */
#include "app/settings/ai_tab_model.h"

#include "KoravoCore/i18n/unexpected_error.h"
#include "KoravoCore/llm/model_routing.h"
#include "app/formatting/model_route.h"
#include "app/shell/keychain_error.h"
#include "app/shell/tandel_settings.h"

#include <exception>

namespace koravo {

AITabModel::AITabModel(TandelSettings& settings, SecretStore& secrets, std::function<bool()> onDeviceAvailable,
                       std::function<AppleIntelligenceReadiness()> onDeviceReadiness)
    : settings_(settings),
      secrets_(secrets),
      onDeviceAvailable_(std::move(onDeviceAvailable)),
      onDeviceReadiness_(std::move(onDeviceReadiness)) {}

APIProvider AITabModel::provider() const { return settings_.apiProvider(); }

bool AITabModel::hasKey() const { return providerAPIKey(provider(), secrets_).has_value(); }

bool AITabModel::baseURLProblem() const {
  return provider() == APIProvider::custom && !settings_.customBaseURL().empty() &&
         !settings_.languageModelConfiguration().baseURL().has_value();
}

AppleIntelligenceReadiness AITabModel::appleReadiness() const {
  return onDeviceReadiness_ ? onDeviceReadiness_() : AppleIntelligenceReadiness::unknown;
}

std::optional<std::string> AITabModel::statusLine() const {
  // An empty callback counts as no on-device model; calling an empty std::function would throw.
  const bool onDevice = onDeviceAvailable_ && onDeviceAvailable_();
  const ModelRoute route = currentModelRoute(settings_, secrets_, onDevice);
  const ModelPreference preference = settings_.modelPreference();
  const DisplayLanguage language = currentDisplayLanguage();
  if (route.kind == ModelRoute::Kind::unavailable) {
    if (preference == ModelPreference::onDevice) return std::nullopt;
    // Readiness is asked for only here, when no route exists and the user did not choose the
    // on-device model.
    return modelReadinessMessage(settings_, appleReadiness(), language);
  }
  return ModelRouting::statusLine(preference, route, settings_.languageModelConfiguration().destinationName(language),
                                  language);
}

std::string AITabModel::readModel(APIProvider provider) const {
  const auto& models = settings_.apiModels();
  const auto found = models.find(std::string(rawValue(provider)));
  return found == models.end() ? std::string() : found->second;
}

void AITabModel::writeModel(APIProvider provider, const std::string& model) {
  // The settings take the whole map, so one entry is changed in a copy and the other providers'
  // names go back as they were.
  auto models = settings_.apiModels();
  models[std::string(rawValue(provider))] = model;
  settings_.setApiModels(models);
}

std::optional<std::string> AITabModel::saveKey(const std::string& key, APIProvider provider) {
  try {
    secrets_.write(key, rawValue(provider));
  } catch (const KeychainError& error) {
    return error.description();
  } catch (const std::exception& error) {
    return unexpectedErrorText(error, "[Settings] the API key was not saved");
  }
  // Reached only when the write did not throw, so a refused key does not make the form start
  // afresh.
  ++keyRevision_;
  return std::nullopt;
}

void AITabModel::deleteKey(APIProvider provider) {
  secrets_.remove(rawValue(provider));
  ++keyRevision_;
}

}  // namespace koravo
