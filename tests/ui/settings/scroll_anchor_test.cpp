// How the settings lists keep their place while their rows change: the row first in sight stays first
// and at the same height when rows above it come or go (in steps, or with the list read anew), a list at
// its top stays there, and a list whose first row in sight went stays scrolled as far as it was.
#include "ui/settings/scroll_anchor.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace koravo {
namespace {

QStringList numbered(int first, int count) {
  QStringList rows;
  for (int i = first; i < first + count; ++i) rows << QStringLiteral("row %1").arg(i);
  return rows;
}

struct Case {
  const char* name;
  QAbstractItemView::ScrollMode mode;
  // Where the list is scrolled to before the change: the row first in sight, and how far into it.
  int firstInSight;
  int into;
  std::function<void(QStringListModel&)> change;
  // The row first in sight after it; empty: the list is at its top.
  QString firstAfter;
  // The scroll bar's value stays as it was (the row that was first in sight went).
  bool sameValue = false;
};

TEST(ScrollAnchor, TheRowFirstInSightStaysWhereItWasWhileRowsAboveComeAndGo) {
  const auto readAnew = [](QStringList rows) { return [rows](QStringListModel& model) { model.setStringList(rows); }; };
  const auto removeAbove = [](QStringListModel& model) { model.removeRows(10, 5); };
  const auto insertAbove = [](QStringListModel& model) {
    model.insertRows(0, 3);
    for (int i = 0; i < 3; ++i) model.setData(model.index(i), QStringLiteral("new %1").arg(i));
  };
  QStringList gone = numbered(0, 200);
  gone.removeAt(60);
  const Case cases[] = {
      {"rows above read anew without five", QAbstractItemView::ScrollPerPixel, 60, 7, readAnew(numbered(5, 195)), "row 60"},
      {"rows above read anew with three more", QAbstractItemView::ScrollPerItem, 60, 0,
       readAnew(QStringList{"a", "b", "c"} + numbered(0, 200)), "row 60"},
      {"rows above removed", QAbstractItemView::ScrollPerPixel, 60, 7, removeAbove, "row 60"},
      {"rows inserted above", QAbstractItemView::ScrollPerItem, 60, 0, insertAbove, "row 60"},
      {"at the top, a row added first is seen", QAbstractItemView::ScrollPerPixel, 0, 0, insertAbove, {}},
      {"the row first in sight went", QAbstractItemView::ScrollPerPixel, 60, 7, readAnew(gone), "row 61", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QStringListModel model(numbered(0, 200));
    QListView view;
    view.setVerticalScrollMode(c.mode);
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    QApplication::processEvents();
    view.scrollTo(model.index(c.firstInSight), QAbstractItemView::PositionAtTop);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + c.into);
    const int value = view.verticalScrollBar()->value();
    const int height = view.visualRect(view.indexAt(QPoint(0, 0))).top();
    ASSERT_EQ(view.indexAt(QPoint(0, 0)).data().toString(), c.firstInSight == 0 ? QStringLiteral("row 0") : QStringLiteral("row %1").arg(c.firstInSight));

    ScrollAnchor<QString> anchor;
    anchor.take(view, [&](int row) { return std::optional(model.index(row).data().toString()); });
    c.change(model);
    anchor.restore(view, [&](const QString& text) -> std::optional<int> {
      const int row = static_cast<int>(model.stringList().indexOf(text));
      return row < 0 ? std::nullopt : std::optional(row);
    });
    QApplication::processEvents();

    if (c.firstAfter.isEmpty()) {
      EXPECT_EQ(view.verticalScrollBar()->value(), 0);
      continue;
    }
    EXPECT_EQ(view.indexAt(QPoint(0, 0)).data().toString().toStdString(), c.firstAfter.toStdString());
    if (c.sameValue) {
      EXPECT_EQ(view.verticalScrollBar()->value(), value);
    } else {
      EXPECT_EQ(view.visualRect(view.indexAt(QPoint(0, 0))).top(), height);
    }
  }
}

}  // namespace
}  // namespace koravo
