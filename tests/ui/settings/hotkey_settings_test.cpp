/*
 * Checks the hotkey section and its recording sheet by pressing buttons and sending key events,
 * then reading the result from labels, from the shared shortcuts object and, in places, from the
 * store. SetUp shows the section before each test body runs, so the saves made in a test also
 * check that open rows follow. A recording starts with openSheet(), which yields the sheet that
 * key() sends events to. An accepted gesture is saved through the shortcuts object and closes the
 * sheet, while a refused one leaves the assignments alone and shows a message.
 */
#include "ui/settings/hotkey_settings.h"

#include "KoravoCore/settings/settings_keys.h"
#include "tests/support/event_pump.h"
#include "tests/support/gated_file_writer.h"
#include "tests/support/returns_within.h"
#include "tests/ui/settings/settings_fixture.h"
#include "ui/settings/shortcut_recording_sheet.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace koravo {
namespace {

using test::child;
using test::shown;
using test::textOf;

// Looks a key code up backwards in the table of scan code and key code pairs and returns the first
// match. A code missing from the table fails the test, but the caller still goes on with scan code
// 0, so a key used in a new test needs an entry there.
std::uint32_t native(KeyCode code) {
  for (const auto& [scan, stored] : test::kNativeKeys) {
    if (stored == code) return scan;
  }
  ADD_FAILURE() << "no scan code for " << code;
  return 0;
}

class HotkeySettingsTest : public testing::Test, public test::SettingsFixture {
 protected:
  void SetUp() override {
    section = std::make_unique<HotkeySettings>(shortcuts, scheduler, keyLookup());
    section->resize(560, section->sizeHint().height());
    section->show();
  }
  // Drops the section while the shortcuts and scheduler it was built on still exist.
  void TearDown() override { section.reset(); }

  // Opens the sheet for an action and checks that it has a native window, as key() sends its
  // events there. ASSERT macros cannot be used in a function that returns a value, so a null sheet
  // is handed back and each caller asserts on it. The sheet is deleted after it closes, so the
  // pointer must not be used once deferred deletions have run.
  ShortcutRecordingSheet* openSheet(ShortcutAction action) {
    section->edit(action);
    auto* sheet = section->sheet();
    EXPECT_NE(sheet, nullptr);
    if (sheet != nullptr) {
      EXPECT_NE(sheet->windowHandle(), nullptr);
    }
    return sheet;
  }
  // A key event as the window system hands it to the sheet's window.
  void key(ShortcutRecordingSheet* sheet, KeyCode code, bool press, int qtKey = 0) {
    // Each event comes 60 ms after the one before, starting at 1060. A tap thus lasts 60 ms, and
    // the four events of a double tap span 180 ms, whatever the real speed of the test.
    timestamp += 60;
    // The event carries no modifier state, even for a key pressed while Ctrl is down. What is held
    // follows from the presses and releases sent so far, so tests have to send them in order and
    // release what they pressed.
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, Qt::NoModifier, native(code), 0, 0);
    event.setTimestamp(timestamp);
    // sendEvent delivers before it returns, so a test can check labels and assignments on the next
    // line.
    QCoreApplication::sendEvent(sheet->windowHandle(), &event);
  }
  // Replaces one action's shortcut and saves the whole set; an empty shortcut clears the action. A
  // refused save fails the test, but the ASSERT leaves just this helper, and the test body carries
  // on.
  void save(ShortcutAction action, std::optional<KeyShortcut> shortcut) {
    ShortcutAssignments next = shortcuts.assignments();
    next.setShortcut(action, std::move(shortcut));
    ASSERT_EQ(shortcuts.save(next), std::nullopt);
  }

  std::unique_ptr<HotkeySettings> section;
  unsigned long timestamp = 1000;
};

TEST_F(HotkeySettingsTest, rowsShowEachActionWithItsShortcutAndButtons) {
  struct Row {
    const char* action;
    std::string title;
    std::string shortcut;
    bool clear;
  };
  // Gives one of the launch actions a shortcut, so that a row with a clear button appears next to
  // rows without one. Right Shift as the added key also brings up the Shift note checked further
  // down.
  save(ShortcutAction::linkLaunch, KeyShortcut::chord(keycode::rightOption, keycode::rightShift));
  const Row rows[] = {
      {"pushToTalk", "音声入力", "右Alt", false},      {"handsFree", "ハンズフリー", "右Alt ×2", false},
      {"appLaunch", "アプリ操作", "未設定", false},  {"linkLaunch", "リンク呼び出し", "右Alt + Shift", true},
      {"webSearch", "Web検索", "未設定", false},
  };
  for (const auto& row : rows) {
    const std::string prefix = std::string("hotkey.") + row.action;
    EXPECT_EQ(textOf(*section, (prefix + ".title").c_str()), row.title);
    EXPECT_EQ(textOf(*section, (prefix + ".shortcut").c_str()), row.shortcut);
    auto* change = child<QPushButton>(*section, (prefix + ".change").c_str());
    EXPECT_EQ(change->text().toStdString(), "変更");
    EXPECT_EQ(change->accessibleName().toStdString(), row.title + "のキーを変更");
    // Looked up directly because the button may not exist: missing and hidden both count as no
    // clear button. Push-to-talk and hands-free have a shortcut and still offer none.
    auto* clear = section->findChild<QPushButton*>(QString::fromStdString(prefix + ".clear"));
    EXPECT_EQ(clear != nullptr && clear->isVisibleTo(section.get()), row.clear) << row.action;
  }
  EXPECT_EQ(textOf(*section, "hotkeys.linkChordNote"),
            "音声入力のキーを押したまま追加キーでリンクモードに切り替えます。追加キーを離しても維持し、音声入力のキーを離すと実行します。");
  EXPECT_TRUE(shown(*section, "hotkeys.linkShiftNote"));
  EXPECT_FALSE(shown(*section, "hotkeys.searchChordNote"));
  EXPECT_FALSE(shown(*section, "hotkeys.launchDoubleTapNote"));
  EXPECT_FALSE(shown(*section, "hotkeys.busy"));
  test::saveScreenshot(*section, "settings", "hotkeys");
}

TEST_F(HotkeySettingsTest, gestureNotesFollowTheLaunchShortcuts) {
  struct Case {
    const char* name;
    // An empty value leaves that action unset. The notes depend on the kind of gesture as well as
    // on the action: a link chord brings its note up, a link hold does not.
    std::optional<KeyShortcut> link, search, app;
    bool linkChord, shift, searchChord, doubleTap;
  };
  const Case cases[] = {
      {"chord with left Shift", KeyShortcut::chord(keycode::rightOption, keycode::leftShift), {}, {}, true, true, false, false},
      {"chord with Control", KeyShortcut::chord(keycode::rightOption, keycode::leftControl), {}, {}, true, false, false, false},
      {"search chord", {}, KeyShortcut::chord(keycode::rightOption, keycode::leftControl), {}, false, false, true, false},
      {"app double tap", {}, {}, KeyShortcut::doubleTapOf(keycode::leftControl), false, false, false, true},
      {"link hold", KeyShortcut::hold(keycode::rightControl), {}, {}, false, false, false, false},
  };
  for (const auto& c : cases) {
    // Starts from the defaults each time, so no case inherits a shortcut from the one before, and
    // a note shown earlier has to disappear again.
    ShortcutAssignments next;
    next.linkLaunch = c.link;
    next.webSearch = c.search;
    next.appLaunch = c.app;
    ASSERT_EQ(shortcuts.save(next), std::nullopt) << c.name;
    EXPECT_EQ(shown(*section, "hotkeys.linkChordNote"), c.linkChord) << c.name;
    EXPECT_EQ(shown(*section, "hotkeys.linkShiftNote"), c.shift) << c.name;
    EXPECT_EQ(shown(*section, "hotkeys.searchChordNote"), c.searchChord) << c.name;
    EXPECT_EQ(shown(*section, "hotkeys.launchDoubleTapNote"), c.doubleTap) << c.name;
  }
}

TEST_F(HotkeySettingsTest, resetIsEnabledOnlyAwayFromTheDefaultsAndClearSaves) {
  auto* reset = child<QPushButton>(*section, "hotkeys.reset");
  EXPECT_FALSE(reset->isEnabled());
  save(ShortcutAction::appLaunch, KeyShortcut::doubleTapOf(keycode::leftControl));
  EXPECT_TRUE(reset->isEnabled());
  EXPECT_EQ(textOf(*section, "hotkey.appLaunch.shortcut"), "左Ctrl ×2");
  child<QPushButton>(*section, "hotkey.appLaunch.clear")->click();
  // App launch is unset by default, so clearing it brings the whole set back to the defaults, and
  // the reset button goes off without having been used.
  EXPECT_EQ(shortcuts.assignments().appLaunch, std::nullopt);
  EXPECT_FALSE(reset->isEnabled());
  // Stored, not only published.
  EXPECT_EQ(HotkeyPreferences(*store).assignments(), ShortcutAssignments{});

  save(ShortcutAction::pushToTalk, KeyShortcut::hold(keycode::rightCommand));
  reset->click();
  EXPECT_EQ(shortcuts.assignments(), ShortcutAssignments{});
  EXPECT_FALSE(reset->isEnabled());
  EXPECT_FALSE(shown(*section, "hotkeys.error"));
}

TEST_F(HotkeySettingsTest, whileBusyEveryButtonIsOffAndRefusalsAreShown) {
  // Gives web search a shortcut first, so its row has a clear button to check and the refused
  // clear below has something to keep.
  save(ShortcutAction::webSearch, KeyShortcut::doubleTapOf(keycode::leftControl));
  shortcuts.setBusy(true);
  for (auto* button : section->findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
  }
  EXPECT_TRUE(shown(*section, "hotkeys.busy"));
  EXPECT_EQ(textOf(*section, "hotkeys.busy"), "音声処理が終わってから変更してください");
  // The buttons are disabled, so the method is called directly to reach the refusal itself. It
  // must show the message and leave the shortcut in place.
  section->clearShortcut(ShortcutAction::webSearch);
  EXPECT_EQ(textOf(*section, "hotkeys.error"), "音声処理が終わってから変更してください");
  EXPECT_TRUE(shortcuts.assignments().webSearch.has_value());
  test::saveScreenshot(*section, "settings", "hotkeys-busy");
  shortcuts.setBusy(false);
  // A change that goes through takes the earlier refusal message away.
  section->resetToDefaults();
  EXPECT_FALSE(shown(*section, "hotkeys.error"));
}

// The rows keep what the user set when its write fails, and say it is not saved once the store knows.
TEST_F(HotkeySettingsTest, aChangeWhoseWriteFailsStaysShownAndTheRowsSaySo) {
  save(ShortcutAction::appLaunch, KeyShortcut::doubleTapOf(keycode::leftControl));
  test::GatedFileWriter gate;
  // The earlier save went through the usual writer. The gate is put in, closed and told to fail
  // the next write before the click, because the click is what starts that write.
  store->setFileWriter(gate.writer());
  gate.close();
  gate.decideNext(false);
  child<QPushButton>(*section, "hotkey.appLaunch.clear")->click();
  // The row changes at once, before the outcome of the write is known.
  EXPECT_EQ(textOf(*section, "hotkey.appLaunch.shortcut"), "未設定");
  // The failure arrives later through the event loop, so events are pumped until the message shows
  // or the time limit runs out.
  ASSERT_TRUE(test::pumpUntil([&] { return shown(*section, "hotkeys.error"); }, test::kHangBound));
  EXPECT_EQ(textOf(*section, "hotkeys.error"), "キーの設定を保存できませんでした");
  EXPECT_EQ(shortcuts.assignments().appLaunch, std::nullopt);
  EXPECT_EQ(textOf(*section, "hotkey.appLaunch.shortcut"), "未設定");
  test::saveScreenshot(*section, "settings", "hotkeys-not-saved");
  gate.open();
  // The store belongs to the fixture and outlives the local gate, so the gate's writer is taken
  // out before the gate goes away.
  store->setFileWriter({});
}

TEST_F(HotkeySettingsTest, theSheetOffersTheKindsOfItsActionAndRecordsWhileOpen) {
  // selected is the kind the sheet starts on, which in each of these cases is the first one it
  // offers.
  struct Case {
    ShortcutAction action;
    std::vector<std::string> kinds;
    std::string selected;
  };
  const Case cases[] = {
      {ShortcutAction::pushToTalk, {"修飾キーの長押し", "修飾キー＋文字キー"}, "修飾キーの長押し"},
      {ShortcutAction::handsFree, {"修飾キーの2回押し（×2）", "修飾キー＋文字キー"}, "修飾キーの2回押し（×2）"},
      {ShortcutAction::webSearch,
       {"音声入力キー＋修飾キー", "修飾キーの長押し", "修飾キーの2回押し（×2）", "修飾キー＋文字キー"},
       "音声入力キー＋修飾キー"},
  };
  for (const auto& c : cases) {
    auto* sheet = openSheet(c.action);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(section->editing(), c.action);
    EXPECT_TRUE(shortcuts.isRecordingShortcut());
    EXPECT_TRUE(sheet->recorder().isListening());
    auto* picker = child<QComboBox>(*sheet, "sheet.gesture");
    EXPECT_EQ(test::items(*picker), c.kinds);
    EXPECT_EQ(picker->currentText().toStdString(), c.selected);
    EXPECT_EQ(textOf(*sheet, "sheet.title"), shortcutActionTitle(c.action) + "のキーを押してください");
    EXPECT_EQ(textOf(*sheet, "sheet.instruction"), gestureInstruction(sheet->gesture()));
    EXPECT_EQ(sheet->width(), ShortcutRecordingSheet::kWidth);
    test::saveScreenshot(*sheet, "settings", "sheet-" + std::string(shortcutActionRawValue(c.action)));
    child<QPushButton>(*sheet, "sheet.cancel")->click();
    EXPECT_FALSE(shortcuts.isRecordingShortcut());
    // Closing the sheet leaves its deletion queued, and no event loop is running here to carry it
    // out. Delivering it now is what makes editing() and sheet() empty, and it clears the way for
    // the next case's sheet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(section->editing(), std::nullopt);
    EXPECT_EQ(section->sheet(), nullptr);
  }
}

TEST_F(HotkeySettingsTest, aRecordedGestureIsSavedAndClosesTheSheet) {
  auto* sheet = openSheet(ShortcutAction::pushToTalk);
  ASSERT_NE(sheet, nullptr);
  // The sheet starts on the hold kind for push-to-talk, so no kind is chosen first. A single press
  // and release is enough to record a hold; the key need not be kept down.
  key(sheet, keycode::leftOption, true, Qt::Key_Alt);
  key(sheet, keycode::leftOption, false, Qt::Key_Alt);
  EXPECT_EQ(shortcuts.assignments().pushToTalk, KeyShortcut::hold(keycode::leftOption));
  // The stored label is the symbol form, while the row words the same key for the user as 左Alt.
  EXPECT_EQ(HotkeyPreferences(*store).assignments().pushToTalk.label, "⌥L");
  EXPECT_FALSE(shortcuts.isRecordingShortcut());
  EXPECT_EQ(textOf(*section, "hotkey.pushToTalk.shortcut"), "左Alt");
}

TEST_F(HotkeySettingsTest, aRefusedOrInvalidGestureKeepsTheSheetListening) {
  // Takes left Control for another action, so that the same hold for web search collides with it
  // below.
  save(ShortcutAction::linkLaunch, KeyShortcut::hold(keycode::leftControl));
  auto* sheet = openSheet(ShortcutAction::webSearch);
  ASSERT_NE(sheet, nullptr);
  // Web search starts on the chord with the dictation key, so the hold kind has to be picked by
  // hand.
  sheet->chooseGesture(KeyShortcut::Kind::modifierHold);
  EXPECT_EQ(textOf(*sheet, "sheet.instruction"),
            "登録したい修飾キーを1回押して離してください。使用時は押し続けて話し、離すと実行します。左右のキーは区別されます。");

  // Two modifiers at once: the recorder's own refusal.
  key(sheet, keycode::rightOption, true, Qt::Key_Alt);
  key(sheet, keycode::rightShift, true, Qt::Key_Shift);
  EXPECT_EQ(textOf(*sheet, "sheet.error"), "修飾キーは1つだけ使ってください");
  EXPECT_EQ(child<QLabel>(*sheet, "sheet.error")->accessibleName().toStdString(), "修飾キーは1つだけ使ってください");
  // Both keys are released before the next attempt, so that it starts with nothing held down.
  key(sheet, keycode::rightShift, false, Qt::Key_Shift);
  key(sheet, keycode::rightOption, false, Qt::Key_Alt);

  // The gesture of another action: refused by the preferences, shown, and listened for again.
  key(sheet, keycode::leftControl, true, Qt::Key_Control);
  key(sheet, keycode::leftControl, false, Qt::Key_Control);
  EXPECT_EQ(textOf(*sheet, "sheet.error"),
            "「リンク呼び出し」の 左Ctrl と「Web検索」の 左Ctrl が重なっています。どちらかのキーを変更してください。");
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(shortcuts.assignments().webSearch, std::nullopt);
  test::saveScreenshot(*sheet, "settings", "sheet-conflict");
  // The refused save happened while a key event was being handled. Pending events are run before
  // checking that the recorder listens again, and the later attempts at a taken double tap and a
  // free one rely on that too.
  QCoreApplication::processEvents();
  EXPECT_TRUE(sheet->recorder().isListening());

  // A regular key where a hold was asked for is refused and typed nowhere.
  key(sheet, keycode::leftOption, true, Qt::Key_Alt);
  key(sheet, keycode::a, true, Qt::Key_A);
  EXPECT_EQ(textOf(*sheet, "sheet.error"), "選択した操作に合わせて修飾キーを押してください");
  key(sheet, keycode::a, false, Qt::Key_A);
  key(sheet, keycode::leftOption, false, Qt::Key_Alt);

  // Another kind clears the message.
  sheet->chooseGesture(KeyShortcut::Kind::doubleTap);
  EXPECT_FALSE(shown(*sheet, "sheet.error"));
  key(sheet, keycode::rightOption, true, Qt::Key_Alt);
  key(sheet, keycode::rightOption, false, Qt::Key_Alt);
  key(sheet, keycode::rightOption, true, Qt::Key_Alt);
  key(sheet, keycode::rightOption, false, Qt::Key_Alt);
  // 右Alt ×2 is hands-free's.
  EXPECT_EQ(textOf(*sheet, "sheet.error"),
            "「ハンズフリー」の 右Alt ×2 と「Web検索」の 右Alt ×2 が重なっています。どちらかのキーを変更してください。");
  QCoreApplication::processEvents();
  // Left Alt twice is free, so this attempt is accepted after four refusals in the same sheet: it
  // is saved, and the sheet closes.
  key(sheet, keycode::leftOption, true, Qt::Key_Alt);
  key(sheet, keycode::leftOption, false, Qt::Key_Alt);
  key(sheet, keycode::leftOption, true, Qt::Key_Alt);
  key(sheet, keycode::leftOption, false, Qt::Key_Alt);
  EXPECT_EQ(shortcuts.assignments().webSearch, KeyShortcut::doubleTapOf(keycode::leftOption));
  EXPECT_FALSE(sheet->isVisible());
}

TEST_F(HotkeySettingsTest, ctrlWithAnEditingLetterIsRefusedAsAnEditingKey) {
  auto* sheet = openSheet(ShortcutAction::webSearch);
  ASSERT_NE(sheet, nullptr);
  sheet->chooseGesture(KeyShortcut::Kind::keyCombo);
  key(sheet, keycode::leftControl, true, Qt::Key_Control);
  // The refusal comes on the press of the letter, before either key is released.
  key(sheet, keycode::c, true, Qt::Key_C);
  EXPECT_EQ(textOf(*sheet, "sheet.error"), "編集や終了で使うキーです。別の組み合わせを選んでください");
  key(sheet, keycode::c, false, Qt::Key_C);
  key(sheet, keycode::leftControl, false, Qt::Key_Control);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(shortcuts.assignments().webSearch, std::nullopt);
  test::saveScreenshot(*sheet, "settings", "sheet-reserved-ctrl-c");
}

TEST_F(HotkeySettingsTest, aWrappedMessageKeepsEveryLineOfTheSheetWhole) {
  // The combination recorded below uses the same right Control, so it collides with this hold
  // although the two gestures are of different kinds. The resulting message is long enough to
  // wrap.
  save(ShortcutAction::linkLaunch, KeyShortcut::hold(keycode::rightControl));
  auto* sheet = openSheet(ShortcutAction::webSearch);
  ASSERT_NE(sheet, nullptr);
  sheet->chooseGesture(KeyShortcut::Kind::keyCombo);
  // The code the message below shows as L. key() looks it up in the scan code table like any
  // other.
  constexpr KeyCode l = 37;
  key(sheet, keycode::rightControl, true, Qt::Key_Control);
  key(sheet, l, true, Qt::Key_L);
  key(sheet, l, false, Qt::Key_L);
  key(sheet, keycode::rightControl, false, Qt::Key_Control);
  // Lets the queued layout work finish, so that the sizes measured below are those with the
  // message in place.
  QCoreApplication::processEvents();
  ASSERT_EQ(textOf(*sheet, "sheet.error"),
            "「リンク呼び出し」の 右Ctrl と「Web検索」の 右Ctrl + L が重なっています。どちらかのキーを変更してください。");

  // Each wrapped text has the height its lines need at the width it was given, and no row of the sheet
  // runs into the next or past the sheet's edges.
  auto* instruction = child<QLabel>(*sheet, "sheet.instruction");
  auto* error = child<QLabel>(*sheet, "sheet.error");
  for (QLabel* label : {instruction, error}) {
    SCOPED_TRACE(label->objectName().toStdString());
    // More than one line spacing at the width it was given means the text really wraps; otherwise
    // the height check below would prove little.
    EXPECT_GT(label->heightForWidth(label->width()), label->fontMetrics().lineSpacing()) << "wraps";
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
  }
  // Listed from top to bottom. geometry() is relative to the parent widget, so the gesture picker
  // is represented by the widget around it, whose position can be compared with the other rows.
  std::vector<QWidget*> rows = {child<QLabel>(*sheet, "sheet.title"),
                                child<QComboBox>(*sheet, "sheet.gesture")->parentWidget(), instruction, error,
                                child<QPushButton>(*sheet, "sheet.cancel")};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]->objectName().toStdString());
    EXPECT_TRUE(sheet->rect().contains(rows[i]->geometry()));
    if (i + 1 < rows.size()) {
      // QRect::bottom() is the last row of pixels inside the rectangle. A row at 10 with height 20
      // ends at 29, so the next may start at 30 and the strict comparison still holds.
      EXPECT_LT(rows[i]->geometry().bottom(), rows[i + 1]->geometry().top());
    }
  }
  test::saveScreenshot(*sheet, "settings", "sheet-conflict-wrapped");

  // Back to a short text: the sheet gives the room back.
  const int tall = sheet->height();
  sheet->chooseGesture(KeyShortcut::Kind::modifierHold);
  QCoreApplication::processEvents();
  EXPECT_LT(sheet->height(), tall);
  EXPECT_LE(instruction->heightForWidth(instruction->width()), instruction->height());
}

TEST_F(HotkeySettingsTest, escapeCancelsTheSheetWithoutSaving) {
  auto* sheet = openSheet(ShortcutAction::handsFree);
  ASSERT_NE(sheet, nullptr);
  // The press alone has to close the sheet; no release is sent.
  key(sheet, keycode::escape, true, Qt::Key_Escape);
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_FALSE(shortcuts.isRecordingShortcut());
  // Equality with the default set shows that Escape was not recorded as a shortcut and that no
  // other action changed.
  EXPECT_EQ(shortcuts.assignments(), ShortcutAssignments{});
}

}  // namespace
}  // namespace koravo
