/*
 * Drops both texts and returns false at once, so the caller learns that its message was not shown.
 */
#include "platform/ports/desktop_notifier.h"

namespace koravo {
namespace {

class MissingNotifier final : public DesktopNotifier {
 public:
  bool notify(const std::string&, const std::string&) override { return false; }
};

}  // namespace

DesktopNotifier& missingDesktopNotifier() {
  static MissingNotifier missing;
  return missing;
}

}  // namespace koravo
