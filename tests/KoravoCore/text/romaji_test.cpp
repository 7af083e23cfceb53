#include "KoravoCore/text/romaji.h"

#include <gtest/gtest.h>

namespace koravo::text {
namespace {

struct LatinCase {
  std::u16string kana;
  std::string latin;
};

TEST(KanaToLatin, WritesHepburnWithMacronsForLongVowels) {
  const LatinCase cases[] = {
      {u"", ""},
      {u"トウキョウ", "tōkyō"},
      {u"とうきょう", "tōkyō"},
      {u"オオサカ", "ōsaka"},
      {u"ラーメン", "rāmen"},
      {u"シンジュク", "shinjuku"},
      {u"チガウ", "chigau"},
      {u"ツヅク", "tsuzuku"},
      {u"フジサン", "fujisan"},
      {u"ジャヂャ", "jaja"},
      {u"ティーシャツ", "tīshatsu"},
      {u"ファイル", "fairu"},
      {u"ヴァイオリン", "vaiorin"},
      {u"センセイ", "sensei"},  // えい stays two vowels
      {u"ヲ", "wo"},  // the particle keeps its w, so it never reads as a lone vowel
      {u"ホンヲヨム", "honwoyomu"},
      {u"ハ", "ha"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.latin);
    EXPECT_EQ(kanaToLatin(c.kana), c.latin);
  }
}

TEST(KanaToLatin, LeavesEverySmallTsuAsAMarkForTheReader) {
  EXPECT_EQ(kanaToLatin(u"キッテ"), "ki~tsute");
  EXPECT_EQ(kanaToLatin(u"マッチャ"), "ma~tsucha");
  EXPECT_EQ(kanaToLatin(u"ッ"), "~tsu");
  EXPECT_EQ(kanaToLatin(u"あっ"), "a~tsu");
  // The mark is never lengthened into "~tsū" by a following vowel or long mark.
  EXPECT_EQ(kanaToLatin(u"ッウ"), "~tsuu");
  EXPECT_EQ(kanaToLatin(u"ッー"), "~tsu");
}

TEST(KanaToLatin, CopiesCharactersThatAreNotKana) {
  EXPECT_EQ(kanaToLatin(u"カA1"), "kaA1");
  EXPECT_EQ(kanaToLatin(u"カ😀"), "ka😀");
}

TEST(IsAllKana, AcceptsHiraganaKatakanaAndTheLongMarkOnly) {
  EXPECT_TRUE(isAllKana(u"ひらがなカタカナー"));
  EXPECT_FALSE(isAllKana(u""));
  EXPECT_FALSE(isAllKana(u"カタ・カナ"));
  EXPECT_FALSE(isAllKana(u"漢字"));
  EXPECT_FALSE(isAllKana(u"かa"));
}

}  // namespace
}  // namespace koravo::text
