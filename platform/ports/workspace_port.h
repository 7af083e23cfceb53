// Opening what voice launch resolved: an address with the desktop's default handler, an application
// from the command of its desktop entry.
#pragma once

#include "KoravoCore/launch/desktop_exec.h"
#include "KoravoCore/links/web_address.h"

#include <optional>
#include <string>

namespace koravo {

class WorkspacePort {
 public:
  virtual ~WorkspacePort() = default;
  // Hands exactly this address to the desktop's URL handler; false when the handler could not be started.
  virtual bool openURL(const WebAddress& url) = 0;
  // Starts the program directly (no shell), in the command's working directory. Nothing on success, else
  // the system's reason.
  virtual std::optional<std::string> launch(const DesktopExec::Command& command) = 0;
};

}  // namespace koravo
