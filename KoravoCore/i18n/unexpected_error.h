// The text a window shows for an exception that no component describes: its own words (a library's,
// in English) go to the debug log, never to the user.
#pragma once

#include "KoravoCore/i18n/strings.h"

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace koravo {

// Logs "<context>: <what()>" and returns "予期しないエラーが起きました" in `language`.
std::string unexpectedErrorText(const std::exception& error, std::string_view context,
                                DisplayLanguage language = DisplayLanguage::System,
                                std::source_location where = std::source_location::current());

}  // namespace koravo
