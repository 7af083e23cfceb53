// The one string table of the program: Japanese user texts are the keys, English the translations.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace koravo {

// The language texts are shown in. `System` is the user's choice "follow the desktop's languages"; it
// stands for whatever this run shows (currentDisplayLanguage()).
enum class DisplayLanguage { Japanese, English, System };

// The text in the requested language; a text missing from the table is shown as written.
std::string localized(std::string_view japanese, DisplayLanguage language);
// The text in the language of this run.
std::string localized(std::string_view japanese);

// True when the table holds an English text for this key.
bool hasEnglishText(std::string_view japanese);

// The whole English table (Japanese text -> English text).
const std::unordered_map<std::string, std::string>& englishStringTable();

// The language this run shows: fixed at start-up (a change takes effect at the next launch).
// Japanese until start-up sets it; never `System`.
DisplayLanguage currentDisplayLanguage();
void setCurrentDisplayLanguage(DisplayLanguage language);

// Stored forms of the user's choice: "system", "ja", "en".
std::string_view displayLanguageRawValue(DisplayLanguage language);
std::optional<DisplayLanguage> displayLanguageFromRawValue(std::string_view raw);

}  // namespace koravo
