// A workspace that records what it was asked to open and answers as scripted.
#pragma once

#include "platform/ports/workspace_port.h"

#include <string>
#include <vector>

namespace koravo::fake {

class FakeWorkspace final : public WorkspacePort {
 public:
  bool openURL(const WebAddress& url) override {
    openedURLs.push_back(url.absoluteString());
    return openSucceeds;
  }
  std::optional<std::string> launch(const DesktopExec::Command& command) override {
    launched.push_back(command);
    return launchError;
  }

  bool openSucceeds = true;
  std::optional<std::string> launchError;
  std::vector<std::string> openedURLs;
  std::vector<DesktopExec::Command> launched;
};

}  // namespace koravo::fake
