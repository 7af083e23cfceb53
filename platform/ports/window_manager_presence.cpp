#include "platform/ports/window_manager_presence.h"

namespace koravo {
namespace {

class AssumedWindowManager final : public WindowManagerPresence {
 public:
  bool isRunning() override { return true; }
};

}  // namespace

WindowManagerPresence& assumedWindowManager() {
  static AssumedWindowManager windowManager;
  return windowManager;
}

}  // namespace koravo
