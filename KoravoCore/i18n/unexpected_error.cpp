/*
 * Passes `where` on to the log, so the entry gets the caller's place, and returns the same
 * sentence for every exception.
 */
#include "KoravoCore/i18n/unexpected_error.h"

#include "KoravoCore/log/debug_log.h"

namespace koravo {

std::string unexpectedErrorText(const std::exception& error, std::string_view context, DisplayLanguage language,
                                std::source_location where) {
  debugLog(std::string(context) + ": " + error.what(), where);
  return localized("予期しないエラーが起きました", language);
}

}  // namespace koravo
