// Child processes with posix_spawn and pipes; the waiting happens on the calling thread with poll().
#pragma once

#include "platform/ports/process_runner.h"

namespace koravo {

class PosixProcessRunner final : public ProcessRunner {
 public:
  ProcessResult run(const ProcessRequest& request) override;
  std::optional<std::string> findExecutable(const std::string& name, const std::string& searchPath) override;
  bool isExecutableFile(const std::string& path) override;
};

}  // namespace koravo
