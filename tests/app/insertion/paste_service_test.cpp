/*
 * Drives a PasteService over a fake desktop and checks where the text ends up. A test puts an app
 * in front, calls saveTarget, then paste, and then advances the virtual clock, because scheduled
 * work runs only then. What paste returns is the early answer and the callback gets the outcome,
 * so a paste that returned ok can still end as notFrontmost. Text takes one of three roads: typed
 * keys, the clipboard with a paste chord, or a write through accessibility. The tests cover how a
 * road is chosen, how it fails or falls back, and when a space goes before Latin text.
 */
#include "app/insertion/paste_service.h"

#include "KoravoCore/i18n/strings.h"
#include "tests/app/insertion/paste_desk.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using std::chrono::milliseconds;
using Chord = PasteKeyboardPort::Chord;

// These identities decide the road: single-line text is typed into kTerminal but written through
// accessibility into kEditor. The pids differ because fake fields are registered by pid, which
// shows whose field got the text.
const FrontApp kEditor{100, std::string("org.kde.kwrite"), "kwrite", 0x100};
const FrontApp kTerminal{200, std::string("org.gnome.Terminal"), "Gnome-terminal", 0x200};
const FrontApp kOther{300, std::string("org.example.Other"), "other", 0x300};

// gtest builds a new fixture for each test, so the desk, its clock and its log start afresh.
// Tables that need the same for each row build their own PasteDesk inside the loop.
class PasteServiceTest : public testing::Test, protected test::PasteDesk {
 protected:
  std::vector<PasteResult> delivered;

  // Appends instead of overwriting, so comparing delivered with a one-element vector also proves
  // that the callback ran exactly once. It captures this, so it must not run after the fixture is
  // gone.
  PasteService::Delivered record() {
    return [this](PasteResult r) { delivered.push_back(r); };
  }
  // Compares whole lines, so rewording a log line breaks the tests that look for it.
  bool logged(const std::string& line) const {
    return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
  }
  // Saves `app` as the target (it is in front at the press).
  void pressIn(const FrontApp& app) {
    front.setFront(app);
    service.saveTarget();
  }
};

TEST(PasteFailureMessage, EveryCodeHasItsTextAndAnEnglishTranslation) {
  struct Case {
    PasteResult code;
    const char* japanese;
  };
  // The loop below checks just the rows listed, so a new failure code needs its own row here.
  const Case cases[] = {
      {PasteResult::accessibilityDenied, "アクセシビリティの許可が外れています"},
      {PasteResult::noTarget, "入れる先のアプリが見つかりません"},
      {PasteResult::selectionChanged, "選択範囲が変わったため、書き換えませんでした"},
      {PasteResult::unsupportedField,
       "この入力欄では選択範囲を安全に書き換えられません。結果を履歴からコピーしてください"},
      {PasteResult::unconfirmed,
       "編集結果の反映を確認できませんでした。入力欄を確認し、必要なら履歴から結果をコピーしてください"},
      {PasteResult::unchanged, "選択した文章に変更はありませんでした"},
      {PasteResult::notFrontmost,
       "入れる先のアプリが前面にないため、入力しませんでした。結果を履歴からコピーしてください"},
      {PasteResult::keysUnavailable, "キー入力を送れないため、入力しませんでした。結果を履歴からコピーしてください"},
      {PasteResult::browserRestartNeeded,
       "このブラウザはアクセシビリティを有効にする前に起動されたため、ページの入力欄を読めません。ブラウザを一度再起動してください"},
  };
  EXPECT_EQ(PasteService::failureMessage(PasteResult::ok), std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    // The Japanese text is itself the key for the English one, so rewording a message means
    // renewing its translation entry too.
    EXPECT_EQ(pasteFailureMessageKey(c.code), c.japanese);
    EXPECT_TRUE(hasEnglishText(c.japanese));
  }
  // The number is pinned as well as the name: a code inserted earlier that shifts it fails here.
  EXPECT_EQ(static_cast<int>(PasteResult::unchanged), 6);
}

TEST_F(PasteServiceTest, EmptyTextIsOkAndTouchesNothing) {
  pressIn(kEditor);
  EXPECT_EQ(service.paste("", record()), PasteResult::ok);
  EXPECT_TRUE(front.activations().empty());
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  // The callback has already run when paste returns: the clock was never advanced, yet delivered
  // holds ok.
  EXPECT_EQ(delivered, std::vector<PasteResult>{PasteResult::ok});
}

TEST_F(PasteServiceTest, WithoutAccessibilityNothingIsTypedEvenWithATarget) {
  pressIn(kEditor);
  ax.trusted = false;
  EXPECT_EQ(service.paste("hello", record()), PasteResult::accessibilityDenied);
  EXPECT_TRUE(logged("Accessibility not granted; cannot paste"));
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  // This refusal comes back only as the return value and the callback stays silent, unlike
  // failures found after scheduling, which reach the callback alone.
  EXPECT_TRUE(delivered.empty());
}

TEST_F(PasteServiceTest, NoSavedTargetAndNothingInFrontIsNoTarget) {
  EXPECT_EQ(service.paste("hello", record()), PasteResult::noTarget);
  EXPECT_TRUE(logged("No paste target available"));
}

TEST_F(PasteServiceTest, SaveTargetRemembersTheFrontAppAndLogsItByItsHistoryName) {
  pressIn(kEditor);
  ASSERT_TRUE(service.target());
  EXPECT_EQ(service.target()->pid, 100);
  EXPECT_TRUE(logged("Paste target saved: pid=100, app=kwrite"));
  // Firefox's window names its instance "Navigator": the log names it by its class, as the history does.
  pressIn(FrontApp{500, std::string("Navigator"), "firefox-esr", 0x500});
  EXPECT_TRUE(logged("Paste target saved: pid=500, app=firefox-esr"));
  // With an empty window class the log falls back to the identifier.
  pressIn(FrontApp{600, std::string("org.example.NoClass"), "", 0x600});
  EXPECT_TRUE(logged("Paste target saved: pid=600, app=org.example.NoClass"));
  // Saving with nothing in front clears the earlier target instead of keeping it.
  front.setFront(std::nullopt);
  service.saveTarget();
  EXPECT_FALSE(service.target());
}

TEST_F(PasteServiceTest, TargetThatQuitGivesWayToTheAppNowInFront) {
  // Only kOther has a field here, so the text showing up in it proves that the stopped editor was
  // given up as the target.
  auto field = ax.addField(kOther.pid);
  pressIn(kEditor);
  front.setRunning(kEditor.pid, false);
  front.setFront(kOther);
  ASSERT_EQ(service.paste("hello", record()), PasteResult::ok);
  scheduler.advance(milliseconds(200));
  EXPECT_EQ(field->value, "hello");
  EXPECT_EQ(delivered, std::vector<PasteResult>{PasteResult::ok});
}

TEST_F(PasteServiceTest, ChoosesTheRoadByTextAndApplication) {
  struct Case {
    const char* name;
    FrontApp app;
    std::string text;
    enum { Clipboard, Keys, Accessibility } road;
    std::optional<Chord> chord;
  };
  const FrontApp chrome{400, std::string("google-chrome-beta"), "Google-chrome", 0x400};
  // The text is judged before the app: a line break sends even a terminal's text by the clipboard,
  // while "git status" to the same terminal is typed. The app then picks the chord, ShiftPaste for
  // the terminal and Paste for the editor. The Chrome row has a channel suffix in its identifier,
  // so matching the bare name alone would not be enough.
  const Case cases[] = {
      {"crlfEndingGoesByClipboardEvenToATerminal", kTerminal, "ls -la\r\n", Case::Clipboard, Chord::ShiftPaste},
      {"lineSeparatorGoesByClipboard", kEditor, "一行目\u2028二行目", Case::Clipboard, Chord::Paste},
      {"terminalGetsTypedKeys", kTerminal, "git status", Case::Keys, std::nullopt},
      {"chromePrefixGetsTypedKeys", chrome, "検索語", Case::Keys, std::nullopt},
      {"otherAppsGetAccessibility", kEditor, "こんにちは", Case::Accessibility, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::PasteDesk d;
    auto field = d.ax.addField(c.app.pid);
    d.front.setFront(c.app);
    d.service.saveTarget();
    std::vector<PasteResult> out;
    ASSERT_EQ(d.service.paste(c.text, [&](PasteResult r) { out.push_back(r); }), PasteResult::ok);
    d.scheduler.advance(milliseconds(100));
    EXPECT_EQ(out, std::vector<PasteResult>{PasteResult::ok});
    // Each road not taken is expected to be empty, so text that went out by two roads at once
    // fails as well.
    EXPECT_EQ(d.keyboard.typed(), c.road == Case::Keys ? c.text : std::string());
    EXPECT_EQ(field->value, c.road == Case::Accessibility ? c.text : std::string());
    EXPECT_EQ(d.keyboard.chords, c.chord ? std::vector<Chord>{*c.chord} : std::vector<Chord>{});
  }
}

TEST_F(PasteServiceTest, ActivatesTheTargetAndWaitsForItToComeToTheFront) {
  auto field = ax.addField(kEditor.pid);
  pressIn(kEditor);
  // Activation is asked for but has no effect by itself, so the test decides when the target
  // arrives. At 0.2 s nothing may have been delivered; the editor then comes to the front, and the
  // paste is done by 0.35 s, within the time the service keeps checking.
  front.setActivationBringsToFront(false);
  front.setFront(kOther);
  ASSERT_EQ(service.paste("abc", record()), PasteResult::ok);
  ASSERT_EQ(front.activations().size(), 1u);
  EXPECT_EQ(front.activations()[0].pid, kEditor.pid);
  scheduler.advance(milliseconds(200));
  EXPECT_TRUE(delivered.empty());
  front.setFront(kEditor);  // the window manager got round to it
  scheduler.advance(milliseconds(150));
  EXPECT_EQ(field->value, "abc");
  EXPECT_EQ(delivered, std::vector<PasteResult>{PasteResult::ok});
}

TEST_F(PasteServiceTest, TargetThatNeverComesToTheFrontGetsNothingByAnyRoad) {
  struct Case {
    const char* name;
    FrontApp target;
    std::string text;
  };
  const Case cases[] = {
      {"keys", kTerminal, "rm -rf build"},
      {"clipboard", kEditor, "line one\nline two"},
      {"accessibility", kEditor, "single line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::PasteDesk d;
    d.clipboard.contents.formats = {{"text/plain", "user's clipboard"}};
    auto field = d.ax.addField(c.target.pid, "before");
    d.front.setFront(c.target);
    d.service.saveTarget();
    // Turned off only after the target is saved, so that activating it cannot bring it back in
    // front of kOther.
    d.front.setActivationBringsToFront(false);
    d.front.setFront(kOther);
    // Taken after saveTarget, which asks for the front app too, so the 13 calls below belong to
    // the paste alone.
    const int callsBefore = d.front.frontmostCalls();
    std::vector<PasteResult> out;
    ASSERT_EQ(d.service.paste(c.text, [&](PasteResult r) { out.push_back(r); }), PasteResult::ok);
    // 12 checks 0.05 s apart, then the last 0.05 s: the outcome is known at 0.65 s, not before.
    d.scheduler.advance(milliseconds(649));
    EXPECT_TRUE(out.empty());
    d.scheduler.advance(milliseconds(1));
    EXPECT_EQ(out, std::vector<PasteResult>{PasteResult::notFrontmost});
    EXPECT_EQ(d.front.frontmostCalls() - callsBefore, 13);
    EXPECT_TRUE(d.keyboard.typedCharacters.empty());
    EXPECT_TRUE(d.keyboard.chords.empty());
    EXPECT_EQ(field->writes, 0);
    // The user's clipboard must survive on the clipboard road as well, where the paste is given up
    // before its key goes out.
    EXPECT_EQ(d.clipboard.contents.formats[0].second, "user's clipboard");
  }
}

TEST_F(PasteServiceTest, TypingStopsWhenTheTargetLeavesTheFront) {
  pressIn(kTerminal);
  // The count runs over the whole test, saveTarget included. Calls 3, 4 and 5 let "a", "b" and "c"
  // through, and call 6, made before "d", already finds kOther in front, hence 3 of 6 characters.
  // An extra front check anywhere in the service shifts these numbers.
  front.onFrontmost([this](int call) {
    // Call 1 saved the target, call 2 found it in front; the typist checks before each character,
    // so three characters go out before another window is in front.
    if (call == 6) front.setFrontFromHook(kOther);
  });
  ASSERT_EQ(service.paste("abcdef", record()), PasteResult::ok);
  scheduler.advance(milliseconds(100));
  EXPECT_EQ(keyboard.typed(), "abc");
  EXPECT_EQ(delivered, std::vector<PasteResult>{PasteResult::notFrontmost});
  EXPECT_TRUE(logged("Keyboard insert: stopped after 3 of 6 chars, pid=200 left the front"));
}

TEST_F(PasteServiceTest, NoKeyboardConnectionReportsKeysUnavailable) {
  pressIn(kTerminal);
  keyboard.available = false;
  // The missing keyboard shows up only when typing starts, so paste still returns ok and the
  // failure arrives through the callback.
  ASSERT_EQ(service.paste("abc", record()), PasteResult::ok);
  scheduler.advance(milliseconds(100));
  EXPECT_EQ(delivered, std::vector<PasteResult>{PasteResult::keysUnavailable});
  EXPECT_TRUE(logged("Keyboard insert: could not create CGEventSource"));
}

TEST_F(PasteServiceTest, TypedTextIsLoggedByLengthOnly) {
  pressIn(kTerminal);
  service.paste("secret words", record());
  scheduler.advance(milliseconds(100));
  // "secret words" is 12 characters with its space; the count is all the log may tell about the
  // text.
  EXPECT_TRUE(logged("Keyboard insert: sent 12 chars to pid=200"));
  for (const auto& line : logLines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

// Every test here starts with the editor as the saved target and pastes two lines, since the line
// break is what forces the clipboard road. The assertion inside pasteLines ends only that helper
// when it fails, not the test that called it.
class ClipboardRestoreTest : public PasteServiceTest {
 protected:
  void SetUp() override { pressIn(kEditor); }
  void pasteLines() { ASSERT_EQ(service.paste("first\nsecond", record()), PasteResult::ok); }
};

TEST_F(ClipboardRestoreTest, EveryTypeComesBackAfterTheDelay) {
  const PasteClipboardPort::Snapshot users{{{"text/plain", "mine"}, {"text/html", "<b>mine</b>"}, {"image/png", "\x89PNG"}}};
  clipboard.contents = users;
  pasteLines();
  scheduler.advance(milliseconds(100));
  EXPECT_EQ(keyboard.chords, std::vector<Chord>{Chord::Paste});
  // The pasted text has to stay on the clipboard for a while after the key, because the app reads
  // it in its own time.
  EXPECT_TRUE(clipboard.stillHolds("first\nsecond"));
  EXPECT_EQ(delivered, std::vector<PasteResult>{PasteResult::ok});
  // The clock goes from 0.1 s to 0.449 s, where nothing is restored yet, and 1 ms later the
  // restore comes, 0.4 s after the paste key.
  scheduler.advance(milliseconds(349));  // the paste key went out at 0.05 s
  EXPECT_EQ(clipboard.restores, 0);
  scheduler.advance(milliseconds(1));
  EXPECT_EQ(clipboard.contents, users);
}

TEST_F(ClipboardRestoreTest, ClipboardChangedBySomeoneElseIsLeftAsTheyWroteIt) {
  clipboard.contents.formats = {{"text/plain", "mine"}};
  pasteLines();
  scheduler.advance(milliseconds(100));
  clipboard.replaceByOther("copied meanwhile");
  // This reaches 0.5 s, past the 0.45 s at which the restore would be due, so zero restores means
  // it was skipped and not merely late.
  scheduler.advance(milliseconds(400));
  EXPECT_EQ(clipboard.restores, 0);
  EXPECT_EQ(clipboard.contents.formats[0].second, "copied meanwhile");
}

TEST_F(ClipboardRestoreTest, EmptyClipboardIsEmptyAgainAfterward) {
  pasteLines();
  scheduler.advance(milliseconds(600));
  // An empty clipboard is restored like any other; otherwise the pasted text would be left behind
  // on it.
  EXPECT_EQ(clipboard.restores, 1);
  EXPECT_TRUE(clipboard.contents.formats.empty());
}

TEST_F(ClipboardRestoreTest, TargetLeavingRightBeforeThePasteKeyRestoresAtOnce) {
  clipboard.contents.formats = {{"text/plain", "mine"}};
  // Counts from the paste on, because the hook is set after SetUp has saved the target.
  int checks = 0;
  front.onFrontmost([&](int) {
    // In front for the scheduling checks and the clipboard check, gone at the paste key.
    if (++checks == 3) front.setFrontFromHook(kOther);
  });
  pasteLines();
  scheduler.advance(milliseconds(100));
  EXPECT_TRUE(keyboard.chords.empty());
  // The clock stands at 0.1 s, well before the usual restore at 0.45 s: with no paste key sent
  // there is no reader to wait for.
  EXPECT_EQ(clipboard.contents.formats[0].second, "mine");
  EXPECT_EQ(delivered, std::vector<PasteResult>{PasteResult::notFrontmost});
}

TEST_F(PasteServiceTest, AccessibilityOutcomesDecideWhetherToRetype) {
  using Behaviour = fake::FakeAccessibleText::Field::Behaviour;
  struct Case {
    const char* name;
    std::function<void(fake::FakeAccessibleText::Field&)> setup;
    bool retyped;
    const char* logLine;
  };
  // Keys follow only when the write surely did not happen: it was refused, it failed, or the value
  // stayed the same. If the value changed in another way, or there is nothing to compare with, the
  // text is not typed, since it might then appear twice. The range {9, 1} lies outside the
  // two-character "ab", so no expected value can be worked out from it.
  const Case cases[] = {
      {"applied", [](auto&) {}, false, "Accessibility-bus insert succeeded for 2 chars"},
      {"valueUnchanged", [](auto& f) { f.behaviour = Behaviour::Ignore; }, true,
       "Accessibility bus: value unchanged after set — insertion did not occur"},
      {"changedDifferently",
       [](auto& f) {
         f.behaviour = Behaviour::Mangle;
         f.mangled = "xyz";
       },
       false, "Accessibility bus: value changed but not as expected — treating as partial success"},
      {"notSettable", [](auto& f) { f.settable = false; }, true, "Accessibility bus: selected text not settable (err=0)"},
      {"settableQueryFails", [](auto& f) { f.settableError = -7; }, true,
       "Accessibility bus: selected text not settable (err=-7)"},
      {"setFails", [](auto& f) { f.setError = 5; }, true, "Accessibility bus: set failed (err=5)"},
      {"noValueToCompare", [](auto& f) { f.value = std::nullopt; }, false, "Accessibility-bus insert succeeded for 2 chars"},
      {"selectionOutsideValue", [](auto& f) { f.selection = AccessibleTextPort::Range{9, 1}; }, false,
       "Accessibility-bus insert succeeded for 2 chars"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::PasteDesk d;
    // The caret stands between the letters, so a write that works turns "ab" into "a日本b".
    auto field = d.ax.addField(kEditor.pid, "ab", {1, 0});
    c.setup(*field);
    d.front.setFront(kEditor);
    d.service.saveTarget();
    std::vector<PasteResult> out;
    ASSERT_EQ(d.service.paste("日本", [&](PasteResult r) { out.push_back(r); }), PasteResult::ok);
    d.scheduler.advance(milliseconds(100));
    // The outcome is ok in every row; whether the keys were needed shows only in the typed text
    // and the log.
    EXPECT_EQ(out, std::vector<PasteResult>{PasteResult::ok});
    EXPECT_EQ(d.keyboard.typed(), c.retyped ? "日本" : "");
    EXPECT_NE(std::find(d.logLines.begin(), d.logLines.end(), c.logLine), d.logLines.end());
  }
}

TEST_F(PasteServiceTest, AccessibilityWriteIsConfirmedOnceTheFieldShowsIt) {
  // A field that shows the write at once is confirmed right after it (written at 0.05 s); one that
  // shows it only later is judged after the 0.03 s settling time, and not retyped either way.
  const struct {
    const char* name;
    bool showsLater;
    milliseconds confirmedAt;
  } cases[] = {{"at once", false, milliseconds(50)}, {"later", true, milliseconds(80)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeAccessibleText a;
    fake::FakePasteKeyboard k;
    test::ManualScheduler s;
    // Ranges count UTF-16 units, so {1, 2} covers just the emoji and the write gives "a猫b".
    // Counted in characters, it would take the "b" as well.
    auto field = a.addField(kEditor.pid, "a😀b", {1, 2});  // the emoji is two UTF-16 units
    if (c.showsLater) {
      // Ignore keeps the write from showing, and the hook then changes the value itself at the
      // second read after it. The first read thus still sees the old text, as with an app that
      // updates late.
      field->behaviour = fake::FakeAccessibleText::Field::Behaviour::Ignore;
      auto readsAfterWrite = std::make_shared<int>(0);
      field->beforeRead = [readsAfterWrite](auto& f) {
        if (f.writes > 0 && ++*readsAfterWrite == 2) f.value = "a猫b";
      };
    }
    // Keyboard, field, clock and service are new for each row, while the front app and the
    // clipboard come from the fixture.
    PasteService p(front, a, k, clipboard, s, [](auto, const std::string&) {});
    front.setFront(kEditor);
    p.saveTarget();
    std::vector<PasteResult> out;
    p.paste("猫", [&](PasteResult r) { out.push_back(r); });
    // Stopping 1 ms short shows that the outcome comes at the stated time and no earlier.
    s.advance(c.confirmedAt - milliseconds(1));
    EXPECT_TRUE(out.empty());
    s.advance(milliseconds(1));
    EXPECT_EQ(field->value, "a猫b");
    EXPECT_EQ(out, std::vector<PasteResult>{PasteResult::ok});
    EXPECT_TRUE(k.typedCharacters.empty());
  }
}

// No field is registered for the editor, so the accessibility road finds no element and the text
// is typed instead.
TEST_F(PasteServiceTest, NoFocusedFieldFallsBackToKeys) {
  pressIn(kEditor);
  service.paste("ok", record());
  scheduler.advance(milliseconds(100));
  EXPECT_TRUE(logged("Accessibility bus: no focused element for pid=100"));
  EXPECT_EQ(keyboard.typed(), "ok");
}

TEST(PasteServiceRules, MultilineIsJudgedByTheFirstScalarOfEachCharacter) {
  struct Case {
    const char* text;
    bool multiline;
  };
  // Carriage return plus line feed, next line, paragraph separator, vertical tab and form feed all
  // count as line breaks. Tab and the full-width space are white space too but do not, so such
  // text keeps off the clipboard road.
  const Case cases[] = {
      {"plain", false}, {"a\nb", true}, {"a\r\n", true},   {"a\u0085", true},  {"a\u2029", true},
      {"a\x0b", true},  {"a\x0c", true}, {"tab\tx", false}, {"\u3000全角", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PasteService::isMultiline(c.text), c.multiline);
  }
}

TEST_F(PasteServiceTest, LatinTextIsSpacedFromTheWordBeforeTheCaretTheFieldShows) {
  // The text is 13 units long, so the caret is at its end, right after the full stop.
  auto field = ax.addField(kEditor.pid, "It is friday.", {13, 0});
  pressIn(kEditor);
  ASSERT_EQ(service.paste("The weather is nice today.", record()), PasteResult::ok);
  scheduler.advance(milliseconds(100));
  EXPECT_EQ(field->value, "It is friday. The weather is nice today.");
  ASSERT_TRUE(service.lastInsertion());
  // The record includes the space that was added, so it matches what really went into the field.
  EXPECT_EQ(service.lastInsertion()->text, " The weather is nice today.");
  EXPECT_TRUE(logged("Leading space added before Latin text"));

  // Japanese goes in as it is.
  ASSERT_EQ(service.paste("晴れです。", record()), PasteResult::ok);
  scheduler.advance(milliseconds(100));
  EXPECT_EQ(field->value, "It is friday. The weather is nice today.晴れです。");

  // What the field shows wins over what was inserted last: the user put the caret after a space.
  field->value = "Dear team, ";
  // "Dear team, " is 11 units long and ends in a space, so no second one is added.
  field->selection = AccessibleTextPort::Range{11, 0};
  ASSERT_EQ(service.paste("thanks", record()), PasteResult::ok);
  scheduler.advance(milliseconds(100));
  EXPECT_EQ(field->value, "Dear team, thanks");
  EXPECT_EQ(delivered, std::vector<PasteResult>(3, PasteResult::ok));
}

TEST_F(PasteServiceTest, AFieldThatHidesItsTextIsSpacedFromTheLastInsertionIntoTheSameField) {
  struct Case {
    const char* name;
    bool onTheBus;  // the field is an element that hides its text, or no element at all
    enum { SameField, OtherElement, OtherWindow, OtherApp, KeysTypedSince, PointerMovedSince, FirstNotDelivered } between;
    std::string second;
    std::string typed;
  };
  // Each row pastes twice, and typed holds the output of both, since the fake keyboard keeps what
  // was sent. The space appears only if the second text is Latin, goes to the same field, and
  // neither keys nor pointer were used in between. If the first text was never delivered, there is
  // nothing to be spaced from.
  const Case cases[] = {
      {"noElementSameWindow", false, Case::SameField, "second sentence", "first sentence second sentence"},
      {"elementSameField", true, Case::SameField, "second sentence", "first sentence second sentence"},
      {"japaneseAfterIt", false, Case::SameField, "二番目", "first sentence二番目"},
      {"otherElementOfTheWindow", true, Case::OtherElement, "second sentence", "first sentencesecond sentence"},
      {"otherWindowOfTheApp", false, Case::OtherWindow, "second sentence", "first sentencesecond sentence"},
      {"otherApp", false, Case::OtherApp, "second sentence", "first sentencesecond sentence"},
      {"userTypedSince", false, Case::KeysTypedSince, "second sentence", "first sentencesecond sentence"},
      // A word selected or the caret set with the mouse, in a field that shows neither.
      {"pointerMovedSinceNoElement", false, Case::PointerMovedSince, "capitalize", "first sentencecapitalize"},
      {"pointerMovedSinceHiddenElement", true, Case::PointerMovedSince, "capitalize", "first sentencecapitalize"},
      {"firstNotDelivered", false, Case::FirstNotDelivered, "second sentence", "second sentence"},
  };
  // The first shares the editor's process but has another window value; the second shares its
  // names but has another pid. Each must count as a different field.
  const FrontApp editorOtherWindow{kEditor.pid, kEditor.bundleIdentifier, kEditor.windowClass, 0x101};
  const FrontApp otherEditor{kOther.pid, kEditor.bundleIdentifier, kEditor.windowClass, 0x300};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::PasteDesk d;
    QPoint pointer(400, 300);
    // Captured by reference, so the assignment in the switch below moves the pointer the service
    // sees.
    d.service.setPointerPosition([&pointer] { return std::optional<QPoint>(pointer); });
    // A field on the bus that shows neither text nor caret and takes no writes: the keys type it.
    auto hidden = [&](pid_t pid) {
      auto field = d.ax.addField(pid);
      field->value = std::nullopt;
      field->selection = std::nullopt;
      field->settable = false;
    };
    if (c.onTheBus) hidden(kEditor.pid);
    d.front.setFront(kEditor);
    d.service.saveTarget();
    if (c.between == Case::FirstNotDelivered) d.keyboard.available = false;
    std::vector<PasteResult> out;
    ASSERT_EQ(d.service.paste("first sentence", [&](PasteResult r) { out.push_back(r); }), PasteResult::ok);
    d.scheduler.advance(milliseconds(100));
    // Set back only after the clock has run, because the first paste does its typing during that
    // advance.
    d.keyboard.available = true;

    switch (c.between) {
      // A second field under the same pid stands for the focus moving to another element of the
      // same window.
      case Case::OtherElement: hidden(kEditor.pid); break;
      case Case::OtherWindow: d.front.setFront(editorOtherWindow); break;
      case Case::OtherApp: d.front.setFront(otherEditor); break;
      // Typing by the user is played by this call, which drops the remembered insertion.
      case Case::KeysTypedSince: d.service.forgetLastInsertion(); break;
      case Case::PointerMovedSince: pointer = QPoint(150, 310); break;
      default: break;
    }
    // Stands for the second press; without it the paste would still aim at the first window or
    // app.
    d.service.saveTarget();
    ASSERT_EQ(d.service.paste(c.second, [&](PasteResult r) { out.push_back(r); }), PasteResult::ok);
    d.scheduler.advance(milliseconds(100));
    // Only the last outcome is compared, because in the firstNotDelivered row the first one is a
    // failure.
    EXPECT_EQ(out.back(), PasteResult::ok);
    EXPECT_EQ(d.keyboard.typed(), c.typed);
  }
}

TEST_F(PasteServiceTest, TakingBackTheLastInsertionForgetsWhatEndsTheField) {
  auto field = ax.addField(kEditor.pid);
  pressIn(kEditor);
  ASSERT_EQ(service.paste("first", record()), PasteResult::ok);
  scheduler.advance(milliseconds(100));
  ASSERT_TRUE(service.lastInsertion());
  std::optional<PasteService::ReplaceResult> result;
  // Replacing "first" with nothing takes the insertion back. Were it still remembered, the next
  // Latin text could get a space after words that are gone.
  service.replaceTextBeforeCursor(*service.target(), "first", "", false, [&](auto r) { result = r; });
  scheduler.advance(milliseconds(100));
  EXPECT_EQ(result, PasteService::ReplaceResult::replaced);
  EXPECT_FALSE(service.lastInsertion());
}

TEST(PasteServiceRules, KeyboardAndShiftPasteApplications) {
  struct Case {
    std::optional<std::string> id;
    std::string windowClass;
    bool keys;
    bool shiftPaste;
  };
  // The typed-keys rule sees only the identifier, so kitty, known by its window class alone, gets
  // the shifted paste but no typed keys. Suffixes such as "-beta" still match, yet "codeblocks"
  // does not pass for "code", so a plain prefix test would be too wide.
  const Case cases[] = {
      {std::nullopt, "", false, false},
      {std::string("org.gnome.Terminal"), "Gnome-terminal", true, true},
      {std::nullopt, "kitty", false, true},
      {std::string("google-chrome"), "Google-chrome", true, false},
      {std::string("microsoft-edge-beta"), "", true, false},
      {std::string("code"), "Code", true, false},
      {std::string("codeblocks"), "", false, false},
      {std::string("slack"), "Slack", true, false},
      {std::string("org.kde.kwrite"), "kwrite", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.value_or("<none>") + "/" + c.windowClass);
    EXPECT_EQ(PasteService::prefersKeyboardEvents(c.id), c.keys);
    EXPECT_EQ(PasteService::needsShiftPaste(c.id, c.windowClass), c.shiftPaste);
  }
}

}  // namespace
}  // namespace koravo
