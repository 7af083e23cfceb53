// Whether the desktop composites its windows: only then do the see-through pixels of a translucent window show what
// lies below it. Without a compositor they show black.
#pragma once

namespace koravo {

class DesktopCompositing {
 public:
  virtual ~DesktopCompositing() = default;

  // Asked afresh each time: a compositor can start or stop while the application runs.
  virtual bool isCompositing() = 0;
};

// Always compositing, for a desktop that cannot tell (windows then stay as they are drawn).
DesktopCompositing& assumedCompositing();

}  // namespace koravo
