// The X11 desktop's compositing manager, as EWMH names it: the owner of the selection _NET_WM_CM_S<screen>. Without an
// X display (a Wayland session, where every window is composited) it reports compositing. Main thread only.
#pragma once

#include "platform/ports/desktop_compositing.h"

typedef struct _XDisplay Display;

namespace koravo {

class X11DesktopCompositing final : public DesktopCompositing {
 public:
  X11DesktopCompositing() = default;
  ~X11DesktopCompositing() override;
  X11DesktopCompositing(const X11DesktopCompositing&) = delete;
  X11DesktopCompositing& operator=(const X11DesktopCompositing&) = delete;

  bool isCompositing() override;

 private:
  Display* display_ = nullptr;
  bool opened_ = false;
};

}  // namespace koravo
