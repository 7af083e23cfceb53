/*
 * Checks that SelectionClipboard puts text on the clipboard for a short while and then gives back
 * what the user had there. Most tests follow one path: fill a fake clipboard, call create() with
 * the text, call restore(), then compare the contents and the fake's counters. create() yields
 * nothing when the old contents cannot be copied whole or when the text does not land, and the
 * clipboard must then look as if it had not been used. The counters matter as much as the
 * contents, because a write that is undone afterwards leaves the same contents behind.
 */
#include "app/insertion/selection_clipboard.h"

#include "platform/fake/fake_paste_clipboard.h"

#include <gtest/gtest.h>

#include <functional>

namespace koravo {
namespace {

using Snapshot = PasteClipboardPort::Snapshot;

// Three formats, so that a restore which brought back the text alone would fail the comparison. In
// the last one the escape ends after 89, because P is not a hexadecimal digit.
const Snapshot kUserClipboard{{{"text/plain", "user text"}, {"text/html", "<b>user</b>"}, {"image/png", "\x89PNG"}}};

TEST(SelectionClipboard, WritesTheTextAndGivesEveryTypeBackOnce) {
  fake::FakePasteClipboard clipboard;
  clipboard.contents = kUserClipboard;
  auto selection = SelectionClipboard::create("selected", clipboard);
  ASSERT_TRUE(selection);
  EXPECT_TRUE(clipboard.stillHolds("selected"));
  EXPECT_TRUE(clipboard.transient);

  selection->restore();
  EXPECT_EQ(clipboard.contents, kUserClipboard);
  selection->restore();
  EXPECT_EQ(clipboard.restores, 1) << "the second restore does nothing";
}

TEST(SelectionClipboard, LeavesAnotherProgramsCopyInPlace) {
  fake::FakePasteClipboard clipboard;
  clipboard.contents = kUserClipboard;
  auto selection = SelectionClipboard::create("selected", clipboard);
  ASSERT_TRUE(selection);
  // From here on the clipboard no longer holds "selected", so restore() has to leave it alone:
  // putting the old contents back would destroy the newer copy.
  clipboard.replaceByOther("copied meanwhile");
  selection->restore();
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(clipboard.contents, (Snapshot{{{"text/plain", "copied meanwhile"}}}));
  EXPECT_EQ(clipboard.restores, 0);
}

// The fake starts without formats, so the restore has to remove the text again although there is
// nothing to put in its place.
TEST(SelectionClipboard, AnEmptyClipboardIsEmptyAgainAfterTheRestore) {
  fake::FakePasteClipboard clipboard;
  auto selection = SelectionClipboard::create("selected", clipboard);
  ASSERT_TRUE(selection);
  selection->restore();
  EXPECT_TRUE(clipboard.contents.formats.empty());
}

TEST(SelectionClipboard, FailsWithoutTouchingAClipboardItCannotCopyWhole) {
  struct Case {
    const char* name;
    std::function<void(fake::FakePasteClipboard&)> arrange;
    // What the clipboard must hold after the failed create(): the user's contents, or the other
    // program's copy if one arrived meanwhile.
    Snapshot left;
    std::uint64_t otherWrites;
  };
  const Case cases[] = {
      {"a type whose data cannot be read", [](auto& c) { c.unreadable = {"image/png"}; }, kUserClipboard, 0},
      {"another program copies during the copy",
       [](auto& c) { c.duringCopy = [&c] { c.replaceByOther("copied meanwhile"); }; },
       Snapshot{{{"text/plain", "copied meanwhile"}}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakePasteClipboard clipboard;
    clipboard.contents = kUserClipboard;
    c.arrange(clipboard);
    // Read after arrange(), so that the setup does not count. The other program's copy runs later,
    // inside create(), and therefore adds its 1 to this number.
    const std::uint64_t changesBefore = clipboard.changes;
    EXPECT_FALSE(SelectionClipboard::create("selected", clipboard));
    EXPECT_EQ(clipboard.contents, c.left);
    EXPECT_FALSE(clipboard.transient);
    EXPECT_EQ(clipboard.restores, 0);
    // Equal contents alone would not show a write that was put back afterwards; the change count
    // would.
    EXPECT_EQ(clipboard.changes, changesBefore + c.otherWrites) << "only the other program wrote";
  }
}

// A clipboard that refuses every write.
class RefusingClipboard final : public PasteClipboardPort {
 public:
  Snapshot contents;
  Snapshot snapshot() override { return contents; }
  // The copy succeeds here, so create() gets past that step and has to fail at the write.
  std::optional<Snapshot> completeSnapshot() override { return contents; }
  std::uint64_t changeCount() override { return 0; }
  void writeTransientText(const std::string&) override {}
  // Together with the constant change count this tells create() that its text did not arrive.
  bool stillHolds(const std::string&) override { return false; }
  void restore(const Snapshot& snapshot) override { contents = snapshot; }
};

TEST(SelectionClipboard, FailsAndLeavesTheClipboardAsItWasWhenTheTextDoesNotLand) {
  RefusingClipboard clipboard;
  clipboard.contents = kUserClipboard;
  EXPECT_FALSE(SelectionClipboard::create("selected", clipboard));
  EXPECT_EQ(clipboard.contents, kUserClipboard);
}

}  // namespace
}  // namespace koravo
