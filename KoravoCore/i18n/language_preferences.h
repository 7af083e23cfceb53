// How the language of a run is chosen from the user's override and the desktop's preferred languages,
// the way a platform picks among an application's localizations (Japanese is the source language).
#pragma once

#include "KoravoCore/i18n/strings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

// The desktop's preferred languages, best first, from LANGUAGE (a colon list), LC_ALL, LC_MESSAGES and
// LANG as the C library ranks them; "C" and "POSIX" name no language. Codes keep their region
// ("en_US"), lose their encoding and modifier.
std::vector<std::string> preferredLanguagesFromEnvironment(std::optional<std::string_view> language,
                                                           std::optional<std::string_view> lcAll,
                                                           std::optional<std::string_view> lcMessages,
                                                           std::optional<std::string_view> lang);
// The same, read from this process's environment.
std::vector<std::string> systemPreferredLanguages();

// The first preferred language that the application has texts for; none when no entry begins with
// "ja" or "en".
std::optional<DisplayLanguage> chooseLocalization(const std::vector<std::string>& preferred);

// The user's stored override (a list of codes, as written by the settings): its first element picks
// Japanese or English; anything else, an empty list or no list means "follow the desktop".
DisplayLanguage languageFromOverride(const std::optional<std::vector<std::string>>& overrideList);

// The language a run shows: the override's language when there is one, else the desktop's choice,
// else Japanese.
DisplayLanguage effectiveLanguageFor(const std::optional<std::vector<std::string>>& overrideList,
                                     const std::vector<std::string>& systemPreferred);

}  // namespace koravo
