// The Japanese typo fix keeps only the model's replacements that sound like what they replace.
#include "KoravoCore/insertion/typo_fix_merge.h"

#include <gtest/gtest.h>

#include <string>

namespace koravo::SelectionEditor {
namespace {

TEST(TypoFixMerge, KeepsOnlySoundAlikeReplacements) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"会議の資料", "会議の資料", "会議の資料"},
      // Added and dropped words are undone.
      {"会議の資料です", "明日の会議の資料です", "会議の資料です"},
      {"会議の資料です", "会議資料です", "会議の資料です"},
      // A wrong kanji with the same reading is fixed; a different-sounding word is not.
      {"機械を見る", "機会を見る", "機会を見る"},
      {"会議に出る", "授業に出る", "会議に出る"},
      // Two fixes, each judged between the unchanged characters around it.
      {"機械があれば講演に行く", "機会があれば公園に行く", "機会があれば公園に行く"},
      {"機械があれば講演に行く", "機会があれば図書館に行く", "機会があれば講演に行く"},
      // Punctuation alone: between readable characters the new mark wins, with nothing readable it stays.
      {"はい、そうです", "はい。そうです", "はい。そうです"},
      {"!?", "！？", "!?"},
  };
  for (const auto& [source, corrected, expected] : cases) {
    EXPECT_EQ(mergeTypoFixes(source, corrected), expected) << source << " -> " << corrected;
  }
}

TEST(TypoFixMerge, SoundsAlikeAllowsSmallReadingDifferences) {
  EXPECT_TRUE(soundsAlike("機械", "機会"));
  EXPECT_TRUE(soundsAlike("こうえん", "こおえん"));  // one letter in a short key
  EXPECT_FALSE(soundsAlike("会議", "授業"));
  EXPECT_FALSE(soundsAlike("、", "。"));  // no reading at all
  EXPECT_EQ(editDistance("kaigi", "kaigo"), 1U);
  EXPECT_EQ(editDistance("", "abc"), 3U);
  EXPECT_EQ(editDistance("あいう", "あう"), 1U);
}

}  // namespace
}  // namespace koravo::SelectionEditor
