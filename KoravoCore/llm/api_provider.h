// The API services usable with the user's own key, with their addresses and suggested models.
#pragma once

#include "KoravoCore/i18n/strings.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

enum class APIProvider { openAI, openRouter, custom };

inline constexpr std::array<APIProvider, 3> kAllAPIProviders{APIProvider::openAI, APIProvider::openRouter,
                                                             APIProvider::custom};

// One model offered in the settings: `id` is what the service is sent; identity is `id`.
struct SuggestedModel {
  std::string id;
  std::string name;
  std::string note;  // a short Japanese remark, localized when shown

  friend bool operator==(const SuggestedModel&, const SuggestedModel&) = default;
};

// "openAI", "openRouter" or "custom": the provider's id, its stored form under "ai.provider", its key in
// "ai.models" and its secret-store account.
std::string_view rawValue(APIProvider provider);
std::optional<APIProvider> apiProviderFromRawValue(std::string_view raw);

// "OpenAI", "OpenRouter", or the localized "カスタム".
std::string displayName(APIProvider provider, DisplayLanguage language);
// The published API base address (version 1 path); none for a custom server.
std::optional<std::string> baseURL(APIProvider provider);
// What the key field shows while empty: the vendor's key prefix and three dots, or "API キー".
std::string keyPlaceholder(APIProvider provider, DisplayLanguage language);
// The catalogue in display order; none for a custom server. Notes are the Japanese texts.
const std::vector<SuggestedModel>& suggestedModels(APIProvider provider);
// The id of the first suggested model, or "" for a custom server.
std::string defaultModel(APIProvider provider);

}  // namespace koravo
