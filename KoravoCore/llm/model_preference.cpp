/*
 * Converts the preference to and from its stored text and names it for the user; parsing compares
 * against rawValue, so both directions share one spelling.
 */
#include "KoravoCore/llm/model_preference.h"

namespace koravo {

std::string_view rawValue(ModelPreference preference) {
  switch (preference) {
    case ModelPreference::onDevice:
      return "onDevice";
    case ModelPreference::ownAPI:
      return "ownAPI";
  }
  return "onDevice";
}

std::optional<ModelPreference> modelPreferenceFromRawValue(std::string_view raw) {
  for (auto preference : kAllModelPreferences) {
    if (rawValue(preference) == raw) return preference;
  }
  // Matching is exact and case-sensitive: "ownapi" or an empty text gives none, and the caller
  // picks the fallback.
  return std::nullopt;
}

std::string label(ModelPreference preference, DisplayLanguage language) {
  switch (preference) {
    case ModelPreference::onDevice:
      return localized("パソコンの中（オンデバイスAI）", language);
    case ModelPreference::ownAPI:
      return localized("自分の API キー", language);
  }
  return {};
}

}  // namespace koravo
