// The compositing check on a real X server (Xvfb under scripts/test-env, where no compositing manager runs): the
// desktop is not compositing until a client owns the screen's _NET_WM_CM_S0 selection, as a compositing manager
// does, and stops being so when that client lets go. The backend asks afresh each time.
#include "platform/linux/x11/x11_desktop_compositing.h"
#include "tests/support/require_service.h"
#include "tests/support/scoped_env.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <string>

namespace koravo {
namespace {

// A client of its own that can stand in for a compositing manager by taking its selection.
class StandInCompositor {
 public:
  StandInCompositor() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
    selection_ = XInternAtom(display_, name.c_str(), False);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  }
  ~StandInCompositor() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  StandInCompositor(const StandInCompositor&) = delete;
  StandInCompositor& operator=(const StandInCompositor&) = delete;

  bool available() const { return display_ != nullptr; }
  // Another compositing manager (the developer's own desktop) already holds the selection.
  bool selectionTaken() const { return XGetSelectionOwner(display_, selection_) != None; }

  // Returns once the server has made the change.
  bool start() {
    XSetSelectionOwner(display_, selection_, window_, CurrentTime);
    XSync(display_, False);
    return XGetSelectionOwner(display_, selection_) == window_;
  }
  void stop() {
    XSetSelectionOwner(display_, selection_, None, CurrentTime);
    XSync(display_, False);
  }

 private:
  Display* display_ = nullptr;
  Atom selection_ = None;
  Window window_ = 0;
};

TEST(X11DesktopCompositing, followsTheOwnerOfTheCompositingManagerSelection) {
  StandInCompositor compositor;
  requireService(compositor.available(), "X display (run under scripts/test-env)");
  if (compositor.selectionTaken()) GTEST_SKIP() << "a compositing manager runs on this display";

  X11DesktopCompositing desktop;
  EXPECT_FALSE(desktop.isCompositing()) << "no compositing manager";
  ASSERT_TRUE(compositor.start());
  EXPECT_TRUE(desktop.isCompositing()) << "a compositing manager started";
  compositor.stop();
  EXPECT_FALSE(desktop.isCompositing()) << "and stopped again";
}

// A session without an X display is a Wayland one, whose compositor draws every window.
TEST(X11DesktopCompositing, withoutAnXDisplayWindowsAreComposited) {
  test::ScopedEnv env;
  env.unset("DISPLAY");
  X11DesktopCompositing desktop;
  EXPECT_TRUE(desktop.isCompositing());
}

}  // namespace
}  // namespace koravo
