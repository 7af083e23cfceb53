// The language of a dictation, told from the recognition locale identifier; it picks the clean-up,
// the formatting rules and the wording of the formatting instructions.
#pragma once

#include <string_view>

namespace koravo {

enum class SpeechLanguage { japanese, english };

// "en", "en-US", "en_GB", "EN" give english; everything else, the empty identifier included, japanese.
SpeechLanguage speechLanguageForLocale(std::string_view localeIdentifier);

}  // namespace koravo
