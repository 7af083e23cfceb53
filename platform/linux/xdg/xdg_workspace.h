// The desktop's workspace: addresses go to the URL handler the desktop names (xdg-open through
// QDesktopServices), applications are started with posix_spawn and reaped when they exit.
#pragma once

#include "platform/ports/workspace_port.h"

namespace koravo {

class XdgWorkspace final : public WorkspacePort {
 public:
  bool openURL(const WebAddress& url) override;
  std::optional<std::string> launch(const DesktopExec::Command& command) override;
};

}  // namespace koravo
