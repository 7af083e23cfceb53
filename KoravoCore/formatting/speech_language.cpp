#include "KoravoCore/formatting/speech_language.h"

namespace koravo {

SpeechLanguage speechLanguageForLocale(std::string_view localeIdentifier) {
  // Only the first non-empty piece between "-" and "_" counts, so "_en" is English too.
  std::string_view rest = localeIdentifier;
  while (!rest.empty() && (rest.front() == '-' || rest.front() == '_')) rest.remove_prefix(1);
  const std::string_view first = rest.substr(0, rest.find_first_of("-_"));
  const bool english =
      first.size() == 2 && (first[0] == 'e' || first[0] == 'E') && (first[1] == 'n' || first[1] == 'N');
  return english ? SpeechLanguage::english : SpeechLanguage::japanese;
}

}  // namespace koravo
