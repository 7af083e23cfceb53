/*
 * Maps providers to raw text and back, and to a localized title.
 */
#include "KoravoCore/speech/speech_provider.h"

namespace koravo {

std::string_view rawValue(SpeechProvider provider) {
  switch (provider) {
    case SpeechProvider::apple:
      return "apple";
    case SpeechProvider::avalon:
      return "avalon";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "apple";
}

std::optional<SpeechProvider> speechProviderFromRawValue(std::string_view raw) {
  // Searching through rawValue keeps both directions in step; a provider absent from the array
  // could not be read back.
  for (auto provider : kAllSpeechProviders) {
    if (rawValue(provider) == raw) return provider;
  }
  return std::nullopt;
}

std::string title(SpeechProvider provider, DisplayLanguage language) {
  switch (provider) {
    case SpeechProvider::apple:
      return localized("PocketSphinx（このパソコン）", language);
    case SpeechProvider::avalon:
      return localized("Avalon（Aqua Voice）", language);
  }
  return {};
}

}  // namespace koravo
