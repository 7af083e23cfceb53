/*
 * Refuses every grab, even of an empty key list, and drops the handler uncalled, leaving release
 * nothing to undo.
 */
#include "platform/ports/key_grabber.h"

namespace koravo {
namespace {

class UnavailableKeyGrabber final : public KeyGrabber {
 public:
  bool grab(const std::vector<KeyCode>&, Handler) override { return false; }
  void release() override {}
};

}  // namespace

KeyGrabber& unavailableKeyGrabber() {
  static UnavailableKeyGrabber grabber;
  return grabber;
}

}  // namespace koravo
