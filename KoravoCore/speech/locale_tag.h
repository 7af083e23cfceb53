#pragma once
// Locale identifiers as BCP-47 language tags, so that "en_US" and "en-US" name the same language.

#include <string>
#include <string_view>

namespace koravo {

// "en_US" -> "en-US"; an empty or unreadable identifier gives "und".
std::string bcp47Identifier(std::string_view locale);

// The language code of the locale ("ja" for "ja_JP"); empty when it has none.
std::string languageCode(std::string_view locale);

}  // namespace koravo
