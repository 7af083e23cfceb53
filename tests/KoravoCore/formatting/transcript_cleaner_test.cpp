/*
 * Checks the cleaning of a transcript and the test for a rewrite that has drifted from its source.
 * removeFillers() strips spoken fillers, similarity() scores two texts by the character pairs they
 * share, and divergedTooMuch() applies a length limit before it judges by similarity.
 */
#include "KoravoCore/formatting/transcript_cleaner.h"

#include "tests/support/repeated_text.h"

#include <gtest/gtest.h>

#include <string>

namespace koravo {
namespace {

using test::repeated;

// A clause starts at the beginning of the text, after a comma, after a sentence mark or on a new
// line, and a filler there goes together with its comma. Fillers in a row all go: あの、えー、まあ、雨
// leaves 雨.
TEST(TranscriptCleanerRemoveFillers, RemovesFillersFollowedByACommaAtClauseStarts) {
  const std::pair<std::string, std::string> cases[] = {
      {"えーと、今日は", "今日は"},
      {"今日は。 あの、明日", "今日は。明日"},
      {"えーと今日は", "えーと今日は"},  // no comma after the filler
      {"えーと、", ""},
      {"今日は、なんか、雨", "今日は、雨"},
      {"今日は\nまあ、雨", "今日は\n雨"},
      {"今日はあの、雨", "今日はあの、雨"},  // in the middle of a clause
      {"えっと、あの、その件です", "その件です"},
      {"um, so", "so"},
      {"Um, so", "Um, so"},  // case-sensitive
      {"はい、、そうです", "はい、そうです"},
      {"、はい", "はい"},
      {"はい。、そうです", "はい。そうです"},
      {"はい！ 、そうです", "はい！そうです"},
      {"  はい  ", "はい"},
      {"", ""},
      // Fillers in a row, white space of every kind around them, a filler at the very end.
      {"今日は。えー、えー、雨", "今日は。雨"},
      {"今日は。\u3000\tあの、\u3000雨", "今日は。雨"},
      {"今日は。\n なんか, 雨", "今日は。雨"},
      {"今日は！あの、", "今日は！"},
      {"あの、えー、まあ、雨", "雨"},
      {"雨。あの 、晴れ", "雨。あの 、晴れ"},  // white space before the comma
      {"雨。あのー、晴れ", "雨。晴れ"},         // the longer filler, not "あの" and a stray "ー"
  };
  for (const auto& [input, cleaned] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(TranscriptCleaner::removeFillers(input), cleaned);
  }
}

// abc has the pairs ab and bc, abd has ab and bd: one shared out of three distinct gives 1/3.
// Punctuation is dropped first, so 。、 has no pairs and scores 0 even against itself, while two
// equal single letters score 1.
TEST(TranscriptCleanerSimilarity, IsTheJaccardIndexOfCharacterBigrams) {
  struct Case {
    std::string a, b;
    double similarity;
  };
  const Case cases[] = {
      {"abc", "abd", 1.0 / 3.0},
      {"a", "a", 1.0},
      {"", "abc", 0.0},
      {"abc", "", 0.0},
      {"今日は、晴れ", "今日は晴れ", 1.0},
      {"a", "ab", 0.0},
      {"。、", "。、", 0.0},
      {"aaaa", "aa", 1.0},  // duplicate bigrams collapse
      {"👍🏽👍🏽", "👍🏽👍🏽", 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_DOUBLE_EQ(TranscriptCleaner::similarity(c.a, c.b), c.similarity);
  }
}

// Ten input characters allow 60 of output, and forty allow 80. Repeating the ten characters passes
// the similarity check because duplicate pairs collapse: 9 pairs against the same 9 plus こあ give
// 0.9. An input shorter than 8 characters skips that check.
TEST(TranscriptCleanerDivergedTooMuch, BoundsLengthThenSimilarity) {
  const std::string ten = "あいうえおかきくけこ";
  struct Case {
    const char* name;
    std::string output, input;
    bool drifted;
  };
  const Case cases[] = {
      {"empty output", "", ten, true},
      {"white-space output", " \n ", ten, true},
      {"60 characters for 10 go on to similarity, which is high", ten + repeated("あいうえおかきくけこ", 5),
       ten, false},
      {"61 characters for 10", ten + repeated("あいうえおかきくけこ", 5) + "さ", ten, true},
      {"80 characters for 40 are allowed", repeated(ten, 8), repeated(ten, 4), false},
      {"81 characters for 40 are not", repeated(ten, 8) + "あ", repeated(ten, 4), true},
      {"7 characters are never judged by similarity", "まったく別の文章です", "あいうえおかき", false},
      {"8 characters are", "まったく別の文章です", "あいうえおかきく", true},
      {"an unlike rewrite of a long text", "全然関係のない内容に書き換えた", ten, true},
      {"a close rewrite", "あいうえお、かきくけこ。", ten, false},
      {"input is trimmed before counting", "まったく別の文章です", "  あいうえおかき  ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TranscriptCleaner::divergedTooMuch(c.output, c.input), c.drifted);
  }
}

}  // namespace
}  // namespace koravo
