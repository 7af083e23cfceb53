// The ring around the focused button of an area, as the keyboard moves the focus and as rows of buttons are
// rebuilt under it.
#include "ui/support/focus_ring.h"

#include <QCheckBox>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace koravo {
namespace {

bool ringAround(const FocusRing& ring, const QWidget& button) {
  const QFocusFrame* frame = ring.frame();
  return frame != nullptr && frame->isVisible() && frame->widget() == &button &&
         frame->geometry().contains(button.geometry()) && frame->geometry() != button.geometry();
}

TEST(FocusRing, followsTheFocusedButtonAndOutlivesARebuiltRow) {
  QWidget area;
  auto* column = new QVBoxLayout(&area);
  auto* field = new QLineEdit(&area);
  auto* row = new QWidget(&area);
  auto* allow = new QPushButton(QStringLiteral("Allow"), row);
  new QVBoxLayout(row);
  row->layout()->addWidget(allow);
  auto* later = new QPushButton(QStringLiteral("Later"), &area);
  later->setFlat(true);
  auto* keep = new QCheckBox(QStringLiteral("Keep"), &area);
  for (QWidget* w : {static_cast<QWidget*>(field), row, static_cast<QWidget*>(later), static_cast<QWidget*>(keep)}) {
    column->addWidget(w);
  }
  FocusRing ring(area);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&area));

  field->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(ring.frame() == nullptr || !ring.frame()->isVisible()) << "a text field has its own frame";
  allow->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(ringAround(ring, *allow));
  later->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(ringAround(ring, *later)) << "a flat button shows its focus too";
  keep->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(ringAround(ring, *keep));

  // The row that holds the focused button goes, as a page's rows do when they are rebuilt.
  allow->setFocus(Qt::TabFocusReason);
  delete row;
  later->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(ringAround(ring, *later)) << "no ring after the row it surrounded was rebuilt";
}

}  // namespace
}  // namespace koravo
