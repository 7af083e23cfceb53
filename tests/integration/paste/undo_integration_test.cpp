// Taking back the last insertion and the verified selection edit on a headless X11 desktop, against a
// Qt and a GTK field in their own processes (the two toolkits count accessibility offsets in different
// units): every result is read back through the accessibility bus and what the window itself reports.
#include "KoravoCore/text/utf8.h"
#include "tests/integration/paste/paste_desktop.h"
#include "tests/support/require_service.h"

#include <QCoroTask>

namespace koravo {
namespace {

using std::chrono::milliseconds;
using test::pumpUntil;
using test::ranInXcbChild;
using test::Toolkit;
using ReplaceResult = PasteService::ReplaceResult;
using Range = AccessibleTextPort::Range;

// Checks that undo and selection edits change a field only while it still holds what the service
// expects, and leave it alone otherwise. A test puts the field into a known state with window
// commands, waits until the window and the bus agree on it, saves the target and then runs the
// operation. The service's timers stand still until a helper advances the manual scheduler, so the
// helpers combine advancing with pumping events. store() lets a plain test body poll a coroutine's
// result by writing it into an optional.
QCoro::Task<void> store(QCoro::Task<PasteResult> task, std::optional<PasteResult>& out) { out = co_await std::move(task); }

// Expected ranges are in UTF-16 units for both toolkits: "👍🏽" counts 4, though it is 2 code points
// and 8 bytes of UTF-8.
std::size_t units(const std::string& s) { return text::utf16Length(s); }

class UndoIntegration : public test::PasteDesktop, public testing::WithParamInterface<Toolkit> {
 protected:
  // Starts the window of the toolkit under test, in front with its field focused.
  bool open(test::PasteWindow& window, const QString& title) {
    if (!window.start(title, GetParam())) return false;
    if (!pumpUntil([&] { return inFront(window.pid()); }, std::chrono::seconds(15))) return false;
    return ready(window);
  }
  // Without a focused element the result is nullopt, which equals no expected text, so a poll in
  // shows() goes on waiting.
  std::optional<std::string> fieldValue(pid_t pid) {
    auto element = ax.focusedElement(pid);
    if (!element) return std::nullopt;
    return ax.copyStringAttribute(AccessibleTextPort::Attribute::Value, element);
  }
  std::optional<Range> fieldSelection(pid_t pid) {
    auto element = ax.focusedElement(pid);
    if (!element) return std::nullopt;
    return ax.selectedRange(element);
  }
  // The window shows `text` and the accessibility bus reports it with the caret or selection there.
  bool shows(test::PasteWindow& window, const std::string& text, Range selection) {
    // The window's own report and the bus are separate channels, so a match on the first does not
    // prove the second has caught up. Text and selection are read afresh on each poll and have to
    // match in the same one.
    return window.waitForText(text) && pumpUntil([&] {
             return fieldValue(window.pid()) == text && fieldSelection(window.pid()) == selection;
           }, std::chrono::seconds(10));
  }
  bool showsWithCaretAtEnd(test::PasteWindow& window, const std::string& text) {
    // A caret is a selection of length 0: after "メモ：" it is Range{3, 0}.
    return shows(window, text, Range{static_cast<long>(units(text)), 0});
  }

  // Delivers the text the way a dictation does, into the target saved at the press.
  PasteResult insert(const std::string& text) {
    std::optional<PasteResult> delivered;
    service.saveTarget();
    const PasteResult accepted = service.paste(text, [&](PasteResult r) { delivered = r; });
    // A refused paste is reported at once, without waiting for a delivery.
    if (accepted != PasteResult::ok) return accepted;
    // The check for the front window comes before the accessibility settling, so its interval is
    // advanced first. The pump below moves no virtual time; whatever is left of the delivery has
    // to finish on real events.
    scheduler.advance(PasteService::kFrontmostCheckInterval);
    scheduler.advance(PasteService::kAccessibilitySettleDelay);
    pumpUntil([&] { return delivered.has_value(); }, std::chrono::seconds(20));
    // A delivery that never reports back counts as unconfirmed, so a test expecting ok fails
    // instead of reading an empty optional.
    return delivered.value_or(PasteResult::unconfirmed);
  }
  ReplaceResult replace(const PasteService::Target& target, const std::string& inserted,
                        const std::string& replacement, bool retype) {
    std::optional<ReplaceResult> result;
    service.replaceTextBeforeCursor(target, inserted, replacement, retype, [&](ReplaceResult r) { result = r; });
    // Virtual time moves 50 ms on every poll, so the test need not know how many timed steps the
    // replacement takes or how long each one is.
    pumpUntil([&] {
      scheduler.advance(milliseconds(50));
      return result.has_value();
    }, std::chrono::seconds(20));
    return result.value_or(ReplaceResult::unverifiable);
  }
  std::optional<PasteResult> replaceSelection(const std::string& replacement, const std::string& expected) {
    std::optional<PasteResult> result;
    // The coroutine's result lands in the local optional, which the loop below polls while it
    // moves the timers on. If nothing arrives within 30 seconds the caller gets nullopt, which
    // equals no PasteResult.
    auto task = store(service.replaceSelection(replacement, expected, false), result);
    pumpUntil([&] {
      scheduler.advance(milliseconds(50));
      return result.has_value();
    }, std::chrono::seconds(30));
    return result;
  }
};

TEST_P(UndoIntegration, InsertionIsTakenBackByRemovalAndByRevertingToTheUnformattedText) {
  if (ranInXcbChild()) return;
  requireService(front.available(), "X11 display with a window manager (openbox)");
  requireService(ax.isTrusted(), "AT-SPI accessibility bus");
  test::PasteWindow window;
  ASSERT_TRUE(open(window, QStringLiteral("undo target")));
  // Stands before each insertion and has to survive the undo, which shows that no more than the
  // inserted text was removed.
  const std::string prefix = "メモ：";
  // Chosen so that UTF-16 units, code points and visible characters differ. The second text is 15
  // units but 10 code points: 4 and 2 for the thumb, 8 and 5 for the joined family, 3 and 3 for
  // the rest. Counting in the wrong unit would remove too much or too little.
  const std::string texts[] = {"音声入力のテスト、漢字とかなカナ。", "👍🏽👨‍👩‍👧 了解", "cafe\u0301 na\u0308ive ḁ̄"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // Each round starts from the bare prefix, because the round before left its reverted text in
    // the field.
    ASSERT_TRUE(window.set(prefix, units(prefix)));
    ASSERT_EQ(insert(text), PasteResult::ok);
    ASSERT_TRUE(showsWithCaretAtEnd(window, prefix + text)) << window.text();
    const auto target = service.target();
    ASSERT_TRUE(target);

    EXPECT_EQ(replace(*target, text, "", false), ReplaceResult::replaced);
    EXPECT_TRUE(showsWithCaretAtEnd(window, prefix)) << window.text();

    ASSERT_EQ(insert(text), PasteResult::ok);
    ASSERT_TRUE(showsWithCaretAtEnd(window, prefix + text)) << window.text();
    const std::string unformatted = "えーと " + text;
    // The new text ends with the inserted one, so only comparing the whole field tells a
    // replacement from an addition.
    EXPECT_EQ(replace(*target, text, unformatted, false), ReplaceResult::replaced);
    EXPECT_TRUE(window.waitForText(prefix + unformatted)) << window.text();
    EXPECT_EQ(fieldValue(window.pid()), prefix + unformatted);
  }
}

// Each case starts with the insertion right before the caret and then breaks that state in one
// way. The undo has to answer notFound and leave the user's version standing.
TEST_P(UndoIntegration, FieldThatMovedOnSinceTheInsertionIsLeftAsItIs) {
  if (ranInXcbChild()) return;
  requireService(front.available(), "X11 display with a window manager (openbox)");
  requireService(ax.isTrusted(), "AT-SPI accessibility bus");
  test::PasteWindow window;
  ASSERT_TRUE(open(window, QStringLiteral("undo target")));
  service.saveTarget();
  const auto target = service.target();
  ASSERT_TRUE(target);
  const std::string inserted = "音声👍🏽入力";
  const std::string field = "メモ：" + inserted;

  struct Case {
    const char* name;
    std::function<void()> userAction;
    std::string expectedText;
    Range expectedSelection;
  };
  // The field is 11 units long: 3 for the prefix and 8 for the insertion, 4 of them the emoji.
  // Typing "です" therefore puts the caret at 13. select() takes start and end while Range holds
  // start and length, so select(3, 11) is expected as Range{3, 8}.
  const Case cases[] = {
      {"typedAfterTheInsertion", [&] { window.type("です"); }, field + "です",
       Range{static_cast<long>(units(field)) + 2, 0}},
      {"caretMovedAway", [&] { window.caret(1); }, field, Range{1, 0}},
      {"insertionSelected", [&] { window.select(3, units(field)); }, field,
       Range{3, static_cast<long>(units(inserted))}},
      {"changedByTheUser", [&] { window.set("ユーザーが書き直した", units("ユーザーが書き直した")); },
       "ユーザーが書き直した", Range{static_cast<long>(units("ユーザーが書き直した")), 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(window.set(field, units(field)));
    ASSERT_TRUE(showsWithCaretAtEnd(window, field));
    c.userAction();
    // The undo must not start before the bus shows the user's action; it could otherwise still
    // read the old state, in which the insertion matches.
    ASSERT_TRUE(shows(window, c.expectedText, c.expectedSelection));
    // Retyping is not allowed once the user typed; the field is readable anyway, so nothing is retyped.
    EXPECT_EQ(replace(*target, inserted, "", true), ReplaceResult::notFound);
    // The condition is never true, so this pumps events for the full 200 ms and gives a wrong edit
    // time to show before the text is compared.
    pumpUntil([] { return false; }, milliseconds(200));
    EXPECT_EQ(window.text(), c.expectedText) << "nothing was destroyed";
    EXPECT_EQ(fieldValue(window.pid()), c.expectedText);
  }
}

TEST_P(UndoIntegration, WindowInFrontOfTheTargetMakesTheUndoSendNothing) {
  if (ranInXcbChild()) return;
  requireService(front.available(), "X11 display with a window manager (openbox)");
  requireService(ax.isTrusted(), "AT-SPI accessibility bus");
  test::PasteWindow target;
  ASSERT_TRUE(open(target, QStringLiteral("undo target")));
  const std::string field = "メモ：音声入力";
  ASSERT_TRUE(target.set(field, units(field)));
  ASSERT_TRUE(showsWithCaretAtEnd(target, field));
  service.saveTarget();
  const auto saved = service.target();
  ASSERT_TRUE(saved);

  // The cover is a Qt window whatever the target: what matters is that it is in front.
  test::PasteWindow cover;
  ASSERT_TRUE(cover.start(QStringLiteral("in front")));
  ASSERT_TRUE(pumpUntil([&] { return inFront(cover.pid()); }, std::chrono::seconds(15)));
  // Being in front is not enough: the target also has to have lost its focused field, or the undo
  // could still find it there.
  ASSERT_TRUE(covered(target, cover)) << "the target kept its focused field behind the other window";
  // Covers plain removal, a shorter text and one with a line break, each with and without
  // retyping. Keys sent by mistake would go to the window in front, which is why both windows are
  // read afterwards.
  for (const std::string replacement : {"", "音声", "一行目\n二行目"}) {
    for (const bool retype : {true, false}) {
      SCOPED_TRACE(replacement + (retype ? " retype" : ""));
      EXPECT_EQ(replace(*saved, "音声入力", replacement, retype), ReplaceResult::unverifiable);
    }
  }
  // Nothing arrives anywhere, however long one waits for stray keys.
  pumpUntil([] { return false; }, milliseconds(500));
  EXPECT_EQ(cover.text(), "");
  EXPECT_EQ(target.text(), field);
}

TEST_P(UndoIntegration, SelectionIsReplacedOnlyWhileItIsUnchanged) {
  if (ranInXcbChild()) return;
  requireService(front.available(), "X11 display with a window manager (openbox)");
  requireService(ax.isTrusted(), "AT-SPI accessibility bus");
  test::PasteWindow window;
  ASSERT_TRUE(open(window, QStringLiteral("edit target")));
  // The emoji before the selection puts its offsets apart in the two toolkits' units.
  const std::string text = "👍🏽 今日は晴れです";
  // The selection starts at 7 in UTF-16 units (4 for the emoji, 1 for the space, 2 for "今日") but
  // at 5 in code points. Both toolkits are expected to report 7.
  const long at = static_cast<long>(units("👍🏽 今日"));
  // Sets the text first, since that also places the caret, then selects "は". Waiting for the bus
  // before the capture makes sure the snapshot holds this state and not the one a previous step
  // left.
  auto press = [&] {
    EXPECT_TRUE(window.set(text, units(text)));
    window.select(static_cast<std::size_t>(at), static_cast<std::size_t>(at + 1));
    EXPECT_TRUE(shows(window, text, Range{at, 1}));
    service.saveTarget();
    service.captureSelectionTargetMatching("は");
  };

  press();
  ASSERT_TRUE(service.selectionTarget());
  EXPECT_EQ(service.selectionTarget()->snapshot, (SelectionEditSnapshot{text, at, 1, "は"}));
  EXPECT_EQ(replaceSelection("がとても", "は"), PasteResult::ok);
  EXPECT_TRUE(window.waitForText("👍🏽 今日がとても晴れです")) << window.text();
  EXPECT_EQ(fieldValue(window.pid()), "👍🏽 今日がとても晴れです");

  // The user changes the field between the press and the write: nothing is written.
  press();
  ASSERT_TRUE(service.selectionTarget());
  // The new selection is again "は", now at 2 instead of 7. Comparing the selected string alone
  // would let the write through; the surrounding text and the offset give the change away.
  ASSERT_TRUE(window.set("今日は雨です", units("今日は雨です")));
  window.select(2, 3);
  ASSERT_TRUE(shows(window, "今日は雨です", Range{2, 1}));
  EXPECT_EQ(replaceSelection("がとても", "は"), PasteResult::selectionChanged);
  pumpUntil([] { return false; }, milliseconds(200));
  EXPECT_EQ(window.text(), "今日は雨です");
  EXPECT_EQ(fieldValue(window.pid()), "今日は雨です");

  // Only the selection moved: refused as well.
  press();
  // Moves the selection one unit on, from "は" to "晴", while the text stays the same.
  window.select(static_cast<std::size_t>(at + 1), static_cast<std::size_t>(at + 2));
  ASSERT_TRUE(shows(window, text, Range{at + 1, 1}));
  EXPECT_EQ(replaceSelection("がとても", "は"), PasteResult::selectionChanged);
  EXPECT_EQ(fieldValue(window.pid()), text);
}

TEST_P(UndoIntegration, FocusOnAnElementWithoutTextIsRefused) {
  if (ranInXcbChild()) return;
  requireService(front.available(), "X11 display with a window manager (openbox)");
  requireService(ax.isTrusted(), "AT-SPI accessibility bus");
  test::PasteWindow window;
  ASSERT_TRUE(open(window, QStringLiteral("edit target")));
  ASSERT_TRUE(window.set("今日は晴れ", 5));
  window.command("BUTTON");
  // Waits for a focused element that yields no snapshot. A missing element would not do, as it may
  // only mean that the focus is still moving.
  ASSERT_TRUE(pumpUntil([&] {
    auto element = ax.focusedElement(window.pid());
    return element && !service.readSnapshot(element);
  }, std::chrono::seconds(10))) << "the button never took the focus";
  service.saveTarget();
  service.captureSelectionTargetMatching("は");
  EXPECT_FALSE(service.selectionTarget());
  EXPECT_EQ(replaceSelection("が", "は"), PasteResult::unsupportedField);
  // The undo finds nothing it can read either, and without retyping it refuses.
  EXPECT_EQ(replace(*service.target(), "晴れ", "", false), ReplaceResult::unverifiable);
  pumpUntil([] { return false; }, milliseconds(200));
  EXPECT_EQ(window.text(), "今日は晴れ");
}

INSTANTIATE_TEST_SUITE_P(Toolkits, UndoIntegration, testing::Values(Toolkit::qt, Toolkit::gtk),
                         [](const testing::TestParamInfo<Toolkit>& info) {
                           // Ends the test names in /qt or /gtk instead of an index, so a failure
                           // names its toolkit.
                           return info.param == Toolkit::qt ? "qt" : "gtk";
                         });

}  // namespace
}  // namespace koravo
