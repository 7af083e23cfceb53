// The one string table of the program: Japanese user texts are the keys, English the translations.
#pragma once

#include <string>
#include <string_view>

namespace koravo {

enum class DisplayLanguage { Japanese, English };

// The text in the requested language; a text missing from the table is shown as written.
std::string localized(std::string_view japanese, DisplayLanguage language);

// True when the table holds an English text for this key.
bool hasEnglishText(std::string_view japanese);

}  // namespace koravo
