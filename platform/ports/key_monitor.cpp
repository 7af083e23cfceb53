/*
 * Turns an availability value into localized text for the user.
 */
#include "platform/ports/key_monitor.h"

namespace koravo {

std::string keyMonitorAvailabilityMessage(KeyMonitor::Availability availability, DisplayLanguage language) {
  switch (availability) {
    case KeyMonitor::Availability::available: return {};
    case KeyMonitor::Availability::noDisplay: return localized("ホットキーを使えません: X11 ディスプレイに接続できません", language);
    case KeyMonitor::Availability::missingExtension:
      return localized("ホットキーを使えません: X サーバーに XInput2 または XKB がありません", language);
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // about an unhandled one.
  return {};
}

}  // namespace koravo
