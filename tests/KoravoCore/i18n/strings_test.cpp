/*
 * Checks lookup in a table keyed by the Japanese text itself, which is why a missing entry can
 * fall back to showing the key.
 */
#include "KoravoCore/i18n/strings.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

TEST(StringTable, EnglishComesFromTheTableAndJapaneseIsTheKey) {
  EXPECT_EQ(localized("履歴", DisplayLanguage::English), "History");
  EXPECT_EQ(localized("履歴", DisplayLanguage::Japanese), "履歴");
  EXPECT_TRUE(hasEnglishText("履歴"));
}

TEST(StringTable, MissingTextIsShownAsWritten) {
  EXPECT_EQ(localized("存在しない文言", DisplayLanguage::English), "存在しない文言");
  EXPECT_FALSE(hasEnglishText("存在しない文言"));
}

}  // namespace
}  // namespace koravo
