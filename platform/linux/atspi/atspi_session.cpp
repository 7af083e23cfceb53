#include "platform/linux/atspi/atspi_session.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <initializer_list>

namespace koravo {

bool initAtspiSession() {
  static const bool ready = [] {
    const int r = atspi_init();
    if (r != 0 && r != 1) return false;  // 1: already initialised in this process
    DBusConnection* bus = atspi_get_a11y_bus();
    if (bus != nullptr) {
      // The rules libatspi adds for its cache, word for word (a rule is removed only by its exact text).
      for (const char* rule : {"type='signal',interface='org.a11y.atspi.Cache',member='AddAccessible'",
                               "type='signal',interface='org.a11y.atspi.Cache',member='RemoveAccessible'",
                               "type='signal',interface='org.a11y.atspi.Event.Object',member='ChildrenChanged'",
                               "type='signal',interface='org.a11y.atspi.Event.Object',member='PropertyChange'",
                               "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged'"}) {
        dbus_bus_remove_match(bus, rule, nullptr);
      }
      dbus_connection_flush(bus);
    }
    return true;
  }();
  return ready;
}

}  // namespace koravo
