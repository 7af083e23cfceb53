// Opens our own connections to the X display named by DISPLAY. Xlib's default error handler ends the
// process; ours drops the error, because a key device that vanished mid-request is no reason to quit.
#pragma once

typedef struct _XDisplay Display;

namespace koravo::x11 {

// Null when no display is reachable (no DISPLAY, a Wayland-only session, headless).
Display* openDisplay();

}  // namespace koravo::x11
