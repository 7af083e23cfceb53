// The agent's key grab on X11: a passive grab (XGrabKey) on the root window of exactly the keys asked for, with each
// combination of Caps Lock and Num Lock so a lit lock key does not let the press through. Presses arrive on our own X
// connection, watched by a socket notifier on the main thread.
#pragma once

#include "platform/linux/x11/x11_keyboard_map.h"
#include "platform/ports/key_grabber.h"

#include <QObject>

#include <vector>

class QSocketNotifier;

namespace koravo {

class X11KeyGrabber final : public QObject, public KeyGrabber {
  Q_OBJECT
 public:
  explicit X11KeyGrabber(QObject* parent = nullptr);
  ~X11KeyGrabber() override;

  bool grab(const std::vector<KeyCode>& keys, Handler handler) override;
  void release() override;

 private:
  void drain();
  void ungrabAll();

  Display* display_ = nullptr;
  x11::X11KeyboardMap keymap_;
  std::vector<unsigned> grabbed_;
  QSocketNotifier* notifier_ = nullptr;
  Handler handler_;
};

}  // namespace koravo
