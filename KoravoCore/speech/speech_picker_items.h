// The choices of the pickers for the dictation language and the speech provider, shared by the
// settings and the history's re-transcription.
#pragma once

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/speech/speech_provider.h"

#include <string>
#include <vector>

namespace koravo {

struct SpeechLanguagePickerItem {
  std::string title;       // in the display language
  std::string identifier;  // "ja-JP", "en-US"
};

struct SpeechProviderPickerItem {
  std::string title;
  SpeechProvider provider;
};

// "日本語" (ja-JP), then "英語" (en-US).
std::vector<SpeechLanguagePickerItem> speechLanguagePickerItems(DisplayLanguage language = DisplayLanguage::System);
// "PocketSphinx（このパソコン）" (apple), then "Avalon（Aqua Voice）" (avalon).
std::vector<SpeechProviderPickerItem> speechProviderPickerItems(DisplayLanguage language = DisplayLanguage::System);

}  // namespace koravo
