/*
 * Drives PasteService::replaceSelection through fake ports and a manually advanced clock. A test
 * saves the target and captures its selection, optionally disturbs the field, front application,
 * keyboard or clipboard, and then runs the edit and checks the result, the writes, the keystrokes,
 * the clipboard and the debug lines. Two roads are covered: a write through accessibility that is
 * confirmed by reading the field back, and a paste that borrows the clipboard and returns it.
 * saveTarget has to come before a capture, because it drops whatever was captured earlier.
 */
#include "app/insertion/paste_service.h"
#include "app/insertion/verified_selection_edit.h"
#include "platform/fake/fake_accessible_text.h"
#include "platform/fake/fake_front_app.h"
#include "platform/fake/fake_paste_clipboard.h"
#include "platform/fake/fake_paste_keyboard.h"
#include "tests/support/manual_scheduler.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace koravo {
namespace {

using std::chrono::milliseconds;
using Chord = PasteKeyboardPort::Chord;
using Range = AccessibleTextPort::Range;
using Field = fake::FakeAccessibleText::Field;

const FrontApp kEditor{100, std::string("org.kde.kwrite"), "kwrite", 0x100};
const FrontApp kTerminal{200, std::string("org.gnome.Terminal"), "Gnome-terminal", 0x200};
const FrontApp kCodex{250, std::string("com.openai.codex"), "codex", 0x250};
const FrontApp kOther{300, std::string("org.example.Other"), "other", 0x300};
const FrontApp kChromium{400, std::string("chromium"), "Chromium", 0x400};
const FrontApp kFirefox{500, std::string("Navigator"), "firefox-esr", 0x500};
// Two formats are held, so a restore that brought back the text alone would fail the comparisons
// against this snapshot.
const PasteClipboardPort::Snapshot kUserClipboard{{{"text/plain", "user text"}, {"image/png", "\x89PNG"}}};

// Copies the coroutine's result into `out` when it finishes. Until then `out` stays empty, which
// is how callers tell that an edit is still running. `out` is held by reference, so it must
// outlive the returned task.
QCoro::Task<void> store(QCoro::Task<PasteResult> task, std::optional<PasteResult>& out) { out = co_await std::move(task); }

// Bundles the fakes, the clock and the service for one scenario. The debug callback and the
// service refer to this object's own members, so a Desk is built in place and must not be copied
// or moved.
struct Desk {
  explicit Desk(const FrontApp& app = kEditor) : app(app) {
    front.setFront(app);
    clipboard.contents = kUserClipboard;
    service.setDebugLog([this](const std::string& line) { debug.push_back(line); });
  }
  // The press: the target is saved and the selection captured.
  std::shared_ptr<Field> press(std::string value, Range selection, const std::optional<std::string>& matching) {
    // The field has to exist before the target is saved and the selection captured, since the
    // capture reads it.
    auto field = ax.addField(app.pid, std::move(value), selection);
    service.saveTarget();
    // An absent `matching` captures whatever is selected, a bare caret included. An empty string
    // is different: it is a text to compare with, and a caret is then not captured.
    if (matching) {
      service.captureSelectionTargetMatching(*matching);
    } else {
      service.captureSelectionTarget();
    }
    return field;
  }
  // Runs the edit to its end in virtual time; `during` runs once the edit is under way.
  std::optional<PasteResult> replace(const std::string& replacement, const std::string& expected, bool allowEmpty = false,
                                     CancellationToken token = {}) {
    std::optional<PasteResult> result;
    const TimePoint start = scheduler.now();
    // The task writes to the local `result`, so both are kept alive for the whole loop below.
    auto task = store(service.replaceSelection(replacement, expected, allowEmpty, token), result);
    // At most 400 steps of 10 ms, or 4 s of virtual time. An edit still running after that leaves
    // the result empty, which compares unequal to every expected PasteResult, so a hang shows up
    // as a failed check instead of an endless loop.
    for (int i = 0; i < 400 && !result; ++i) scheduler.advance(milliseconds(10));
    // Time is only seen in 10 ms steps, so this can exceed the real finishing time by up to one
    // step.
    elapsed = scheduler.now() - start;
    return result;
  }
  // Matches a complete line, not a part of one.
  bool logged(const std::string& line) const { return std::find(debug.begin(), debug.end(), line) != debug.end(); }

  FrontApp app;
  fake::FakeFrontApp front;
  fake::FakeAccessibleText ax;
  fake::FakePasteKeyboard keyboard;
  fake::FakePasteClipboard clipboard;
  test::ManualScheduler scheduler;
  // Declared after the five fakes it is built from, because members are initialised in declaration
  // order. The debug callback is installed in the constructor body, by which time `debug` exists
  // as well.
  PasteService service{front, ax, keyboard, clipboard, scheduler, [](auto, const auto&) {}};
  std::vector<std::string> debug;
  Duration elapsed{};
};

// The range is a location and a length: {2, 1} in 今日は晴れ covers は, and replacing just that unit
// gives 今日がいい晴れ.
TEST(ReplaceSelection, UnchangedSelectionIsWrittenAndReadBack) {
  Desk d;
  auto field = d.press("今日は晴れ", {2, 1}, "は");
  ASSERT_TRUE(d.service.selectionTarget());
  EXPECT_EQ(d.replace("がいい", "は"), PasteResult::ok);
  EXPECT_EQ(field->value, "今日がいい晴れ");
  EXPECT_EQ(field->writes, 1);
  EXPECT_TRUE(d.keyboard.chords.empty());
  EXPECT_EQ(d.clipboard.contents, kUserClipboard);
  // The whole log is compared, so an extra, missing or reordered line fails here. No paste
  // transport may appear after a direct write that succeeded.
  EXPECT_EQ(d.debug, (std::vector<std::string>{
                         "[SelectionPaste] transport=accessibility-bus capability=0", "[SelectionPaste] accessibility-bus-response=0",
                         "[SelectionPaste] result=applied app=kwrite clipboard=false readback=value-changed"}));
}

TEST(ReplaceSelection, AnythingThatMovedSinceThePressIsRefusedWithoutAWrite) {
  struct Case {
    const char* name;
    // Runs after the capture and before the edit, so the edit starts from a snapshot that no
    // longer fits.
    std::function<void(Desk&, Field&)> meanwhile;
    PasteResult result;
    // The end of the logged line. All the cases share one result, and this is what tells their
    // causes apart.
    const char* readback;
  };
  // The moved-focus case adds a second field with the same text and the same range, so comparing
  // contents alone would let the edit through. selectionWidened keeps the location and the text
  // and changes only the length, from 1 to 2.
  const Case cases[] = {
      {"textTypedElsewhereInTheField", [](Desk&, Field& f) { f.value = "今日は晴れ！"; }, PasteResult::selectionChanged,
       "changed"},
      {"caretMoved", [](Desk&, Field& f) { f.selection = Range{0, 0}; }, PasteResult::selectionChanged, "changed"},
      {"selectionWidened", [](Desk&, Field& f) { f.selection = Range{2, 2}; }, PasteResult::selectionChanged,
       "changed"},
      {"focusMovedToAnotherFieldWithTheSameText",
       [](Desk& d, Field&) { d.ax.addField(kEditor.pid, "今日は晴れ", {2, 1}); }, PasteResult::selectionChanged,
       "focus-or-permission-unavailable"},
      {"anotherApplicationInFront", [](Desk& d, Field&) { d.front.setFront(kOther); }, PasteResult::selectionChanged,
       "focus-or-permission-unavailable"},
      {"fieldNoLongerReadable", [](Desk&, Field& f) { f.selection.reset(); }, PasteResult::selectionChanged,
       "unreadable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Desk for each case, so that counters, log lines and the front application do not
    // carry over.
    Desk d;
    auto field = d.press("今日は晴れ", {2, 1}, "は");
    const auto before = field->value;
    c.meanwhile(d, *field);
    EXPECT_EQ(d.replace("がいい", "は"), c.result);
    EXPECT_EQ(field->writes, 0);
    EXPECT_TRUE(d.keyboard.chords.empty());
    EXPECT_EQ(d.clipboard.contents, kUserClipboard);
    EXPECT_TRUE(d.logged(std::string("[SelectionPaste] result=changed app=kwrite clipboard=false readback=") +
                         c.readback))
        << d.debug.back();
  }
}

// These refusals come earlier than those of the previous test: they leave no debug line at all,
// whereas a selection that moved is logged as a changed result.
TEST(ReplaceSelection, RefusalsBeforeTheEditStarts) {
  struct Case {
    const char* name;
    std::function<void(Desk&)> setup;
    std::string expected;
    PasteResult result;
  };
  // nothingCaptured calls saveTarget a second time, which throws away the selection taken by
  // press(). The last case leaves the capture of は in place and asks to replace 晴れ, so the
  // mismatch lies between the request and the capture, not in the field.
  const Case cases[] = {
      {"accessibilityRevoked", [](Desk& d) { d.ax.trusted = false; }, "は", PasteResult::accessibilityDenied},
      {"nothingCaptured", [](Desk& d) { d.service.saveTarget(); }, "は", PasteResult::unsupportedField},
      {"expectedTextIsNotTheCapturedOne", [](Desk&) {}, "晴れ", PasteResult::selectionChanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desk d;
    auto field = d.press("今日は晴れ", {2, 1}, "は");
    c.setup(d);
    EXPECT_EQ(d.replace("がいい", c.expected), c.result);
    EXPECT_EQ(field->writes, 0);
    EXPECT_TRUE(d.debug.empty()) << "no edit was attempted";
  }
}

TEST(ReplaceSelection, ABrowserThatNeverJoinedTheBusIsToldToRestartInsteadOfTheFieldMessage) {
  struct Case {
    const char* name;
    FrontApp app;
    bool onBus;
    PasteResult result;
  };
  // The restart result needs both conditions: a browser, and a process that is off the bus.
  // Chromium on the bus without a field and an editor off the bus each meet only one, and get the
  // ordinary field message.
  const Case cases[] = {
      {"chromiumOffTheBus", kChromium, false, PasteResult::browserRestartNeeded},
      {"firefoxOffTheBus", kFirefox, false, PasteResult::browserRestartNeeded},
      {"chromiumOnTheBusWithoutAField", kChromium, true, PasteResult::unsupportedField},
      {"editorOffTheBus", kEditor, false, PasteResult::unsupportedField},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desk d(c.app);
    if (!c.onBus) d.ax.offBus.insert(c.app.pid);
    d.service.saveTarget();
    d.service.captureSelectionTarget();
    // No field was added, so the capture must fail. Otherwise the result below would not come from
    // the missing selection.
    ASSERT_FALSE(d.service.selectionTarget());
    EXPECT_EQ(d.replace("がいい", "は", true), c.result);
    EXPECT_TRUE(d.keyboard.chords.empty());
  }
}

TEST(ReplaceSelection, ABrowserFieldThatTakesNoDirectWriteIsPastedAndAPasteItNeverShowsIsUnconfirmed) {
  Desk d(kFirefox);
  auto field = d.press("今日は晴れ", {2, 1}, "は");
  // Its editable-text writes are not trusted, and the paste lands nowhere.
  field->settable = false;
  field->behaviour = Field::Behaviour::Ignore;
  // Once the paste keystroke has gone out, a text that never changes means unconfirmed, not
  // unsupported: the service cannot know whether the application took the paste.
  EXPECT_EQ(d.replace("がいい", "は"), PasteResult::unconfirmed);
  EXPECT_EQ(field->writes, 0);
  EXPECT_EQ(d.keyboard.chords, std::vector<Chord>{Chord::Paste});
  EXPECT_EQ(field->value, "今日は晴れ");
  EXPECT_EQ(d.clipboard.contents, kUserClipboard);
  ASSERT_FALSE(d.debug.empty());
  // The surrounding spaces make this match the complete app value, so Navigator, the other name in
  // kFirefox, would not pass.
  EXPECT_NE(d.debug.back().find(" app=firefox-esr "), std::string::npos) << "named as the history names it: " << d.debug.back();
}

TEST(ReplaceSelection, ReplacementEqualToTheSelectionIsUnchangedWithoutAWrite) {
  Desk d;
  auto field = d.press("今日は晴れ", {2, 1}, "は");
  EXPECT_EQ(d.replace("は", "は"), PasteResult::unchanged);
  EXPECT_EQ(field->writes, 0);
  // A restore count of zero shows that the clipboard was never borrowed. Comparing its contents
  // would not distinguish that from a borrow followed by a restore.
  EXPECT_EQ(d.clipboard.restores, 0);
}

TEST(ReplaceSelection, CaptureKeepsOnlyConsistentSelections) {
  struct Case {
    const char* name;
    std::string value;
    Range selection;
    std::optional<std::string> reported;  // what the field claims is selected
    std::optional<std::string> matching;
    bool captured;
  };
  // The text 今日 has two units, so {10, 3} lies outside it. In a👍b the emoji takes two UTF-16
  // units, 1 and 2, so {2, 2} begins in its middle. The literal for that case is split before the
  // b because b is a hex digit and would otherwise be read as part of the preceding escape.
  const Case cases[] = {
      {"matchingSelection", "今日は晴れ", {2, 1}, std::nullopt, "は", true},
      {"selectionWithOtherText", "今日は晴れ", {2, 1}, std::nullopt, "晴れ", false},
      {"caretNotTakenWhenMatching", "今日は晴れ", {2, 0}, std::nullopt, "", false},
      {"caretTakenWithoutMatching", "今日は晴れ", {2, 0}, std::nullopt, std::nullopt, true},
      {"offsetsPastTheText", "今日", {10, 3}, "は", "は", false},
      {"negativeOffsets", "今日は晴れ", {-2, 1}, "は", "は", false},
      {"selectedTextThatIsNotTheTextAtTheOffsets", "今日は晴れ", {0, 1}, "は", "は", false},
      {"rangeInsideAnEmoji", "a👍b", {2, 2}, "\xEF\xBF\xBD" "b", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desk d;
    // The claimed text is set before the capture, which is where a text that disagrees with the
    // offsets has to be caught.
    d.ax.addField(kEditor.pid, c.value, c.selection)->reportedSelectedText = c.reported;
    d.service.saveTarget();
    if (c.matching) {
      d.service.captureSelectionTargetMatching(*c.matching);
    } else {
      d.service.captureSelectionTarget();
    }
    EXPECT_EQ(d.service.selectionTarget().has_value(), c.captured);
    if (!c.captured) {
      // A field that misreports its selection gets the refusal, and nothing is written to it.
      EXPECT_EQ(d.replace("がいい", c.reported.value_or(c.matching.value_or(""))), PasteResult::unsupportedField);
    }
  }
}

// The capture fails twice for different reasons, first without a saved target and then with
// another application in front. Bringing the editor back is enough for the third attempt, so a
// failed capture does not discard the saved target.
TEST(ReplaceSelection, CaptureNeedsTheSavedTargetInFrontAndSaveTargetForgetsIt) {
  Desk d;
  d.ax.addField(kEditor.pid, "今日は晴れ", {2, 1});
  d.service.captureSelectionTargetMatching("は");
  EXPECT_FALSE(d.service.selectionTarget()) << "no target saved";
  d.service.saveTarget();
  d.front.setFront(kOther);
  d.service.captureSelectionTargetMatching("は");
  EXPECT_FALSE(d.service.selectionTarget()) << "the target is no longer in front";
  d.front.setFront(kEditor);
  d.service.captureSelectionTargetMatching("は");
  ASSERT_TRUE(d.service.selectionTarget());
  // The snapshot holds the full text, the location, the length and the selected text, which is
  // what a later edit compares the field with.
  EXPECT_EQ(d.service.selectionTarget()->snapshot, (SelectionEditSnapshot{"今日は晴れ", 2, 1, "は"}));
  // The same application is still in front and the field is unchanged, yet saving again clears the
  // capture.
  d.service.saveTarget();
  EXPECT_FALSE(d.service.selectionTarget());
}

TEST(ReplaceSelection, CaretCaptureIsFilledOnlyWhenEmptySelectionIsAllowed) {
  for (const bool allowEmpty : {true, false}) {
    SCOPED_TRACE(allowEmpty);
    Desk d;
    // 見て and the colon and space after it make four units, so {4, 0} is a caret at the end of the
    // text. The capture itself succeeds for both values of allowEmpty; only the edit decides
    // whether a caret may be filled.
    auto field = d.press("見て: ", {4, 0}, std::nullopt);
    EXPECT_EQ(d.replace("https://example.com", "", allowEmpty),
              allowEmpty ? PasteResult::ok : PasteResult::unsupportedField);
    EXPECT_EQ(field->value, allowEmpty ? "見て: https://example.com" : "見て: ");
  }
}

TEST(ReplaceSelection, ClipboardRoadForFieldsAndApplicationsWithoutADirectWrite) {
  struct Case {
    const char* name;
    FrontApp app;
    AccessibleTextPort::ErrorCode writeError;
    std::vector<Chord> chords;
    // Only the leading log lines are listed. The final line is checked separately, and lines in
    // between are left open.
    std::vector<std::string> firstLines;
  };
  // The first two cases try the accessibility write and turn to the paste after the error -3 or
  // -4. The terminal and codex start with standard-paste, so no direct write is attempted for them
  // even though their error is 0. The terminal alone expects ShiftPaste.
  const Case cases[] = {
      {"fieldSaysTheWriteIsUnsupported", kEditor, AccessibleTextPort::kErrorUnsupported, {Chord::Paste},
       {"[SelectionPaste] transport=accessibility-bus capability=0", "[SelectionPaste] accessibility-bus-response=-3"}},
      {"toolkitDoesNotImplementTheWrite", kEditor, AccessibleTextPort::kErrorNotImplemented, {Chord::Paste},
       {"[SelectionPaste] transport=accessibility-bus capability=0", "[SelectionPaste] accessibility-bus-response=-4"}},
      {"terminalPastesWithShift", kTerminal, 0, {Chord::ShiftPaste}, {"[SelectionPaste] transport=standard-paste"}},
      {"codexPastes", kCodex, 0, {Chord::Paste}, {"[SelectionPaste] transport=standard-paste"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desk d(c.app);
    auto field = d.press("今日は晴れ", {2, 1}, "は");
    field->setError = c.writeError;
    // The paste lands once the keystroke is out.
    field->beforeRead = [&d](Field& f) {
      if (!d.keyboard.chords.empty()) f.value = "今日がいい晴れ";
    };
    EXPECT_EQ(d.replace("がいい", "は"), PasteResult::ok);
    EXPECT_EQ(d.keyboard.chords, c.chords);
    // Fatal on purpose, since the iterator range below would run past the end of a shorter log.
    ASSERT_GE(d.debug.size(), c.firstLines.size());
    EXPECT_EQ(std::vector<std::string>(d.debug.begin(), d.debug.begin() + static_cast<long>(c.firstLines.size())),
              c.firstLines);
    EXPECT_EQ(d.debug.back(), "[SelectionPaste] result=applied app=" + c.app.windowClass +
                                  " clipboard=true readback=value-changed");
    EXPECT_EQ(d.clipboard.contents, kUserClipboard) << "the user's clipboard is back";
    // The result arrives only after the restore delay has passed, so a caller that gets ok can
    // count on the clipboard having been put back.
    EXPECT_GE(d.elapsed, PasteService::kClipboardRestoreDelay);
  }
}

TEST(ReplaceSelection, ClipboardRoadThatCannotSendTheKeystrokeIsUnavailable) {
  Desk d(kTerminal);
  auto field = d.press("今日は晴れ", {2, 1}, "は");
  d.keyboard.available = false;
  EXPECT_EQ(d.replace("がいい", "は"), PasteResult::unsupportedField);
  EXPECT_EQ(field->value, "今日は晴れ");
  EXPECT_EQ(d.clipboard.contents, kUserClipboard);
  // The clipboard is borrowed before the keystroke is tried, so a keyboard that fails still
  // requires one restore. Nothing reached the field, hence unsupportedField instead of
  // unconfirmed.
  EXPECT_EQ(d.clipboard.restores, 1);
}

TEST(ReplaceSelection, ClipboardThatCannotBeCopiedWholeIsNotBorrowed) {
  Desk d(kTerminal);
  auto field = d.press("今日は晴れ", {2, 1}, "は");
  // One unreadable format is enough to refuse the borrow, because the user's contents could not be
  // put back completely. Unlike the case of the missing keyboard, nothing is replaced and so
  // nothing is restored.
  d.clipboard.unreadable = {"image/png"};
  EXPECT_EQ(d.replace("がいい", "は"), PasteResult::unsupportedField);
  EXPECT_EQ(field->value, "今日は晴れ");
  EXPECT_TRUE(d.keyboard.chords.empty()) << "no paste without our text on the clipboard";
  EXPECT_EQ(d.clipboard.contents, kUserClipboard);
  EXPECT_EQ(d.clipboard.restores, 0);
  EXPECT_FALSE(d.clipboard.transient);
}

TEST(ReplaceSelection, WriteThatIsNeverSeenIsUnconfirmedWithinTwoSeconds) {
  Desk d;
  auto field = d.press("今日は晴れ", {2, 1}, "は");
  field->behaviour = Field::Behaviour::Ignore;
  EXPECT_EQ(d.replace("がいい", "は"), PasteResult::unconfirmed);
  // The extra 10 ms allows for the step size of replace(), which may notice the result one step
  // late.
  EXPECT_LE(d.elapsed, VerifiedSelectionEdit::kReadbackLimit + milliseconds(10));
  EXPECT_EQ(d.debug.back(), "[SelectionPaste] result=unconfirmed app=kwrite clipboard=false readback=value-unchanged");
}

TEST(ReplaceSelection, UncertainWriteThatTheFieldAppliedAnywayIsApplied) {
  Desk d;
  auto field = d.press("今日は晴れ", {2, 1}, "は");
  // This error leaves open whether the write took effect, unlike kErrorUnsupported and
  // kErrorNotImplemented, which send the edit to the clipboard road. Pasting here could insert the
  // replacement twice.
  field->setError = AccessibleTextPort::kErrorFailed;
  int reads = 0;
  field->beforeRead = [&reads](Field& f) {
    // The hook is installed after press(), so the reads of the capture are not counted.
    if (++reads == 6) f.value = "今日がいい晴れ";  // after a few read-backs
  };
  EXPECT_EQ(d.replace("がいい", "は"), PasteResult::ok);
  EXPECT_TRUE(d.keyboard.chords.empty()) << "an uncertain write is read back, not pasted over";
}

TEST(ReplaceSelection, OneEditAtATimeAndCancellation) {
  Desk d;
  d.press("今日は晴れ", {2, 1}, "は");
  std::optional<PasteResult> first;
  // QCoro tasks start running at once, so the edit has already begun when this line returns. It
  // then waits for the scheduler, which is not advanced until the second edit has been refused.
  auto task = store(d.service.replaceSelection("がいい", "は", false, {}), first);
  EXPECT_FALSE(first) << "the first edit is reading back";
  // The second request names the same captured text, so it is refused because an edit is in
  // progress, not because of a mismatch. The first edit still ends with ok afterwards.
  EXPECT_EQ(d.replace("が", "は"), PasteResult::selectionChanged);
  d.scheduler.advance(milliseconds(100));
  EXPECT_EQ(first, PasteResult::ok);

  Desk e;
  auto field = e.press("今日は晴れ", {2, 1}, "は");
  CancellationToken cancelled;
  // Cancelled before the edit starts: the result is the same as for a moved selection, and the
  // field is not written to.
  cancelled.cancel();
  EXPECT_EQ(e.replace("がいい", "は", false, cancelled), PasteResult::selectionChanged);
  EXPECT_EQ(field->writes, 0);
}

// The names differ in two places: changed becomes selectionChanged, and unavailable becomes
// unsupportedField.
TEST(ReplaceSelection, EditResultsMapToPasteResults) {
  EXPECT_EQ(PasteService::pasteResultFor(SelectionEditResult::applied), PasteResult::ok);
  EXPECT_EQ(PasteService::pasteResultFor(SelectionEditResult::unchanged), PasteResult::unchanged);
  EXPECT_EQ(PasteService::pasteResultFor(SelectionEditResult::changed), PasteResult::selectionChanged);
  EXPECT_EQ(PasteService::pasteResultFor(SelectionEditResult::unavailable), PasteResult::unsupportedField);
  EXPECT_EQ(PasteService::pasteResultFor(SelectionEditResult::unconfirmed), PasteResult::unconfirmed);
}

}  // namespace
}  // namespace koravo
