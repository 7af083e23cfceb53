// A desktop whose compositing manager the test switches on and off.
#pragma once

#include "platform/ports/desktop_compositing.h"

namespace koravo::fake {

class FakeDesktopCompositing final : public DesktopCompositing {
 public:
  bool compositing = true;
  int queries = 0;

  bool isCompositing() override {
    ++queries;
    return compositing;
  }
};

}  // namespace koravo::fake
