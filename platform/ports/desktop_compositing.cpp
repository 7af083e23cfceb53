/*
 * Answers true without asking the desktop, through one shared instance that is created on the
 * first call.
 */
#include "platform/ports/desktop_compositing.h"

namespace koravo {
namespace {

class AssumedCompositing final : public DesktopCompositing {
 public:
  bool isCompositing() override { return true; }
};

}  // namespace

DesktopCompositing& assumedCompositing() {
  static AssumedCompositing compositing;
  return compositing;
}

}  // namespace koravo
