#include "platform/linux/x11/x11_key_grabber.h"

#include "platform/linux/x11/x11_display.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <array>

namespace koravo {
namespace {

// Xlib reports a refused grab only through the error handler, which is process-wide; while our grab requests are
// checked, errors of our connection are counted and all others ignored as before.
Display* checkedDisplay = nullptr;
int refusedGrabs = 0;

int countGrabErrors(Display* display, XErrorEvent* error) {
  if (display == checkedDisplay && error->request_code == X_GrabKey) ++refusedGrabs;
  return 0;
}

// The lock keys' modifier bits: Caps Lock is LockMask, Num Lock is Mod2 on every common keymap.
constexpr std::array<unsigned, 4> kLockCombinations = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

}  // namespace

X11KeyGrabber::X11KeyGrabber(QObject* parent) : QObject(parent) {
  display_ = x11::openDisplay();
  if (display_ != nullptr) keymap_ = x11::X11KeyboardMap::load(display_);
}

X11KeyGrabber::~X11KeyGrabber() {
  release();
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool X11KeyGrabber::grab(const std::vector<KeyCode>& keys, Handler handler) {
  release();
  if (display_ == nullptr || keys.empty()) return false;
  std::vector<unsigned> xKeycodes;
  for (const KeyCode code : keys) {
    const auto xKeycode = keymap_.xKeycode(code);
    if (!xKeycode) return false;
    xKeycodes.push_back(*xKeycode);
  }

  const Window root = DefaultRootWindow(display_);
  XSync(display_, False);
  XErrorHandler previous = XSetErrorHandler(countGrabErrors);
  checkedDisplay = display_;
  refusedGrabs = 0;
  for (const unsigned xKeycode : xKeycodes) {
    for (const unsigned locks : kLockCombinations) {
      XGrabKey(display_, static_cast<int>(xKeycode), locks, root, False, GrabModeAsync, GrabModeAsync);
    }
  }
  XSync(display_, False);
  const bool refused = refusedGrabs != 0;
  checkedDisplay = nullptr;
  XSetErrorHandler(previous);

  grabbed_ = std::move(xKeycodes);
  if (refused) {
    // Half a grab would swallow some keys and let the others through; give back all of them.
    ungrabAll();
    return false;
  }
  handler_ = std::move(handler);
  notifier_ = new QSocketNotifier(ConnectionNumber(display_), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
  return true;
}

void X11KeyGrabber::release() {
  if (grabbed_.empty()) return;
  handler_ = nullptr;
  if (notifier_ != nullptr) {
    // May run from within the notifier's own signal.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
  }
  ungrabAll();
}

void X11KeyGrabber::ungrabAll() {
  const Window root = DefaultRootWindow(display_);
  for (const unsigned xKeycode : grabbed_) {
    for (const unsigned locks : kLockCombinations) XUngrabKey(display_, static_cast<int>(xKeycode), locks, root);
  }
  grabbed_.clear();
  XSync(display_, True);  // presses already queued belong to the grab that ended
}

void X11KeyGrabber::drain() {
  while (handler_ && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      continue;
    }
    if (event.type != KeyPress) continue;
    const auto code = keymap_.keyCode(event.xkey.keycode);
    if (!code) continue;
    // The handler may release the grab from within.
    const Handler handler = handler_;
    handler(*code);
  }
}

}  // namespace koravo
