#include "app/insertion/selection_clipboard.h"

#include "platform/fake/fake_paste_clipboard.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using Snapshot = PasteClipboardPort::Snapshot;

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
  clipboard.replaceByOther("copied meanwhile");
  selection->restore();
  EXPECT_EQ(clipboard.contents, (Snapshot{{{"text/plain", "copied meanwhile"}}}));
  EXPECT_EQ(clipboard.restores, 0);
}

TEST(SelectionClipboard, AnEmptyClipboardIsEmptyAgainAfterTheRestore) {
  fake::FakePasteClipboard clipboard;
  auto selection = SelectionClipboard::create("selected", clipboard);
  ASSERT_TRUE(selection);
  selection->restore();
  EXPECT_TRUE(clipboard.contents.formats.empty());
}

// A clipboard that refuses every write.
class RefusingClipboard final : public PasteClipboardPort {
 public:
  Snapshot contents;
  Snapshot snapshot() override { return contents; }
  void writeTransientText(const std::string&) override {}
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
