/*
 * Checks PasteService::replaceTextBeforeCursor, which looks for a given text directly before the
 * caret, selects it and puts a replacement in its place, or retypes with Backspace when the field
 * cannot be verified and the caller allows that. Nearly all scenarios are rows of a table that
 * run() plays on a fresh desk, comparing the completion result, the field, the keys, the typed
 * text and the pastes. The keyboard fake records keys without editing the field, so expected
 * values often still show the old text.
 */
#include "app/insertion/paste_service.h"
#include "tests/app/insertion/paste_desk.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using std::chrono::milliseconds;
using Key = PasteKeyboardPort::Key;
using Range = AccessibleTextPort::Range;
using Field = fake::FakeAccessibleText::Field;
using ReplaceResult = PasteService::ReplaceResult;

const FrontApp kEditor{100, std::string("org.kde.kwrite"), "kwrite", 0x100};
const FrontApp kOther{300, std::string("org.example.Other"), "other", 0x300};

struct Desk : test::PasteDesk {
  // Kept as a list so that a completion called twice, or not at all, can be detected.
  std::vector<ReplaceResult> results;

  Desk() { front.setFront(kEditor); }
  // Built directly from kEditor, so no saveTarget call is needed and the target stays the editor
  // even when another application is in front.
  PasteService::Target target() const { return {kEditor.pid, kEditor.bundleIdentifier, kEditor}; }
  void replace(const std::string& inserted, const std::string& replacement, bool retype) {
    service.replaceTextBeforeCursor(target(), inserted, replacement, retype,
                                    [this](ReplaceResult r) { results.push_back(r); });
    // Long enough for the delayed steps, such as the multiline paste, to finish before a test
    // looks at the results.
    scheduler.advance(milliseconds(1000));
  }
};

// One row of a table: the field at the start, the request, an optional disturbance and the
// expected outcome.
struct Case {
  const char* name;
  std::string value;
  Range caret;
  std::string inserted;
  std::string replacement;
  // Whether the service may fall back to Backspace keys when it cannot check or change the field
  // through accessibility.
  bool retype;
  std::function<void(Desk&, Field&)> setup;
  ReplaceResult result;
  // Empty when the field's value is expected to be unreadable afterwards.
  std::optional<std::string> valueAfter;
  std::size_t backspaces;
  std::string typed;
  std::size_t pastes;
  std::optional<Range> selectionAfter;  // checked when given
};

void run(const Case& c) {
  SCOPED_TRACE(c.name);
  Desk d;
  auto field = d.ax.addField(kEditor.pid, c.value, c.caret);
  // The field is held by a shared pointer, so a setup may remove it from the application and its
  // value can still be checked below.
  if (c.setup) c.setup(d, *field);
  d.replace(c.inserted, c.replacement, c.retype);
  // Fatal, because the next line indexes the first result.
  ASSERT_EQ(d.results.size(), 1u) << "the completion runs exactly once";
  EXPECT_EQ(d.results[0], c.result) << PasteService::replaceResultName(d.results[0]);
  EXPECT_EQ(field->value, c.valueAfter);
  // Compares the entire key list, so any key other than Backspace fails too.
  EXPECT_EQ(d.keyboard.keys, std::vector<Key>(c.backspaces, Key::Backspace));
  EXPECT_EQ(d.keyboard.typed(), c.typed);
  EXPECT_EQ(d.keyboard.chords.size(), c.pastes);
  if (c.selectionAfter) {
    EXPECT_EQ(field->selection, c.selectionAfter);
  }
}

TEST(ReplaceTextBeforeCursor, ReadableFieldIsSelectedAndReplaced) {
  // メモ：音声入力 has seven units, and 音声入力 takes the last four, so the selection must become {3, 4}
  // before the single Backspace. In the composed case the field holds x café in six units with é
  // as one, while the inserted text spells it with a combining mark and has five. The replaced
  // part has to start at 2, as measured in the field; counting back five would start at 1 and
  // swallow the space.
  const Case cases[] = {
      {"emptyReplacementSelectsAndPressesBackspaceOnce", "メモ：音声入力", {7, 0}, "音声入力", "", true, {},
       ReplaceResult::replaced, "メモ：音声入力", 1, "", 0, Range{3, 4}},
      {"replacementIsWrittenThroughAccessibility", "メモ：えーと音声", {8, 0}, "えーと音声", "音声", true, {},
       ReplaceResult::replaced, "メモ：音声", 0, "", 0, std::nullopt},
      {"emojiWithModifierAndCombiningMark", "ok 👍🏽 café", {12, 0}, "👍🏽 cafe\u0301", "了解", false, {},
       ReplaceResult::replaced, "ok 了解", 0, "", 0, std::nullopt},
      {"fieldHoldsTheTextComposed", "x caf\u00e9", {6, 0}, "cafe\u0301", "tea", false, {},
       ReplaceResult::replaced, "x tea", 0, "", 0, std::nullopt},
      {"multilineReplacementIsPastedAfterOneBackspace", "abc", {3, 0}, "abc", "一行目\n二行目", false, {},
       ReplaceResult::replaced, "abc", 1, "", 1, Range{0, 3}},
  };
  for (const Case& c : cases) run(c);
}

TEST(ReplaceTextBeforeCursor, TextThatIsNotRightBeforeAPlainCaretIsNotFound) {
  // Retyping is allowed in each row and still no key is sent: the field was readable and did not
  // hold the text there, so Backspace would delete something else. With the caret at 3, five
  // inserted units cannot fit before it. The negative caret is paired with an empty inserted text,
  // which gives a comparison nothing to disagree with.
  const Case cases[] = {
      {"insertedTextSelected", "hello", {0, 5}, "hello", "", true, {}, ReplaceResult::notFound, "hello", 0, "", 0,
       Range{0, 5}},
      {"caretAt3WithFiveUnitsInserted", "hello", {3, 0}, "hello", "", true, {}, ReplaceResult::notFound, "hello", 0,
       "", 0, Range{3, 0}},
      {"typedAfterTheInsertion", "hello!", {6, 0}, "hello", "", true, {}, ReplaceResult::notFound, "hello!", 0, "",
       0, Range{6, 0}},
      {"changedByTheUser", "help", {4, 0}, "hello", "", true, {}, ReplaceResult::notFound, "help", 0, "", 0,
       std::nullopt},
      {"caretOffsetPastTheText", "hello", {42, 0}, "hello", "", true, {}, ReplaceResult::notFound, "hello", 0, "", 0,
       std::nullopt},
      {"negativeCaretOffset", "hello", {-7, 0}, "", "x", true, {}, ReplaceResult::notFound, "hello", 0, "", 0,
       std::nullopt},
  };
  for (const Case& c : cases) run(c);
}

TEST(ReplaceTextBeforeCursor, UnreadableOrUnwritableFieldsRetypeOnlyWhenAllowed) {
  auto noField = [](Desk& d, Field&) { d.ax.removeField(kEditor.pid); };
  auto noValue = [](Desk&, Field& f) { f.value.reset(); };
  auto noSelection = [](Desk&, Field& f) { f.selection.reset(); };
  // Refuses the selecting step, so nothing is selected when the fallback begins. writeRefused
  // below lets the selection succeed and fails only the write, which changes how many Backspaces
  // are needed.
  auto rangeRefused = [](Desk&, Field& f) { f.rangeError = AccessibleTextPort::kErrorFailed; };
  auto writeRefused = [](Desk&, Field& f) { f.setError = AccessibleTextPort::kErrorFailed; };
  // Backspaces count user-visible characters: the emoji with its skin tone, the space, the
  // accented e and the exclamation mark make 4, although they take 8 UTF-16 units. When the range
  // cannot be set, five Backspaces are sent and the replacement is then written at the caret. The
  // fake keys delete nothing, so hello becomes hellohi and the typed text stays empty.
  const Case cases[] = {
      {"noFocusedFieldRetypesOneBackspacePerCharacter", "", {0, 0}, "👍🏽 e\u0301!", "ok", true, noField,
       ReplaceResult::retyped, "", 4, "ok", 0, std::nullopt},
      {"noFocusedFieldWithoutRetypingPressesNothing", "", {0, 0}, "hello", "ok", false, noField,
       ReplaceResult::unverifiable, "", 0, "", 0, std::nullopt},
      {"unreadableValueRetypes", "", {0, 0}, "hello", "", true, noValue, ReplaceResult::retyped, std::nullopt, 5, "", 0,
       std::nullopt},
      {"unreadableSelectionWithoutRetyping", "hello", {5, 0}, "hello", "", false, noSelection,
       ReplaceResult::unverifiable, "hello", 0, "", 0, std::nullopt},
      {"rangeThatCannotBeSetRetypes", "hello", {5, 0}, "hello", "hi", true, rangeRefused, ReplaceResult::retyped,
       "hellohi", 5, "", 0, std::nullopt},
      {"rangeThatCannotBeSetWithoutRetyping", "hello", {5, 0}, "hello", "hi", false, rangeRefused,
       ReplaceResult::unverifiable, "hello", 0, "", 0, Range{5, 0}},
      // The write fails after the selection: one Backspace removes the selected text, then the
      // replacement goes the delivery road (which types it, since the field refuses writes).
      {"refusedWriteAfterSelectingRetypes", "hello", {5, 0}, "hello", "hi", true, writeRefused,
       ReplaceResult::retyped, "hello", 1, "hi", 0, std::nullopt},
      {"refusedWriteWithoutRetypingLeavesTheTextSelected", "hello", {5, 0}, "hello", "hi", false, writeRefused,
       ReplaceResult::unverifiable, "hello", 0, "", 0, Range{0, 5}},
  };
  for (const Case& c : cases) run(c);
}

TEST(ReplaceTextBeforeCursor, NoKeyIsSentUnlessTheTargetIsInFront) {
  auto otherInFront = [](Desk& d, Field&) { d.front.setFront(kOther); };
  auto noFieldOtherInFront = [](Desk& d, Field&) {
    d.ax.removeField(kEditor.pid);
    d.front.setFront(kOther);
  };
  // In front for the first check, gone by the time the key would go out.
  auto leavesBeforeTheKey = [](Desk& d, Field&) {
    d.front.onFrontmost([&d](int call) {
      if (call >= 2) d.front.setFrontFromHook(kOther);
    });
  };
  auto leavesDuringBackspaces = [](Desk& d, Field&) {
    d.ax.removeField(kEditor.pid);
    // The expected two Backspaces fit one front check at the start and one before each key: calls
    // 1 to 3 see the editor, and call 4 sees the other application and stops the run.
    d.front.onFrontmost([&d](int call) {
      if (call >= 4) d.front.setFrontFromHook(kOther);
    });
  };
  auto keysUnavailable = [](Desk& d, Field&) {
    d.ax.removeField(kEditor.pid);
    d.keyboard.available = false;
  };
  // When the front changes between selecting and deleting, the caret must return to {5, 0}, so
  // that the user's next key does not overwrite a selection they never made. When it changes
  // halfway through the Backspaces, the replacement is not typed either, and the result is
  // unverifiable.
  const Case cases[] = {
      {"emptyReplacementBehindAnotherWindow", "hello", {5, 0}, "hello", "", true, otherInFront,
       ReplaceResult::unverifiable, "hello", 0, "", 0, Range{5, 0}},
      {"multilineReplacementBehindAnotherWindow", "hello", {5, 0}, "hello", "a\nb", true, otherInFront,
       ReplaceResult::unverifiable, "hello", 0, "", 0, Range{5, 0}},
      {"writeBehindAnotherWindow", "hello", {5, 0}, "hello", "hi", true, otherInFront, ReplaceResult::unverifiable,
       "hello", 0, "", 0, Range{5, 0}},
      {"retypeBehindAnotherWindow", "", {0, 0}, "hello", "hi", true, noFieldOtherInFront, ReplaceResult::unverifiable,
       "", 0, "", 0, std::nullopt},
      {"frontChangesBetweenSelectingAndBackspacePutsTheCaretBack", "hello", {5, 0}, "hello", "", true,
       leavesBeforeTheKey, ReplaceResult::unverifiable, "hello", 0, "", 0, Range{5, 0}},
      {"frontChangesDuringTheBackspaces", "", {0, 0}, "hello", "hi", true, leavesDuringBackspaces,
       ReplaceResult::unverifiable, "", 2, "", 0, std::nullopt},
      {"noKeyboard", "", {0, 0}, "hello", "hi", true, keysUnavailable, ReplaceResult::unverifiable, "", 0, "", 0,
       std::nullopt},
  };
  for (const Case& c : cases) run(c);
}

TEST(ReplaceTextBeforeCursor, AFieldThatSelectsSomethingElseGetsNothingWrittenOrDeleted) {
  // The field accepts the request but ends up with {0, 2} selected, where world would be {6, 5}.
  // Deleting then would hit the wrong text.
  auto selectsElsewhere = [](Desk&, Field& f) { f.rangeLie = Range{0, 2}; };
  auto liesAboutTheSelectedText = [](Desk&, Field& f) {
    f.reportedSelectedText = "not what was asked";
  };
  // Retyping is allowed in both rows and must still not happen. In the second row the range is
  // right and only the reported text is wrong, and the caret goes back to 11.
  const Case cases[] = {
      {"selectsAnotherRange", "hello world", {11, 0}, "world", "", true, selectsElsewhere, ReplaceResult::unverifiable,
       "hello world", 0, "", 0, std::nullopt},
      {"reportsAnotherSelectedText", "hello world", {11, 0}, "world", "planet", true, liesAboutTheSelectedText,
       ReplaceResult::unverifiable, "hello world", 0, "", 0, Range{11, 0}},
  };
  for (const Case& c : cases) run(c);
}

TEST(ReplaceTextBeforeCursor, MultilineReplacementIsReportedOnlyOnceThePasteWentOut) {
  Desk d;
  auto field = d.ax.addField(kEditor.pid, "abc", {3, 0});
  // Called on the service directly, because Desk::replace would advance the clock past the delay
  // this test has to stop inside.
  d.service.replaceTextBeforeCursor(d.target(), "abc", "x\ny", false, [&](ReplaceResult r) { d.results.push_back(r); });
  EXPECT_EQ(d.keyboard.keys, std::vector<Key>{Key::Backspace});
  EXPECT_TRUE(d.results.empty());
  // One millisecond short of the delay: the Backspace is out and the paste is not, so no result
  // has been reported yet.
  d.scheduler.advance(PasteService::kMultilinePasteDelay - milliseconds(1));
  EXPECT_TRUE(d.keyboard.chords.empty());
  d.front.setFront(kOther);  // the user switched windows in the meantime
  d.scheduler.advance(milliseconds(1));
  EXPECT_TRUE(d.keyboard.chords.empty());
  // The front application is checked again when the delay ends. The Backspace cannot be taken
  // back, so the outcome is unverifiable, and the clipboard was never borrowed.
  EXPECT_EQ(d.results, std::vector<ReplaceResult>{ReplaceResult::unverifiable});
  EXPECT_EQ(d.clipboard.restores, 0);
}

// run() also prints these names when a result does not match.
TEST(ReplaceTextBeforeCursor, ResultNames) {
  EXPECT_EQ(PasteService::replaceResultName(ReplaceResult::replaced), "replaced");
  EXPECT_EQ(PasteService::replaceResultName(ReplaceResult::notFound), "notFound");
  EXPECT_EQ(PasteService::replaceResultName(ReplaceResult::unverifiable), "unverifiable");
  EXPECT_EQ(PasteService::replaceResultName(ReplaceResult::retyped), "retyped");
}

}  // namespace
}  // namespace koravo
