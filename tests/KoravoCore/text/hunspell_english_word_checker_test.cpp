/*
 * Checks that the spell checker passes English text and flags misspellings, and that it flags
 * nothing when its dictionary cannot be loaded. The first test needs the installed dictionary and
 * fails without it.
 */
#include "KoravoCore/text/hunspell_english_word_checker.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace koravo::text {
namespace {

TEST(HunspellEnglishWordCheckerTest, acceptsEnglishAndRejectsMisspellings) {
  const HunspellEnglishWordChecker& checker = HunspellEnglishWordChecker::shared();
  ASSERT_TRUE(checker.isLoaded()) << "hunspell-en-us is installed by scripts/setup";
  const struct {
    const char* text;
    bool spelledAsEnglish;
  } cases[] = {
      {"notion", true},      {"hello", true},  {"don't", true},  {"don’t", true},  {"'quoted'", true},
      {"hello world", true}, {"", true},       {"42", true},     {"...", true},    {"cotlin", false},
      {"figma", false},      {"hello wrld", false}, {"kubernetes", false},
  };
  // One bad word fails the whole text, as "hello wrld" shows, while text with no letters, such as
  // "42" or "", has nothing to misspell.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(checker.hasNoMisspelling(c.text), c.spelledAsEnglish);
  }
}

TEST(HunspellEnglishWordCheckerTest, withoutItsDictionaryEveryTextPasses) {
  const koravo::test::TempDir folder;
  const HunspellEnglishWordChecker checker((folder.path() / "missing.aff").string(),
                                           (folder.path() / "missing.dic").string());
  EXPECT_FALSE(checker.isLoaded());
  // The loaded checker rejects this same word, so passing here comes from the absent dictionary
  // alone.
  EXPECT_TRUE(checker.hasNoMisspelling("cotlin"));
}

}  // namespace
}  // namespace koravo::text
