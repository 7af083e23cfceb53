/*
 * Lets ICU parse locale identifiers and returns either a language tag or the bare language code.
 */
#include "KoravoCore/speech/locale_tag.h"

#include <unicode/locid.h>

namespace koravo {

std::string bcp47Identifier(std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  // The copy supplies the terminating NUL that a string_view need not have.
  const icu::Locale parsed(std::string(locale).c_str());
  std::string tag = parsed.toLanguageTag<std::string>(status);
  if (U_FAILURE(status) || tag.empty()) return "und";
  return tag;
}

std::string languageCode(std::string_view locale) {
  const icu::Locale parsed(std::string(locale).c_str());
  if (parsed.isBogus()) return {};
  return parsed.getLanguage();
}

}  // namespace koravo
