// How much work follows recognition: the formatting rules alone (fast), or the rules and then the
// language model (formatted).
#pragma once

#include "KoravoCore/i18n/strings.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

enum class TranscriptionMode { fast, formatted };

inline constexpr std::array<TranscriptionMode, 2> kAllTranscriptionModes{TranscriptionMode::fast,
                                                                         TranscriptionMode::formatted};

// "Fast" or "Formatted"; also the mode's encoded form in any coder.
std::string_view rawValue(TranscriptionMode mode);
// Matches the raw values exactly, letter case included; any other text gives none.
std::optional<TranscriptionMode> transcriptionModeFromRawValue(std::string_view raw);
// As the settings window offers it: "すぐ入力", "言語モデルで整える".
std::string title(TranscriptionMode mode, DisplayLanguage language);

}  // namespace koravo
