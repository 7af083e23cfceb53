/*
 * Decides whether language-model work goes to the user's API, to the on-device model or nowhere,
 * and words the reason when it goes nowhere. The functions taking settings and a store do the
 * work; the shorter overloads fill in the shared objects. `languagePart` joins both halves: it
 * computes the route and asks for the readiness message only when that route is unavailable.
 */
#include "app/formatting/model_route.h"

#include "KoravoCore/text/utf8.h"
#include "app/formatting/on_device_model.h"
#include "app/shell/keychain_secret_store.h"
#include "app/shell/tandel_settings.h"

namespace koravo {

std::optional<std::string> providerAPIKey(APIProvider provider, SecretStore& store) {
  const auto secret = store.read(rawValue(provider));
  if (!secret) return std::nullopt;
  // White space around a pasted key is dropped here, so a stored value of blanks counts as no key,
  // both for routing and for callers that send it.
  std::string key = text::trimmed(*secret);
  if (key.empty()) return std::nullopt;
  return key;
}

std::optional<std::string> providerAPIKey(APIProvider provider) {
  return providerAPIKey(provider, KeychainSecretStore::shared());
}

ModelRoute currentModelRoute(const TandelSettings& settings, SecretStore& store, bool onDeviceAvailable) {
  // Returns before the secret store is read, so the on-device preference never needs a key lookup.
  if (settings.modelPreference() == ModelPreference::onDevice) {
    return onDeviceAvailable ? ModelRoute::onDevice() : ModelRoute::unavailable();
  }
  const APIConfiguration configuration = settings.languageModelConfiguration();
  // Routing needs only the presence of a key, so the key itself goes no further than this line.
  const bool hasKey = providerAPIKey(configuration.provider, store).has_value();
  return ModelRouting::decide(ModelPreference::ownAPI, onDeviceAvailable, configuration.canCall(hasKey), hasKey);
}

ModelRoute currentModelRoute(bool onDeviceAvailable, const TandelSettings* settings) {
  return currentModelRoute(settings ? *settings : TandelSettings::shared(), KeychainSecretStore::shared(),
                           onDeviceAvailable);
}

std::string modelReadinessMessage(const TandelSettings& settings, AppleIntelligenceReadiness onDeviceReadiness,
                                  DisplayLanguage language) {
  if (settings.modelPreference() == ModelPreference::onDevice) return failureReason(onDeviceReadiness, language);
  const APIConfiguration configuration = settings.languageModelConfiguration();
  // The checks run in a fixed order and name one problem at a time. With a valid address but
  // neither model name nor key, the model name is reported; once it is filled in, the next call
  // reports the key. The key message is reached by elimination, as this function does not look the
  // key up, so it suits only callers that already know the API cannot be called.
  if (!configuration.baseURL()) return localized("APIの接続先URLを確認してください。設定の「AI」で変更できます", language);
  if (!configuration.resolvedModel().empty()) {
    return localized("APIキーが未設定です。設定の「AI」で保存してください", language);
  }
  return localized("APIのモデル名が未設定です。設定の「AI」で入力してください", language);
}

std::string modelReadinessMessage() {
  return modelReadinessMessage(TandelSettings::shared(), OnDeviceModel::readiness(), currentDisplayLanguage());
}

PermissionStatus::LanguagePart languagePart(const TandelSettings& settings, SecretStore& store, bool onDeviceAvailable,
                                            AppleIntelligenceReadiness onDeviceReadiness, DisplayLanguage language) {
  const ModelRoute route = currentModelRoute(settings, store, onDeviceAvailable);
  switch (route.kind) {
    case ModelRoute::Kind::api:
      return {LanguageState::api(settings.languageModelConfiguration().destinationName(language)), std::nullopt};
    case ModelRoute::Kind::onDevice:
      return {LanguageState{LanguageState::Kind::appleIntelligence, {}}, std::nullopt};
    // Leaves the switch for the shared return below, which pairs a default state with the message.
    case ModelRoute::Kind::unavailable:
      break;
  }
  return {LanguageState{}, modelReadinessMessage(settings, onDeviceReadiness, language)};
}

}  // namespace koravo
