/*
 * Reduces the locale variables and the user's stored override to one display language. The
 * variables are read in one place and handed on as optional values, so the ranking itself depends
 * on its arguments alone. The ranked codes are then searched front to back, and the first one with
 * a known prefix decides.
 */
#include "KoravoCore/i18n/language_preferences.h"

#include <cstdlib>

namespace koravo {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// "ja_JP.UTF-8@mod" -> "ja_JP"; "C" and "POSIX" -> empty.
std::string languageCode(std::string_view locale) {
  const std::size_t cut = locale.find_first_of(".@");
  std::string code(locale.substr(0, cut));
  if (code == "C" || code == "POSIX") return {};
  return code;
}

// The view points into the environment's own storage, so it must be used before the variable is
// changed.
std::optional<std::string_view> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string_view(v);
}

}  // namespace

std::vector<std::string> preferredLanguagesFromEnvironment(std::optional<std::string_view> language,
                                                           std::optional<std::string_view> lcAll,
                                                           std::optional<std::string_view> lcMessages,
                                                           std::optional<std::string_view> lang) {
  // The locale in force for messages: the first of these that is set and not empty.
  std::string_view locale;
  for (const auto& v : {lcAll, lcMessages, lang}) {
    if (v && !v->empty()) {
      locale = *v;
      break;
    }
  }
  // An empty variable counts as unset: LC_ALL="" with LANG="en_US.UTF-8" gives "en_US".
  const std::string localeCode = languageCode(locale);
  std::vector<std::string> out;
  // As in the C library, LANGUAGE is only honoured when the locale itself is not "C".
  if (language && !language->empty() && !localeCode.empty()) {
    std::string_view rest = *language;
    // With LANGUAGE "en_US:C:ja" and LANG "ja_JP.UTF-8" the result is en_US, ja, ja_JP; empty
    // elements and "C" add nothing.
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      std::string code = languageCode(rest.substr(0, colon));
      if (!code.empty()) out.push_back(std::move(code));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // The locale comes last, as the fallback behind LANGUAGE. It may repeat a code already listed,
  // which changes nothing in a first-match search.
  if (!localeCode.empty()) out.push_back(localeCode);
  return out;
}

std::vector<std::string> systemPreferredLanguages() {
  return preferredLanguagesFromEnvironment(env("LANGUAGE"), env("LC_ALL"), env("LC_MESSAGES"), env("LANG"));
}

std::optional<DisplayLanguage> chooseLocalization(const std::vector<std::string>& preferred) {
  for (const std::string& code : preferred) {
    if (startsWith(code, "ja")) return DisplayLanguage::Japanese;
    if (startsWith(code, "en")) return DisplayLanguage::English;
  }
  return std::nullopt;
}

DisplayLanguage languageFromOverride(const std::optional<std::vector<std::string>>& overrideList) {
  if (!overrideList || overrideList->empty()) return DisplayLanguage::System;
  // Later elements are not looked at here, unlike in chooseLocalization: {"fr", "ja"} gives
  // System.
  const std::string& first = overrideList->front();
  if (startsWith(first, "ja")) return DisplayLanguage::Japanese;
  if (startsWith(first, "en")) return DisplayLanguage::English;
  return DisplayLanguage::System;
}

DisplayLanguage effectiveLanguageFor(const std::optional<std::vector<std::string>>& overrideList,
                                     const std::vector<std::string>& systemPreferred) {
  std::vector<std::string> preferred;
  if (overrideList) preferred = *overrideList;
  // Override codes go in front, so they win when they match; with override {"fr"} and desktop
  // {"en_US"} the search passes over "fr" and gives English.
  preferred.insert(preferred.end(), systemPreferred.begin(), systemPreferred.end());
  return chooseLocalization(preferred).value_or(DisplayLanguage::Japanese);
}

}  // namespace koravo
