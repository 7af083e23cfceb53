/*
 * Covers the value types and checks around replacing selected text in a field. A snapshot holds
 * the field's text, the selection's offsets and the selected text, and yields the new field text
 * only if those agree with each other. After an insertion, another check looks for the inserted
 * text directly before the caret and reports its range, accepting canonically equivalent
 * spellings. Offsets are UTF-16 units throughout, and input that does not fit gives no value
 * instead of a clipped result.
 */
#include "KoravoCore/insertion/selection_edit.h"
#include "KoravoCore/insertion/text_before_caret.h"
#include "KoravoCore/text/canonical_equivalence.h"

#include <gtest/gtest.h>

#include <climits>

namespace koravo {
namespace {

TEST(SelectionEditSnapshot, ReplacingChecksTheSelectionAgainstTheText) {
  struct Case {
    const char* name;
    // Filled in the order text, start, length, selected text. In {"a👍🏽b", 1, 4, "👍🏽"} the
    // selection skips one unit and covers the emoji's four.
    SelectionEditSnapshot snapshot;
    // Matters for a selection of length 0: only when this is true may the replacement go in at a
    // bare caret.
    bool allowInsertion;
    std::optional<std::string> expected;
  };
  // "👍🏽" is four UTF-16 units; "é" written as e + U+0301 is two.
  const Case cases[] = {
      {"selectionInTheMiddle", {"今日は晴れ", 2, 1, "は"}, false, "今日がいい晴れ"},
      {"wholeText", {"abc", 0, 3, "abc"}, false, "がいい"},
      {"emojiWithModifier", {"a👍🏽b", 1, 4, "👍🏽"}, false, "aがいいb"},
      {"caretNotAllowed", {"abc", 1, 0, ""}, false, std::nullopt},
      {"caretAllowedInserts", {"abc", 1, 0, ""}, true, "aがいいbc"},
      {"caretAtTheEndAllowed", {"abc", 3, 0, ""}, true, "abcがいい"},
      {"negativeLocation", {"abc", -1, 1, ""}, true, std::nullopt},
      {"negativeLength", {"abc", 1, -1, ""}, true, std::nullopt},
      {"locationPastTheEnd", {"abc", 4, 0, ""}, true, std::nullopt},
      {"lengthPastTheEnd", {"abc", 2, 5, "c"}, false, std::nullopt},
      {"hugeOffsetsDoNotWrap", {"abc", LONG_MAX, LONG_MAX, ""}, true, std::nullopt},
      {"selectedTextIsNotTheTextThere", {"abc", 0, 1, "b"}, false, std::nullopt},
      {"startInsideASurrogatePair", {"👍x", 1, 2, "\xEF\xBF\xBDx"}, false, std::nullopt},
      {"endInsideASurrogatePair", {"x👍", 0, 2, "x\xEF\xBF\xBD"}, false, std::nullopt},
      {"combiningMarkKept", {"cafe\u0301!", 5, 1, "!"}, false, "cafe\u0301がいい"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bytes EF BF BD in the surrogate rows are U+FFFD, which stands for a lone half of a pair
    // once it is converted to UTF-8. The selected text could therefore seem to match, yet the
    // split must still be refused. The LONG_MAX row needs a bounds check that does not add start
    // and length first, since that sum overflows.
    EXPECT_EQ(c.snapshot.replacing("がいい", c.allowInsertion), c.expected);
  }
}

// Each unequal snapshot differs from s in a single field, so a comparison that left a field out
// would fail its own line. The parentheses keep the commas inside the braces from splitting the
// macro's arguments.
TEST(SelectionEditSnapshot, EqualOnlyWhenAllFourFieldsAreEqual) {
  const SelectionEditSnapshot s{"abc", 1, 1, "b"};
  EXPECT_EQ(s, (SelectionEditSnapshot{"abc", 1, 1, "b"}));
  EXPECT_NE(s, (SelectionEditSnapshot{"abd", 1, 1, "b"}));
  EXPECT_NE(s, (SelectionEditSnapshot{"abc", 2, 1, "b"}));
  EXPECT_NE(s, (SelectionEditSnapshot{"abc", 1, 0, "b"}));
  EXPECT_NE(s, (SelectionEditSnapshot{"abc", 1, 1, "c"}));
}

// The identifier has to match as a whole, so a longer one with the same beginning is refused, and
// so is an unknown application.
TEST(SelectionEditCompatibility, OnlyTheCodexAppPrefersTheClipboard) {
  EXPECT_TRUE(SelectionEditCompatibility::prefersStandardPaste(std::string("com.openai.codex")));
  EXPECT_FALSE(SelectionEditCompatibility::prefersStandardPaste(std::string("com.openai.codex.beta")));
  EXPECT_FALSE(SelectionEditCompatibility::prefersStandardPaste(std::string("org.gnome.TextEditor")));
  EXPECT_FALSE(SelectionEditCompatibility::prefersStandardPaste(std::nullopt));
}

TEST(SelectionEditResult, CaseNames) {
  EXPECT_EQ(selectionEditResultName(SelectionEditResult::applied), "applied");
  EXPECT_EQ(selectionEditResultName(SelectionEditResult::unchanged), "unchanged");
  EXPECT_EQ(selectionEditResultName(SelectionEditResult::changed), "changed");
  EXPECT_EQ(selectionEditResultName(SelectionEditResult::unavailable), "unavailable");
  EXPECT_EQ(selectionEditResultName(SelectionEditResult::unconfirmed), "unconfirmed");
}

TEST(InsertedTextBeforeCaret, FindsTheInsertionOnlyRightBeforeAPlainCaret) {
  struct Case {
    const char* name;
    std::string value;
    long location;
    long length;
    std::string inserted;
    // Start and length of the insertion as the field holds it, in UTF-16 units.
    std::optional<InsertedTextRange> range;
  };
  const Case cases[] = {
      {"caretRightAfter", "メモ：音声入力", 7, 0, "音声入力", InsertedTextRange{3, 4}},
      {"wholeField", "hello", 5, 0, "hello", InsertedTextRange{0, 5}},
      {"emojiCountsInUtf16Units", "ok 👍🏽", 7, 0, "👍🏽", InsertedTextRange{3, 4}},
      {"emptyInsertion", "hello", 5, 0, "", InsertedTextRange{5, 0}},
      {"insertedTextSelected", "hello", 0, 5, "hello", std::nullopt},
      {"caretAt3WithFiveUnitsInserted", "hello", 3, 0, "hello", std::nullopt},
      {"typedAfterTheInsertion", "hello!", 6, 0, "hello", std::nullopt},
      {"caretMovedAway", "hello world", 11, 0, "hello", std::nullopt},
      {"fieldHoldsItComposed", "x caf\u00e9", 6, 0, "cafe\u0301", InsertedTextRange{2, 4}},
      {"fieldHoldsItDecomposed", "cafe\u0301", 5, 0, "caf\u00e9", InsertedTextRange{0, 5}},
      {"sameLengthOtherCodePoints", "x\u212B", 2, 0, "\u00C5", InsertedTextRange{1, 1}},
      {"caretPastTheEndOfTheText", "hello", 9, 0, "hello", std::nullopt},
      {"negativeCaret", "hello", -3, 0, "", std::nullopt},
      {"hugeCaret", "hello", LONG_MAX, 0, "hello", std::nullopt},
      {"negativeLength", "hello", 5, -5, "hello", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(insertedTextBeforeCaret(c.value, c.location, c.length, c.inserted), c.range);
  }
}

// U+212B and U+00C5 both decompose to A plus a combining ring, so they are equal although their
// code points differ.
TEST(CanonicalEquivalence, ComposedAndDecomposedFormsAreTheSameText) {
  EXPECT_TRUE(text::canonicallyEquivalent("cafe\u0301", "caf\u00e9"));
  EXPECT_TRUE(text::canonicallyEquivalent("\u212B", "\u00C5"));
  EXPECT_FALSE(text::canonicallyEquivalent("cafe", "caf\u00e9"));
  // Compatibility forms are different text: full-width letters stay apart.
  EXPECT_FALSE(text::canonicallyEquivalent("\uFF21", "A"));
}

}  // namespace
}  // namespace koravo
