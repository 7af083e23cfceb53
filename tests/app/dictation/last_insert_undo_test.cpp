/*
 * Runs the undo of the last dictated insertion against fake apps, fields, keyboard and clipboard.
 * Desk wires these together and lays down an insertion; run() starts the undo and moves the manual
 * clock so that its scheduled steps finish, after which the tests read the field, the keys
 * pressed, the history and the finished callback. A successful undo forgets the insertion, while a
 * failed one leaves it in place for another try. The last test covers pasting the previous
 * transcript again.
 */
#include "app/dictation/last_insert_undo.h"

#include "KoravoCore/i18n/strings.h"
#include "platform/fake/fake_accessible_text.h"
#include "platform/fake/fake_front_app.h"
#include "platform/fake/fake_paste_clipboard.h"
#include "platform/fake/fake_paste_keyboard.h"
#include "platform/fake/fake_sound_cue_player.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Key = PasteKeyboardPort::Key;
using LastInsert = LastInsertUndo::LastInsert;

const FrontApp kEditor{100, std::string("org.kde.kwrite"), "kwrite", 0x100};
const FrontApp kOther{300, std::string("org.example.Other"), "other", 0x300};

// A controller's session around the component: idle (the menu) or processing a spoken command.
struct Desk {
  Desk() {
    // The front app has to be set before saveTarget(), which takes whatever is in front as the app
    // to work on.
    front.setFront(kEditor);
    paste.saveTarget();
  }
  // The dictation inserted `text` at the end of the field, now.
  std::shared_ptr<fake::FakeAccessibleText::Field> inserted(const std::string& before, const std::string& text,
                                                            std::optional<std::string> unformatted = {}) {
    const std::string value = before + text;
    // The caret position counts UTF-16 units, not UTF-8 bytes: メモ：音声入力 puts it at 7.
    auto field = ax.addField(kEditor.pid, value, {static_cast<long>(text::utf16Length(value)), 0});
    undo.setLastInsert(LastInsert{text, "", std::move(unformatted), scheduler.now(), false, false});
    return field;
  }
  void run(bool revert) {
    undo.undoLastInsert(revert);
    // Scheduled steps wait until the clock is moved; one second is enough for an undo to finish.
    scheduler.advance(seconds(1));
  }

  fake::FakeFrontApp front;
  fake::FakeAccessibleText ax;
  fake::FakePasteKeyboard keyboard;
  fake::FakePasteClipboard clipboard;
  fake::FakeSoundCuePlayer sounds;
  test::ManualScheduler scheduler;
  test::TempDir dir;
  HistoryStore history{dir.path() / "history", scheduler};
  PasteService paste{front, ax, keyboard, clipboard, scheduler, [](auto, const auto&) {}};
  bool processing = true;
  bool trial = false;
  bool playSounds = true;
  std::vector<std::pair<bool, std::string>> finished;
  std::vector<std::string> debug;
  // Declared last because it uses the members above: it is built after them and destroyed before
  // them.
  LastInsertUndo undo{paste,
                      sounds,
                      history,
                      scheduler,
                      {[this] { return processing; },
                       [this](bool undone, const std::string& message) {
                         finished.emplace_back(undone, message);
                         processing = false;
                       },
                       [this] { return trial; }, [] { return std::optional<std::string>("KWrite"); },
                       [this] { return playSounds; }},
                      [this](const std::string& line) { debug.push_back(line); }};
};

TEST(LastInsertUndo, FailuresKeepTheLastInsertionAndSayWhy) {
  struct Case {
    const char* name;
    std::function<void(Desk&)> setup;
    bool revert;
    const char* message;
    const char* logged;  // the replacement's result, when it got that far
  };
  // The window is half open: an undo 119 seconds after the insertion works in the next test, while
  // one exactly kUndoWindow later is refused. The rows with a null log text are turned down before
  // a replacement is tried.
  const Case cases[] = {
      {"nothingInserted", [](Desk& d) { d.undo.setLastInsert(std::nullopt); }, false, "取り消せる入力がありません",
       nullptr},
      {"exactly120SecondsLater", [](Desk& d) { d.scheduler.advance(LastInsertUndo::kUndoWindow); }, false,
       "取り消せる入力がありません", nullptr},
      {"sentWithTheSendKey", [](Desk& d) { d.undo.markSent(); }, false, "送信済みのため取り消せません", nullptr},
      {"revertWithoutAnUnformattedForm", [](Desk&) {}, true, "整形していない入力です", nullptr},
      {"userTypedAfterTheInsertion",
       [](Desk& d) {
         // Puts two characters behind the insertion, which ends at 7 while the caret is now at 9,
         // so the inserted text no longer stands right before the caret.
         d.ax.addField(kEditor.pid, "メモ：音声入力です", {9, 0});
         d.undo.markTypedAfter();
       },
       false, "入れた文が見つかりません", "[DC] 取り消し: notFound"},
      {"accessibilityRevoked", [](Desk& d) { d.ax.trusted = false; }, false, "この入力欄では取り消せません",
       "[DC] 取り消し: unverifiable"},
      {"typedAfterIntoAnUnreadableField",
       [](Desk& d) {
         // An unreadable field is retyped by keys only if nothing was typed since. After typing,
         // Backspace would delete the user's own characters, so the undo gives up.
         d.ax.removeField(kEditor.pid);
         d.undo.markTypedAfter();
       },
       false, "この入力欄では取り消せません", "[DC] 取り消し: unverifiable"},
      {"targetNeverComesToTheFront",
       [](Desk& d) {
         d.front.setActivationBringsToFront(false);
         d.front.setFront(kOther);
       },
       false, "この入力欄では取り消せません", "[DC] 取り消し: unverifiable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desk d;
    d.inserted("メモ：", "音声入力");
    c.setup(d);
    // Taken after the setup, which may itself change or clear the insertion.
    const auto before = d.undo.lastInsert();
    d.run(c.revert);
    EXPECT_EQ(d.undo.lastError(), localized(c.message));
    EXPECT_TRUE(hasEnglishText(c.message));
    EXPECT_EQ(d.sounds.played, std::vector<SoundCue>{SoundCue::failure});
    EXPECT_EQ(d.finished, (std::vector<std::pair<bool, std::string>>{{false, localized(c.message)}}));
    EXPECT_EQ(d.undo.lastInsert(), before) << "a failed undo can be tried again";
    // A failure must come before the first key, or the field would be left half changed.
    EXPECT_TRUE(d.keyboard.keys.empty());
    EXPECT_TRUE(d.keyboard.typed().empty());
    EXPECT_TRUE(d.history.entries().empty());
    EXPECT_EQ(d.debug, c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
  }
}

TEST(LastInsertUndo, UndoRemovesOrRevertsAndRecordsIt) {
  struct Case {
    const char* name;
    bool revert;
    std::function<void(Desk&)> setup;
    std::string replacement;
    std::vector<Key> keys;
    std::string typed;
    std::string value;
    const char* logged;
  };
  // In a readable field one Backspace takes out the whole insertion, and a revert needs no key at
  // all. In the last row the field cannot be read, so four Backspaces remove the four characters
  // of 音声入力 and the replacement is typed.
  const Case cases[] = {
      {"removal", false, [](Desk&) {}, "", {Key::Backspace}, "", "メモ：えーと、音声入力", "[DC] 取り消し: replaced"},
      {"revertToTheUnformattedText", true, [](Desk&) {}, "えーと、音声入力", {}, "", "メモ：えーと、えーと、音声入力",
       "[DC] 取り消し: replaced"},
      {"after119Seconds", false, [](Desk& d) { d.scheduler.advance(seconds(119)); }, "", {Key::Backspace}, "",
       "メモ：えーと、音声入力", "[DC] 取り消し: replaced"},
      {"unreadableFieldIsRetypedWhenNothingWasTyped", true,
       [](Desk& d) { d.ax.removeField(kEditor.pid); }, "えーと、音声入力",
       std::vector<Key>(4, Key::Backspace), "えーと、音声入力", "", "[DC] 取り消し: retyped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desk d;
    auto field = d.inserted("メモ：えーと、", "音声入力", "えーと、音声入力");
    c.setup(d);
    d.run(c.revert);
    EXPECT_EQ(d.keyboard.keys, c.keys);
    EXPECT_EQ(d.keyboard.typed(), c.typed);
    // The retyped row took the field away, so there is no value to compare.
    if (!c.value.empty()) {
      EXPECT_EQ(field->value, c.value);
    }
    EXPECT_EQ(d.debug, std::vector<std::string>{c.logged});
    EXPECT_FALSE(d.undo.lastInsert()) << "nothing is left to undo";
    EXPECT_EQ(d.sounds.played, std::vector<SoundCue>{SoundCue::inserted});
    EXPECT_EQ(d.finished, (std::vector<std::pair<bool, std::string>>{{true, ""}}));
    ASSERT_EQ(d.history.entries().size(), 1u);
    const HistoryEntry& e = d.history.entries()[0];
    EXPECT_EQ(e.kind, HistoryEntry::Kind::undone);
    // The entry keeps both sides: text is what was put in place, original is what was taken out.
    EXPECT_EQ(e.text, c.replacement);
    EXPECT_EQ(e.original, "音声入力");
    EXPECT_EQ(e.app, "KWrite");
    EXPECT_EQ(e.heard, "");
    EXPECT_FALSE(e.hasAudio);
    EXPECT_FALSE(e.stage);
    EXPECT_FALSE(e.timing);
  }
}

TEST(LastInsertUndo, SecondUndoFindsNothingLeft) {
  Desk d;
  d.inserted("", "音声入力");
  d.run(false);
  // The first undo ended the session, so a new one is opened. The single key counted below is the
  // first undo's Backspace.
  d.processing = true;
  d.run(false);
  EXPECT_EQ(d.undo.lastError(), localized("取り消せる入力がありません"));
  EXPECT_EQ(d.keyboard.keys.size(), 1u);
}

TEST(LastInsertUndo, FromTheMenuNoSessionIsEndedAndTheTrialWritesNoHistory) {
  Desk d;
  // With no session in progress the finished callback must stay silent, yet the undo itself takes
  // effect and the insertion is forgotten.
  d.processing = false;
  d.trial = true;
  d.playSounds = false;
  d.inserted("", "音声入力");
  d.run(false);
  EXPECT_TRUE(d.finished.empty());
  EXPECT_TRUE(d.sounds.played.empty());
  EXPECT_TRUE(d.history.entries().empty());
  EXPECT_FALSE(d.undo.lastInsert());
}

TEST(LastInsertUndo, PlainUndoAfterASelectionEditPutsTheSelectionBack) {
  Desk d;
  // The caret at 5 stands right behind がいい, which covers units 2 to 5. Undo swaps it for は, the
  // second value given to LastInsert, and so gives 今日は晴れ.
  auto field = d.ax.addField(kEditor.pid, "今日がいい晴れ", {5, 0});
  d.undo.setLastInsert(LastInsert{"がいい", "は", std::nullopt, d.scheduler.now(), false, false});
  d.run(false);
  EXPECT_EQ(field->value, "今日は晴れ");
  EXPECT_EQ(d.history.entries().at(0).text, "は");
}

TEST(LastInsertUndo, RepastePastesTheLastTranscriptIntoTheAppInFrontNow) {
  Desk d;
  d.undo.repasteLastTranscript();
  d.scheduler.advance(seconds(1));
  EXPECT_TRUE(d.front.activations().empty()) << "an empty transcript does nothing at all";

  auto field = d.ax.addField(kOther.pid, "");
  // Desk saved the editor as target, so ending up with kOther shows that repasting takes the
  // target afresh.
  d.front.setFront(kOther);
  d.undo.setLastTranscript("もう一度");
  d.undo.repasteLastTranscript();
  d.scheduler.advance(seconds(1));
  EXPECT_EQ(field->value, "もう一度");
  EXPECT_EQ(d.paste.target()->pid, kOther.pid);
  EXPECT_TRUE(d.sounds.played.empty());
  EXPECT_TRUE(d.history.entries().empty());
}

}  // namespace
}  // namespace koravo
