/*
 * Checks how speechLanguageForLocale maps a locale identifier to English or Japanese.
 */
#include "KoravoCore/formatting/speech_language.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

TEST(SpeechLanguage, EnglishOnlyWhenTheFirstPieceIsExactlyEn) {
  // The identifier is split at - and _, empty pieces are passed over and letter case is ignored,
  // so _en is English. eng is a different piece, ja-en starts with another one, and whatever is
  // not English falls back to Japanese.
  const std::pair<const char*, SpeechLanguage> cases[] = {
      {"en-US", SpeechLanguage::english},  {"en_GB", SpeechLanguage::english},
      {"EN", SpeechLanguage::english},     {"en", SpeechLanguage::english},
      {"_en", SpeechLanguage::english},    {"-_en-", SpeechLanguage::english},
      {"ja-JP", SpeechLanguage::japanese}, {"eng", SpeechLanguage::japanese},
      {"fr", SpeechLanguage::japanese},    {"", SpeechLanguage::japanese},
      {"--", SpeechLanguage::japanese},    {"e", SpeechLanguage::japanese},
      {"ja-en", SpeechLanguage::japanese},
  };
  for (const auto& [id, language] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(speechLanguageForLocale(id), language);
  }
}

}  // namespace
}  // namespace koravo
