// Pointer and clock steps shared by the card view tests: a click, the pointer entering and leaving a row,
// the wall clock's now as an agent instant, and a row's text by its object name.
#pragma once

#include "KoravoCore/agent/japanese_date.h"
#include "tests/support/manual_scheduler.h"
#include "ui/agent_cards/card_text.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

#include <chrono>

namespace koravo::test {

// A left press and release in the middle of `widget`.
inline void click(QWidget& widget) {
  const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
  QApplication::sendEvent(&widget, &release);
}

inline void pointerEnters(QWidget& row) {
  QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&row, &event);
}

inline void pointerLeaves(QWidget& row) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(&row, &event);
}

// The offscreen pointer rests at the screen's origin, over the first row of a block shown there: it is
// moved away so that only the test's own hover events count.
inline void keepPointerAway() { QCursor::setPos(-10000, -10000); }

// The manual scheduler's wall clock starts at 2026-01-01 00:00 UTC, 09:00 in Tokyo.
inline AgentInstant wallNow(const ManualScheduler& scheduler) {
  return toAgentInstant(scheduler.wallNow());
}

inline CardText* named(QWidget& row, const char* name) { return row.findChild<CardText*>(name); }

}  // namespace koravo::test
