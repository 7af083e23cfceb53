// Undo and re-paste of the last insertion through the controller, in virtual time: by voice (ending the
// processing session) and from the menu (idle, no HUD outcome), with the 120-second window.
#include "tests/app/dictation/dictation_fixture.h"

#include "KoravoCore/i18n/strings.h"

namespace koravo::test {
namespace {

using Kind = HistoryEntry::Kind;
using Key = PasteKeyboardPort::Key;

// Every test begins with "hello world" already dictated into the field and recorded as the last
// insertion. The tests then undo, revert or re-paste it, by voice through dictate() or through the
// controller calls behind the menu.
class DictationUndoTest : public DictationFixture {
 protected:
  void SetUp() override {
    DictationFixture::SetUp();
    makeReady();
    ASSERT_TRUE(dictate("hello world"));
    ASSERT_EQ(field->value, "hello world");
    // The first dictation's cues are dropped so that later counts cover only the action under
    // test.
    platform.cues.played.clear();
  }
  // The menu item runs while idle; the replacement waits for the target in 0.05 s steps.
  void fromTheMenu() {
    controller->undoLastInsert();
    for (int i = 0; i < 20; ++i) advance(std::chrono::milliseconds(50));
  }
};

TEST_F(DictationUndoTest, SpokenUndoRemovesTheLastDictationAndEndsTheSession) {
  ASSERT_TRUE(dictate("取り消して"));
  // One Backspace is enough because the 11 units of "hello world" are selected first; deleting
  // without that selection would take one key per character.
  EXPECT_EQ(platform.keyboard.keys, std::vector<Key>{Key::Backspace});
  EXPECT_EQ(field->selection, (AccessibleTextPort::Range{0, 11})) << "the inserted text was selected first";
  EXPECT_FALSE(controller->lastInsert());
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::undone));
  EXPECT_EQ(cues(SoundCue::inserted), 1);
  ASSERT_GE(entries().size(), 2U);
  EXPECT_EQ(entries().front().kind, Kind::undone);
  EXPECT_EQ(entries().front().text, "");
  EXPECT_EQ(entries().front().original, "hello world");
  EXPECT_EQ(sourceOf("[DC] 取り消し: replaced"), "last_insert_undo");

  // Nothing is left to undo.
  ASSERT_TRUE(dictate("取り消して"));
  EXPECT_EQ(controller->lastError(), localized("取り消せる入力がありません"));
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::failed(localized("取り消せる入力がありません")));
  EXPECT_EQ(cues(SoundCue::failure), 1);
}

TEST_F(DictationUndoTest, TheNextEnglishDictationIsSpacedAndItsUndoTakesTheSpaceBack) {
  ASSERT_TRUE(dictate("second sentence"));
  EXPECT_EQ(field->value, "hello world second sentence");
  ASSERT_TRUE(controller->lastInsert());
  // The inserted record includes the separating space, because undo must remove exactly what went
  // into the field.
  EXPECT_EQ(controller->lastInsert()->text, " second sentence");
  ASSERT_FALSE(entries().empty());
  EXPECT_EQ(entries().front().text, "second sentence") << "the history keeps the words, not the spacing";

  fromTheMenu();
  // The range starts at 11, the end of "hello world", and is 16 long: one space plus the 15 units
  // of "second sentence".
  EXPECT_EQ(field->selection, (AccessibleTextPort::Range{11, 16})) << "the space was not selected with the text";
  EXPECT_EQ(platform.keyboard.keys, std::vector<Key>{Key::Backspace});
  EXPECT_FALSE(controller->lastInsert());
}

TEST_F(DictationUndoTest, SpokenRevertWithoutAnUnformattedFormFailsAndKeepsTheInsertion) {
  const auto before = controller->lastInsert();
  ASSERT_TRUE(dictate("整形前に戻して"));
  EXPECT_EQ(controller->lastError(), localized("整形していない入力です"));
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::failed(localized("整形していない入力です")));
  // A refused revert must leave the record as it was, so that a plain undo remains possible.
  EXPECT_EQ(controller->lastInsert(), before);
  EXPECT_EQ(field->value, "hello world");
  EXPECT_TRUE(platform.keyboard.keys.empty());
}

TEST_F(DictationUndoTest, MenuUndoWorksFor119SecondsAndTouchesNoHud) {
  // Captured before the undo, since a menu action must leave the previous HUD outcome standing
  // while still adding its history entry and cue.
  const auto outcome = controller->hudOutcome();
  advance(std::chrono::seconds(119));
  fromTheMenu();
  EXPECT_EQ(platform.keyboard.keys, std::vector<Key>{Key::Backspace});
  EXPECT_FALSE(controller->lastInsert());
  EXPECT_EQ(entries().front().kind, Kind::undone);
  EXPECT_EQ(cues(SoundCue::inserted), 1);
  EXPECT_EQ(controller->state(), State::idle);
  EXPECT_EQ(controller->hudOutcome(), outcome);
}

TEST_F(DictationUndoTest, MenuUndoAt120SecondsHasNothingToUndo) {
  // The window excludes its end: 119 seconds still works, exactly 120 does not.
  advance(std::chrono::seconds(120));
  fromTheMenu();
  EXPECT_EQ(controller->lastError(), localized("取り消せる入力がありません"));
  EXPECT_EQ(cues(SoundCue::failure), 1);
  // The record is still present, so the refusal comes from its age, even though the message is the
  // same as when nothing was inserted.
  EXPECT_TRUE(controller->lastInsert());
  EXPECT_TRUE(platform.keyboard.keys.empty());
  EXPECT_EQ(field->value, "hello world");
}

TEST_F(DictationUndoTest, MenuUndoWithAnotherWindowInFrontSendsNothing) {
  // The original window cannot be brought back to the front, so a Backspace sent now would land in
  // the other app. The undo gives up without sending keys and keeps the record.
  platform.front.setActivationBringsToFront(false);
  platform.front.setFront(FrontApp{77, std::string("org.example.Other"), "Other", 8});
  fromTheMenu();
  EXPECT_EQ(controller->lastError(), localized("この入力欄では取り消せません"));
  EXPECT_TRUE(platform.keyboard.keys.empty());
  EXPECT_EQ(field->value, "hello world");
  EXPECT_TRUE(controller->lastInsert()) << "it can be tried again";
}

TEST_F(DictationUndoTest, RepastePutsTheLastTranscriptIntoTheAppInFrontNow) {
  // Re-paste goes to the app in front now, not to the one that received the dictation, and adds
  // neither a history entry nor a cue.
  auto other = platform.fields.addField(77);
  platform.front.setFront(FrontApp{77, std::string("org.example.Other"), "Other", 8});
  const auto entriesBefore = entries().size();
  controller->repasteLastTranscript();
  for (int i = 0; i < 20; ++i) advance(std::chrono::milliseconds(50));
  EXPECT_EQ(other->value, "hello world");
  EXPECT_EQ(entries().size(), entriesBefore);
  EXPECT_TRUE(platform.cues.played.empty());
}

TEST_F(DictationUndoTest, SpokenUndoOverTheSelectedLastInsertionReplacesTheSelection) {
  settings->setEditSelectionByVoice(true);
  // The user selected exactly the text the last dictation inserted.
  field->selection = AccessibleTextPort::Range{0, 11};
  // The snapshot must agree with the fake field's range, start 0 and length 11, so that the
  // selection is recognised as the last insertion.
  platform.accessibility.field = FocusedTextField{"hello world", "hello world", Utf16Range{0, 11}, 11, false};
  ASSERT_TRUE(dictate("取り消して"));
  EXPECT_EQ(field->value, "");
  EXPECT_FALSE(controller->lastInsert());
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::undone));
  EXPECT_EQ(entries().front().kind, Kind::undone);
  EXPECT_TRUE(platform.keyboard.keys.empty()) << "written through the verified selection edit, not with keys";
}

}  // namespace
}  // namespace koravo::test
