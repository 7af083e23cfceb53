// The new-tab button of a browser window on the AT-SPI bus, for the end of the link flight. libatspi is
// called here: run these only where the accessibility bus may be called.
#pragma once

#include "KoravoCore/launch/browser_tab.h"

#include <atspi/atspi.h>

#include <optional>
#include <sys/types.h>

namespace koravo {

// The button's frame below `window`, searched as BrowserTabOpener::findNewTabButton does.
std::optional<ScreenRect> findNewTabButton(AtspiAccessible* window, const ScreenRect& windowFrame);

// The same for the window of process `pid` that the bus shows at `windowFrame` (else its active window).
std::optional<ScreenRect> atspiNewTabButton(pid_t pid, const ScreenRect& windowFrame);

}  // namespace koravo
