// A ring the user can see around the button of a window area that holds the keyboard focus. The desktop's own
// style marks a focused flat button faintly, or not at all until a Tab was pressed, so Space could press a
// button nobody saw was focused.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QFocusFrame;

namespace koravo {

class FocusRing : public QObject {
 public:
  // What the ring goes round: buttons, check boxes and pickers (combo boxes), or pickers only.
  enum class Controls { buttons, pickers };

  // Follows the focus within `area` from now on, in the area's highlight colour.
  explicit FocusRing(QWidget& area, Controls controls = Controls::buttons);

  // The ring's widget, drawn around the focused button while one is (none before the first); for tests.
  QFocusFrame* frame() const;

 private:
  void follow(QWidget* focus);

  QWidget& area_;
  Controls controls_;
  // A QFocusFrame; it may go with the widgets around the area before this object does.
  QPointer<QWidget> frame_;
};

}  // namespace koravo
