/*
 * Builds the picker rows anew on each call, pairing a localized title with the fixed value behind
 * it.
 */
#include "KoravoCore/speech/speech_picker_items.h"

namespace koravo {

std::vector<SpeechLanguagePickerItem> speechLanguagePickerItems(DisplayLanguage language) {
  return {{localized("日本語", language), "ja-JP"}, {localized("英語", language), "en-US"}};
}

std::vector<SpeechProviderPickerItem> speechProviderPickerItems(DisplayLanguage language) {
  std::vector<SpeechProviderPickerItem> items;
  // The rows follow the order of kAllSpeechProviders.
  for (const auto provider : kAllSpeechProviders) items.push_back({title(provider, language), provider});
  return items;
}

}  // namespace koravo
