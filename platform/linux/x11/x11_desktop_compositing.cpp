#include "platform/linux/x11/x11_desktop_compositing.h"

#include "platform/linux/x11/x11_display.h"

#include <X11/Xlib.h>

#include <string>

namespace koravo {

X11DesktopCompositing::~X11DesktopCompositing() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool X11DesktopCompositing::isCompositing() {
  // Opened at the first question, not at start-up: most runs never show a floating panel.
  if (!opened_) {
    opened_ = true;
    display_ = x11::openDisplay();
  }
  if (display_ == nullptr) return true;
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
  const Atom atom = XInternAtom(display_, selection.c_str(), False);
  return atom != None && XGetSelectionOwner(display_, atom) != None;
}

}  // namespace koravo
