// Where the language-model work runs by the user's choice: the on-device model or the user's own API.
#pragma once

#include "KoravoCore/i18n/strings.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

enum class ModelPreference { onDevice, ownAPI };

inline constexpr std::array<ModelPreference, 2> kAllModelPreferences{ModelPreference::onDevice,
                                                                     ModelPreference::ownAPI};

// "onDevice" or "ownAPI"; also the preference's id and stored form under "ai.preference".
std::string_view rawValue(ModelPreference preference);
std::optional<ModelPreference> modelPreferenceFromRawValue(std::string_view raw);
// "パソコンの中（オンデバイスAI）" or "自分の API キー", localized.
std::string label(ModelPreference preference, DisplayLanguage language);

}  // namespace koravo
