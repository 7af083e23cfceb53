// The desktop's close-window keys (Ctrl+W) on a window of the application: without a window manager, or
// with one that draws no title bar, they are the only way to close it. Esc is not one of them: it stays
// the key that discards a recording.
#pragma once

class QWidget;

namespace koravo {

// Gives `window` the keys; they close it the way its title bar's close button does, so whatever the
// window does when it closes runs. They act only while the window is the active one, whichever of its
// fields has the focus, and never in a dialog it opens.
void closeOnCloseKeys(QWidget& window);

}  // namespace koravo
