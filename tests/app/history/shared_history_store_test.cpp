/*
 * Edits the store inside a SharedHistoryStore and counts the entriesChanged signals that follow,
 * one for each edit.
 */
#include "app/history/shared_history_store.h"

#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace koravo {
namespace {

TEST(SharedHistoryStore, AnnouncesEveryChangeOfTheEntries) {
  test::TempDir dir("hist");
  test::ManualScheduler clock;
  SharedHistoryStore shared(dir.path() / "history", clock);
  QSignalSpy changed(&shared, &SharedHistoryStore::entriesChanged);

  HistoryEntry e;
  e.id = Uuid::random();
  e.date = clock.wallNow();
  e.heard = e.text = "hello";
  shared.store().add(e);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(shared.entries().size(), 1u);

  // The remove empties the store, so clear runs with no entries left and still announces itself: 1
  // + 1 + 1 = 3.
  shared.store().remove(e.id);
  shared.store().clear();
  EXPECT_EQ(changed.count(), 3);
  EXPECT_TRUE(shared.entries().empty());
}

}  // namespace
}  // namespace koravo
