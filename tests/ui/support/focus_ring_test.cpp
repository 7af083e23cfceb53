// The ring around the focused button of an area, as the keyboard moves the focus, as rows of buttons are
// rebuilt under it, and as the focus goes to another window.
#include "ui/support/focus_ring.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace koravo {
namespace {

// The ring shows around the button, a little larger, in the same window.
bool ringAround(const FocusRing& ring, const QWidget& button) {
  const QFocusFrame* frame = ring.frame();
  if (frame == nullptr || !frame->isVisible() || frame->widget() != &button || frame->window() != button.window()) {
    return false;
  }
  const QRect around(frame->mapTo(frame->window(), QPoint(0, 0)), frame->size());
  const QRect inside(button.mapTo(button.window(), QPoint(0, 0)), button.size());
  return around.contains(inside) && around != inside;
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

// Two windows, each with its ring: the focus moving to a button of the other window takes neither ring there,
// and coming back finds each ring around its own button again.
TEST(FocusRing, staysInItsOwnWindowWhenTheFocusGoesToAnother) {
  struct Window {
    QWidget area;
    QPushButton* button = nullptr;
    std::unique_ptr<FocusRing> ring;
  };
  Window guide;
  Window settings;
  for (Window* w : {&guide, &settings}) {
    auto* column = new QVBoxLayout(&w->area);
    column->addWidget(new QLineEdit(&w->area));
    w->button = new QPushButton(&w->area == &guide.area ? QStringLiteral("Next") : QStringLiteral("Save"), &w->area);
    column->addWidget(w->button);
    w->ring = std::make_unique<FocusRing>(w->area);
  }
  const auto showAndFocus = [](Window& w) {
    w.area.show();
    w.area.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w.area));
    w.button->setFocus(Qt::TabFocusReason);
  };
  const auto ringOf = [](const Window& w) -> const QWidget* {
    const QFocusFrame* frame = w.ring->frame();
    return frame != nullptr && frame->isVisible() ? frame->widget() : nullptr;
  };

  showAndFocus(guide);
  EXPECT_TRUE(ringAround(*guide.ring, *guide.button));
  showAndFocus(settings);
  ASSERT_EQ(QApplication::focusWidget(), settings.button);
  EXPECT_TRUE(ringAround(*settings.ring, *settings.button));
  EXPECT_NE(ringOf(guide), settings.button) << "the guide's ring followed a button of another window";
  EXPECT_EQ(ringOf(guide), nullptr);
  EXPECT_TRUE(guide.ring->frame()->window() == &guide.area) << "the guide's ring left its window";

  showAndFocus(guide);
  EXPECT_TRUE(ringAround(*guide.ring, *guide.button));
  EXPECT_EQ(ringOf(settings), nullptr) << "the settings' ring stayed on while their window is not in front";
}

}  // namespace
}  // namespace koravo
