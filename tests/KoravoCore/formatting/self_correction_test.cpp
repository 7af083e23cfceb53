/*
 * Checks that SelfCorrection::apply folds a spoken correction, a phrase followed by a cue such as
 * いや違う and its replacement, into the sentence that was meant.
 */
#include "KoravoCore/formatting/self_correction.h"

#include "tests/support/repeated_text.h"

#include <gtest/gtest.h>

#include <string>

namespace koravo {
namespace {

using test::repeated;

struct Case {
  const char* name;
  std::string input;
  std::string corrected;
};

// The words after the last particle before the cue give way to the correction: 10時 after は becomes
// 11時です. When that particle is の and the correction has a の of its own, the cut moves back to an
// earlier particle, or to the start of the phrase if there is none. A particle with a single
// character after it, as in 集合は駅, does not count, so the whole phrase goes.
TEST(SelfCorrection, ReplacesTheWrongWordsAfterTheCue) {
  const Case cases[] = {
      {"after the last particle", "明日の会議は10時、いや違う、11時です", "明日の会議は11時です"},
      {"last particle の, correction without の", "東京の渋谷、いや違う、新宿", "東京の新宿"},
      {"last particle の, correction with の", "東京の渋谷、いや違う、大阪の梅田", "大阪の梅田"},
      {"の with an earlier particle to fall back to", "私は東京の渋谷、いや違う、大阪の梅田",
       "私は大阪の梅田"},
      {"bare correction word after hiragana replaces the phrase", "明日は晴れ、訂正、雨", "雨"},
      {"cue uses the particle rule", "明日は晴れ、あ、違う、雨", "明日は雨"},
      {"bare correction word after a particle uses the particle rule", "会議は、訂正、打ち合わせは3時",
       "打ち合わせは3時"},
      {"bare correction word after kanji uses the particle rule", "会議は3時、訂正します、4時", "会議は4時"},
      {"じゃなくて", "集合は駅、じゃなくて、公園", "集合は駅、じゃなくて、公園"},
      {"えっと、じゃなくて", "集合は東京駅、えっと、じゃなくて、新宿駅", "集合は新宿駅"},
      {"a particle needs two characters after it", "集合は駅、えっと、じゃなくて、公園", "公園"},
      {"cue at the very end", "明日行きます、いや違う、", "明日行きます"},
      {"cue at the end followed by spaces", "明日行きます、いや違う、  ", "明日行きます"},
      {"nothing before the cue", "いや違う、東京", "いや違う、東京"},
      {"nothing before the cue in its sentence", "了解。いや違う、東京", "了解。いや違う、東京"},
      {"phrase is itself a correction word", "訂正、違う、雨", "訂正、違う、雨"},
      {"two corrections in one text", "会議は3時、いや違う、4時。場所は東京の渋谷、いや違う、新宿",
       "会議は4時。場所は東京の新宿"},
      {"no cue", "今日はいい天気です", "今日はいい天気です"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SelfCorrection::apply(c.input), c.corrected);
  }
}

TEST(SelfCorrection, ExaminesAtMostEightCues) {
  const std::string skipped = "了解。いや違う、";
  const std::string correction = "東京の渋谷、いや違う、新宿";
  // A cue with nothing to correct still uses up one of the eight. After seven of them the real cue
  // is the eighth and is applied; after eight it is the ninth and is ignored.
  EXPECT_EQ(SelfCorrection::apply(repeated(skipped, 7) + correction), repeated(skipped, 7) + "東京の新宿");
  EXPECT_EQ(SelfCorrection::apply(repeated(skipped, 8) + correction), repeated(skipped, 8) + correction);
}

}  // namespace
}  // namespace koravo
