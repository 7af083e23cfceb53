// The history window's list model following the history: Qt's own model checker finds every step
// consistent, and whoever reads rows while told of a step reads the rows that go before they go, and
// the rows that came or changed once they are in.
#include "ui/history/history_list_model.h"

#include "tests/app/history/history_test_support.h"
#include "tests/support/row_step_reader.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koravo {
namespace {

using namespace std::chrono;

const WallTime kNow = sys_days{2026y / December / 16} + hours(10);

HistoryEntry at(int daysAgo, int hour, const std::string& text) {
  return test::entryAt(sys_days{2026y / December / 16} - days(daysAgo) + hours(hour), text);
}

// The model shows `entries` (newest first) grouped by day, as the window hands them over.
void show(HistoryListModel& model, const std::vector<HistoryEntry>& entries, const std::string& query = {}) {
  const HistoryCalendar calendar("ja_JP", "UTC");
  auto sections = historyDaySections(entries, query, calendar, kNow);
  std::vector<WallTime> days;
  for (const auto& section : sections) days.push_back(calendar.startOfDay(section.entries.front().date));
  model.setSections(std::move(sections), days);
}

std::string shown(const QAbstractItemModel& model, int first, int last) {
  std::string rows;
  for (int row = first; row <= last; ++row) {
    const QModelIndex index = model.index(row, 0);
    std::string text = index.data().toString().toStdString();
    if (const HistoryEntry* entry = static_cast<const HistoryListModel&>(model).entryAt(index); entry && entry->hasAudio) text += " (audio)";
    rows += (row == first ? "" : ", ") + text;
  }
  return rows;
}

struct Reader : test::RowStepReader {
  explicit Reader(HistoryListModel& model)
      : RowStepReader(model, [&model](int row) { return shown(model, row, row); }, ", ") {}
};

TEST(HistoryListModel, RowsChangeOnlyBetweenTheBeginAndTheEndOfEachStep) {
  auto a = at(0, 9, "a");
  a.hasAudio = true;
  const auto b = at(0, 8, "b");
  const auto c = at(1, 20, "c");
  const auto d = at(3, 12, "d");
  const auto e = at(3, 11, "e");
  const std::vector<HistoryEntry> history{a, b, c, d, e};
  auto aWithoutAudio = a;
  aWithoutAudio.hasAudio = false;
  // Not from the store's own changes: an entry whose date moves it above another.
  auto bLater = b;
  bLater.date = a.date + minutes(30);
  struct Case {
    const char* name;
    std::vector<HistoryEntry> after;
    std::string query;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"a new dictation", {at(0, 9, "new"), a, b, c, d, e}, {}, {"insert new"}},
      {"an entry removed", {a, c, d, e}, {}, {"remove b"}},
      {"a day's last entry removed, with its title", {a, b, d, e}, {}, {"remove 昨日, c"}},
      {"an entry whose audio was let go", {aWithoutAudio, b, c, d, e}, {}, {"change a"}},
      {"a burst: one in, one out, one changed", {at(0, 9, "new"), aWithoutAudio, b, d, e}, {}, 
       {"remove 昨日, c", "insert new", "change a"}},
      {"a search keystroke", history, "e", {"remove d", "remove 今日, a (audio), b, 昨日, c"}},
      {"everything cleared", {}, {}, {"remove 今日, a (audio), b, 昨日, c, 12月13日(日), d, e"}},
      {"rows in another order", {bLater, a, c, d, e}, {}, {"reset 8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryListModel model;
    show(model, history);
    ASSERT_EQ(shown(model, 0, model.rowCount() - 1), "今日, a (audio), b, 昨日, c, 12月13日(日), d, e");
    QAbstractItemModelTester checker(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Reader reader(model);

    show(model, c.after, c.query);

    EXPECT_EQ(reader.told, c.told);
    HistoryListModel fresh;
    show(fresh, c.after, c.query);
    EXPECT_EQ(shown(model, 0, model.rowCount() - 1), shown(fresh, 0, fresh.rowCount() - 1));
  }
}

}  // namespace
}  // namespace koravo
