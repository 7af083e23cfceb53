// English edit instructions: normalising, naming the edit, and the edits made without a model.
#include "KoravoCore/formatting/english_edit_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace koravo {
namespace {

using C = EnglishEditCommand;

// Punctuation turns into word breaks, so "What’s" becomes "what s" and "ALL-CAPS" two words.
// Polite words go from both ends, but a text that is nothing else, like "please", keeps its word.
TEST(EnglishEditCommand, NormalizeDropsPolitenessAndPunctuation) {
  const std::pair<const char*, const char*> cases[] = {
      {"Hey, could you make it ALL-CAPS, please?", "make it all caps"},
      {"What’s this mean?", "what s this mean"},
      {"ok so can you please make it shorter for me thanks", "make it shorter"},
      {"please", "please"},
      {"  Let's   shorten\tit  ", "shorten it"},
      {"?!", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(C::normalize(input), expected) << input;
}

TEST(EnglishEditCommand, ParseNamesTheEdit) {
  // An instruction that names no single known edit must give nullopt rather than the nearest
  // guess: "fix the typos" is an edit while "typos" alone is not, and "shorter but more detail"
  // pulls two ways.
  const std::pair<const char*, std::optional<C>> cases[] = {
      {"fix the typos", C::fixTypos},
      {"typos", std::nullopt},
      {"proofread this", C::fixTypos},
      {"what does this mean", C::explain},
      {"can you explain it", C::explain},
      {"translate to Japanese", C::toJapanese},
      {"in English please", C::toEnglish},
      {"make it an email", C::email},
      {"reply to this email", std::nullopt},
      {"bullet points", C::bullets},
      {"make it a list", C::bullets},
      {"numbered bullets", std::nullopt},
      {"make a numbered list", std::nullopt},
      {"more professional", C::polite},
      {"less formal", C::casual},
      {"not so formal", std::nullopt},
      {"make it friendlier", std::nullopt},
      {"tl;dr", C::shorten},
      {"shorter but more detail", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    const auto parsed = C::parse(input);
    // Presence is compared first, so a missing or unexpected result is reported and the values are
    // read only when both exist.
    EXPECT_EQ(parsed.has_value(), expected.has_value()) << input;
    if (parsed && expected) {
      EXPECT_EQ(static_cast<C::Kind>(*parsed), static_cast<C::Kind>(*expected)) << input;
    }
  }
}

// Covers the edits made by rule: deletion, letter case, punctuation, line breaks and lists. Line
// breaks and the white space around them shrink to one space, so "a\n\n b" gives "a b".
TEST(EnglishEditRules, DirectEditsNeedNoModel) {
  struct Case {
    const char* instruction;
    const char* selection;
    // A value is the new text for the selection. nullopt means the rules make no edit, as for
    // "delete the first sentence", which concerns only part of the selection.
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"delete this", "Some text", ""},
      {"Please get rid of the selected text", "Some text", ""},
      {"delete the first sentence", "Some text", std::nullopt},
      {"make it uppercase", "Hello there", "HELLO THERE"},
      {"all caps", "Hello", "HELLO"},
      {"convert this to lower case", "Hello THERE", "hello there"},
      {"lowercase", "ABC", "abc"},
      {"remove all the punctuation", "Hi, it's me!", "Hi it's me"},
      {"no punctuation", "“Yes” (he said); 'ok'", "Yes he said ok"},
      {"put it on one line", "a\n\n b", "a b"},
      {"remove the line breaks", "one\ntwo\r\nthree", "one two three"},
      {"join lines", " x \n y", "x y"},
      {"turn this into a list", "eggs, milk, and bread.", "- eggs\n- milk\n- bread"},
      {"make it a list", "Buy eggs, milk and bread", std::nullopt},
      {"make it more polite", "Send it", std::nullopt},
      {"", "text", std::nullopt},
      {"...", "text", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(EnglishEditRules::apply(c.instruction, c.selection), c.expected) << c.instruction;
}

// The separator found decides the split. With a semicolon, "milk or bread" stays one item; with
// commas, a last "and" without its own comma stays inside, as in "bread and butter". Without
// either, "eggs and milk" splits at "and".
TEST(EnglishEditRules, BulletsReadListsOnly) {
  // Old marks such as "1.", "2)", "*" and "•" are replaced by "- ". Sentences, long items and
  // single words give nullopt, so prose is not cut into bullets.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"eggs, milk, and bread.", "- eggs\n- milk\n- bread"},
      {"eggs and milk", "- eggs\n- milk"},
      {"eggs, milk, bread and butter", "- eggs\n- milk\n- bread and butter"},
      {"eggs; milk or bread", "- eggs\n- milk or bread"},
      {"eggs; or milk", "- eggs\n- milk"},
      {"Buy eggs, milk and bread", std::nullopt},
      {"I went home. Then I slept", std::nullopt},
      {"1. apples\n2) pears", "- apples\n- pears"},
      {"- one\n* two\n• three", "- one\n- two\n- three"},
      {"first line here\nthis line has far too many words to be a list item in any way", std::nullopt},
      {"eggs, fresh organic free range milk", std::nullopt},
      {"apples", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(EnglishEditRules::bullets(input), expected) << input;
}

}  // namespace
}  // namespace koravo
