// Which of a model's English corrections survive, and why a rewrite is refused.
#include "KoravoCore/formatting/english_typo_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace koravo {
namespace {

// The result is put together word by word from both texts, so one refused change does not discard
// the others: with "today" added at the end, "recieve" and "teh" are still corrected.
TEST(EnglishTypoFilter, KeepsOnlyCorrectionsOfMisspelledWords) {
  struct Case {
    const char* before;
    const char* corrected;
    const char* expected;
  };
  // Added words, added punctuation and changed numbers are refused, while a changed space inside
  // "10am" or "anymore" passes in the rows below. An empty correction leaves the text as it was.
  const Case cases[] = {
      {"I recieve teh files", "I receive the files", "I receive the files"},
      {"I recieve teh files", "I receive the files today", "I receive the files"},
      {"Its a nice day", "It's a nice day.", "It's a nice day"},
      {"see you tommorow", "see you tomorrow", "see you tomorrow"},
      {"teh", "the", "the"},
      {"cat", "dog", "cat"},
      {"room 101", "room 102", "room 101"},
      {"we meet at 10am", "we meet at 10 am", "we meet at 10 am"},
      {"not anymore", "not any more", "not any more"},
      {"not any more", "not anymore", "not anymore"},
      {"same text here", "same text here", "same text here"},
      {"keep every word", "", "keep every word"},
      {"hello world", "hello, world", "hello world"},
      {"I like it", "I really like it", "I like it"},
      {"phone me", "fone me", "fone me"},
  };
  for (const Case& c : cases) EXPECT_EQ(EnglishTypoFilter::apply(c.before, c.corrected), c.expected) << c.before;
}

// The tokens must lose nothing, because spaces, punctuation and the final newline have to survive
// being joined again. An apostrophe stays inside its word, and a run of spaces is one token.
TEST(EnglishTypoFilter, TokensJoinBackToTheText) {
  const std::string text = "Don't   stop, it’s 10am!\n";
  const auto tokens = EnglishTypoFilter::tokens(text);
  std::string joined;
  for (const auto& t : tokens) joined += t;
  EXPECT_EQ(joined, text);
  EXPECT_EQ(tokens[0], "Don't");
  EXPECT_EQ(tokens[1], "   ");
}

// "teh" to "the" is one swap, not two substitutions. For "ca" to "abc" full Damerau would give 2,
// by swapping to "ac" and then inserting b between the swapped letters; the variant used here may
// not edit a swapped pair again.
TEST(EnglishTypoFilter, DistanceCountsASwapOnce) {
  EXPECT_EQ(EnglishTypoFilter::editDistance("teh", "the"), 1U);
  EXPECT_EQ(EnglishTypoFilter::editDistance("", "abc"), 3U);
  EXPECT_EQ(EnglishTypoFilter::editDistance("abc", ""), 3U);
  EXPECT_EQ(EnglishTypoFilter::editDistance("kitten", "sitting"), 3U);
  EXPECT_EQ(EnglishTypoFilter::editDistance("ca", "abc"), 3U);  // optimal string alignment, not full Damerau
}

// An empty optional means the rewrite is accepted; otherwise the string is the exact reason, so
// changing its wording breaks these rows.
TEST(EnglishRewriteCheck, NamesWhyARewriteIsRefused) {
  const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
      {"Here is the report.", "Please find the attached file with the report.", "元に無い内容が増えた"},
      {"The attachment is below.", "The attachment is below, kindly.", std::nullopt},
      {"Can we move the meeting to Friday?", "We will move the meeting to Friday.", "質問が質問でなくなった"},
      {"Can we move the meeting to Friday?", "Could we please move the meeting to Friday.", std::nullopt},
      {"Can we move it?", "Could you move it?", std::nullopt},
      // Content stems: budget, review, meeting, friday, project; 2 of 5 kept is too few, 3 of 5 enough.
      {"budget review meeting friday project", "budget review gardening tools", "元の文から離れすぎ"},
      {"budget review meeting friday project", "budget review meeting", std::nullopt},
      {"ok see you", "something completely different", std::nullopt},
  };
  for (const auto& [original, output, expected] : cases) {
    EXPECT_EQ(EnglishRewriteCheck::problem(original, output), expected) << original << " -> " << output;
  }
  // Both forms of "meeting" shrink to the same five letters and merge in the set, while "the",
  // "and" and "please" do not count as content.
  EXPECT_EQ(EnglishRewriteCheck::contentWords("The meetings and meeting, please!"), (std::set<std::string>{"meeti"}));
}

}  // namespace
}  // namespace koravo
