#include "KoravoCore/links/link_voice_action.h"
#include "KoravoCore/speech/speech_provider.h"
#include "KoravoCore/speech/transcription_mode.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

constexpr auto ja = DisplayLanguage::Japanese;

TEST(SpeechProvider, RawValuesMatchExactly) {
  EXPECT_EQ(rawValue(SpeechProvider::apple), "apple");
  EXPECT_EQ(rawValue(SpeechProvider::avalon), "avalon");
  EXPECT_EQ(kAllSpeechProviders[0], SpeechProvider::apple);
  const std::pair<const char*, std::optional<SpeechProvider>> cases[] = {
      {"apple", SpeechProvider::apple}, {"avalon", SpeechProvider::avalon}, {"Avalon", std::nullopt},
      {"", std::nullopt},               {"avalon ", std::nullopt},
  };
  for (const auto& [raw, provider] : cases) EXPECT_EQ(speechProviderFromRawValue(raw), provider) << raw;
  EXPECT_EQ(title(SpeechProvider::apple, ja), "PocketSphinx（このパソコン）");
  EXPECT_EQ(title(SpeechProvider::avalon, ja), "Avalon（Aqua Voice）");
}

TEST(TranscriptionMode, RawValuesMatchExactlyWithLetterCase) {
  EXPECT_EQ(rawValue(TranscriptionMode::fast), "Fast");
  EXPECT_EQ(rawValue(TranscriptionMode::formatted), "Formatted");
  const std::pair<const char*, std::optional<TranscriptionMode>> cases[] = {
      {"Fast", TranscriptionMode::fast},
      {"Formatted", TranscriptionMode::formatted},
      {"fast", std::nullopt},
      {"formatted", std::nullopt},
      {"FAST", std::nullopt},
  };
  for (const auto& [raw, mode] : cases) EXPECT_EQ(transcriptionModeFromRawValue(raw), mode) << raw;
  EXPECT_EQ(title(TranscriptionMode::fast, ja), "すぐ入力");
  EXPECT_EQ(title(TranscriptionMode::formatted, ja), "言語モデルで整える");
}

TEST(LinkVoiceAction, RawValuesAndTitles) {
  EXPECT_EQ(linkVoiceActionFromRawValue("open"), LinkVoiceAction::open);
  EXPECT_EQ(linkVoiceActionFromRawValue("insert"), LinkVoiceAction::insert);
  EXPECT_EQ(linkVoiceActionFromRawValue("Insert"), std::nullopt);
  EXPECT_EQ(title(LinkVoiceAction::open, ja), "リンクを開く");
  EXPECT_EQ(title(LinkVoiceAction::insert, ja), "URLを入力する");
}

}  // namespace
}  // namespace koravo
