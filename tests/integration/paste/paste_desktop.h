// The headless desktop the paste integration tests share: each test runs itself again on xcb (the
// clipboard needs a real X11 connection), a window manager, the AT-SPI bus, and the real X11 and
// accessibility backends with the service's own timers on a manual scheduler.
#pragma once

#include "app/insertion/paste_service.h"
#include "platform/linux/atspi/atspi_text_field_access.h"
#include "platform/linux/clipboard/qt_paste_clipboard.h"
#include "platform/linux/x11/ewmh_front_app.h"
#include "platform/linux/x11/x11_key_poster.h"
#include "platform/linux/x11/xtest_paste_keyboard.h"
#include "tests/integration/paste/paste_window.h"
#include "tests/support/headless_desktop.h"
#include "tests/support/manual_scheduler.h"

#include <gtest/gtest.h>

namespace koravo::test {

// Activation requests that the window manager never acts on, as a busy or strict one may.
class RefusedActivation final : public FrontAppPort {
 public:
  explicit RefusedActivation(FrontAppPort& inner) : inner_(inner) {}
  std::optional<FrontApp> frontmost() override { return inner_.frontmost(); }
  bool isRunning(pid_t pid) override { return inner_.isRunning(pid); }
  void activate(const FrontApp&) override {}

 private:
  FrontAppPort& inner_;
};

class PasteDesktop : public testing::Test {
 protected:
  bool inFront(pid_t pid) { return desktop.inFront(pid); }
  // The window is in front and its field is focused on the accessibility bus.
  bool ready(PasteWindow& window) { return desktop.waitForFront(window.pid()); }
  // Another window takes the front, and the target itself has seen its field lose the focus: until
  // then an activation it still has queued can take the front back.
  bool covered(PasteWindow& target, PasteWindow& cover) {
    if (!ready(cover)) return false;
    return pumpUntil([&] { return ax.focusedElement(target.pid()) == nullptr && inFront(cover.pid()); },
                     std::chrono::seconds(15));
  }

  HeadlessDesktop desktop;
  EwmhFrontApp& front = desktop.front();
  AtspiTextFieldAccess& ax = desktop.accessibility();
  X11KeyPoster poster;
  XTestPasteKeyboard keyboard{poster};
  QtPasteClipboard clipboard;
  ManualScheduler scheduler;
  PasteService service{front, ax, keyboard, clipboard, scheduler};
};

}  // namespace koravo::test
