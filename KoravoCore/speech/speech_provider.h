// Which recognizer turns a dictation into text: on the device, or the outside Avalon service.
#pragma once

#include "KoravoCore/i18n/strings.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

enum class SpeechProvider { apple, avalon };

inline constexpr std::array<SpeechProvider, 2> kAllSpeechProviders{SpeechProvider::apple, SpeechProvider::avalon};

// "apple" or "avalon".
std::string_view rawValue(SpeechProvider provider);
// Matches the raw values exactly; any other text gives none.
std::optional<SpeechProvider> speechProviderFromRawValue(std::string_view raw);
// As the settings window lists it: "PocketSphinx（このパソコン）", "Avalon（Aqua Voice）".
std::string title(SpeechProvider provider, DisplayLanguage language);

}  // namespace koravo
