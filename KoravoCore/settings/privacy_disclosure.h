// The figures the privacy texts state to the user: how much of the input field is read as context and
// how long the history keeps audio and text.
#pragma once

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/llm/model_routing.h"

#include <string>

namespace koravo::PrivacyDisclosure {

inline constexpr int contextCharacterCount = 400;
inline constexpr int audioRetentionDays = 7;
inline constexpr int historyEntryLimit = 1000;
inline constexpr double audioRetentionInterval = 604800;

// Where text for the language model goes: "なし" on the device or with no model, else the destination
// and what is sent to it.
std::string modelLine(const ModelRoute& route, const std::string& destination, bool readsContext,
                      DisplayLanguage language = DisplayLanguage::System);

}  // namespace koravo::PrivacyDisclosure
