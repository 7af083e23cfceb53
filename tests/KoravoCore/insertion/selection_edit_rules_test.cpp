// The Japanese rule edits through their public entry point, with the probe the editor makes.
#include "KoravoCore/insertion/selection_edit_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace koravo {
namespace {

struct RuleCase {
  const char* instruction;
  const char* selection;
  std::optional<std::string> expected;
};

class SelectionEditRulesTable : public testing::TestWithParam<RuleCase> {};

TEST_P(SelectionEditRulesTable, GivesTheRuleResult) {
  const RuleCase& c = GetParam();
  EXPECT_EQ(SelectionEditRules::apply(c.instruction, c.selection), c.expected)
      << c.instruction << " over " << c.selection;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionEditRulesTable,
    testing::Values(
        // Delete, whatever the selection, with punctuation, demonstratives and polite endings gone.
        RuleCase{"消して。", "何でも", ""}, RuleCase{"全部消してください", "何でも", ""},
        RuleCase{"削除お願いします", "何でも", ""}, RuleCase{"これを消去して", "", ""},
        // Katakana and hiragana: kanji words read, kana turned, Latin letters kept.
        RuleCase{"カタカナにして", "ひらがな", "ヒラガナ"},
        RuleCase{"これを全部カタカナにしてください", "abcとひらがな", "abcトヒラガナ"},
        RuleCase{"カタカナにして", "東京へ行く", "トウキョウヘイク"},
        RuleCase{"ひらがなにして", "カタカナとABC", "かたかなとABC"},
        // ICU's katakana-to-hiragana transform spells the long-vowel mark out.
        RuleCase{"平仮名にして", "東京タワー", "とうきょうたわあ"},
        RuleCase{"カタカナにして送って", "ひらがな", std::nullopt},
        // Width and case.
        RuleCase{"全角にして", "ABC", "ＡＢＣ"}, RuleCase{"半角にして", "ＡＢＣ１２３", "ABC123"},
        RuleCase{"半角に", "カタカナ", "ｶﾀｶﾅ"}, RuleCase{"全部大文字にして", "Straße abc", "STRASSE ABC"},
        RuleCase{"大文字にして", "abc", "ABC"}, RuleCase{"小文字に", "ABC Def", "abc def"},
        RuleCase{"ABCを小文字に", "ABC", std::nullopt},
        // Punctuation: commas and full stops go, the ASCII full stop and marks stay.
        RuleCase{"句読点を取って", "はい、そうです。OK.", "はいそうですOK."},
        RuleCase{"句読点なしにして", "あ，い．う,え！？", "あいうえ！？"},
        // One line.
        RuleCase{"一行にして", " 第一行 \n\n 第二行 ", "第一行第二行"},
        RuleCase{"改行を消して", "a\r\nb\u2028c", "abc"},
        // Bullet list.
        RuleCase{"箇条書きにして", "りんご、みかん、バナナ", "・りんご\n・みかん\n・バナナ"},
        RuleCase{"リストにして", "りんご\nみかん", "・りんご\n・みかん"},
        RuleCase{"箇条書きに", "りんごとみかん。", std::nullopt},
        RuleCase{"箇条書きに", "りんご、みかん、バナナを買う", std::nullopt},
        RuleCase{"箇条書きにして", "りんご", std::nullopt},
        // Empty and punctuation-only instructions, an empty selection.
        RuleCase{"", "あ", std::nullopt}, RuleCase{"。、！", "あ", std::nullopt},
        RuleCase{"カタカナにして", "", ""}, RuleCase{"箇条書きにして", "", std::nullopt}));

// The 20-character item limit: 20 is allowed, 21 is not.
TEST(SelectionEditRules, ListItemsMayHaveTwentyCharacters) {
  const std::string twenty = "あいうえおかきくけこさしすせそたちつてと";
  EXPECT_EQ(SelectionEditRules::bulletList(twenty + "、短い"), "・" + twenty + "\n・短い");
  EXPECT_EQ(SelectionEditRules::bulletList(twenty + "な、短い"), std::nullopt);
}

TEST(SelectionEditRules, InstructionsNormaliseAlike) {
  EXPECT_EQ(SelectionEditRules::normalize("全部大文字にして"), SelectionEditRules::normalize("大文字にして"));
  EXPECT_EQ(SelectionEditRules::normalize("選択した部分を、消してちょうだい！"), "消して");
  EXPECT_EQ(SelectionEditRules::normalize("ABCを小文字に"), "ABCを小文字に");
}

// The editor probes with "あ": every operation but the list answers it.
TEST(SelectionEditRules, ProbeWithOneKanaAnswersAllButTheList) {
  for (const char* instruction : {"消して", "カタカナに", "ひらがなに", "全角に", "半角に", "大文字に", "小文字に",
                                  "句読点を取って", "一行にして"}) {
    EXPECT_TRUE(SelectionEditRules::apply(instruction, "あ").has_value()) << instruction;
  }
  EXPECT_FALSE(SelectionEditRules::apply("箇条書きにして", "あ").has_value());
}

}  // namespace
}  // namespace koravo
