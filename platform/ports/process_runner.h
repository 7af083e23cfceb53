// Runs an outside program as a child process, without a shell: an argument vector, its environment, text
// on its standard input, both output streams captured, and a time-out after which it is terminated, then
// killed after a grace period. The child is always reaped.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

struct ProcessRequest {
  // The program's path first (used as is, never looked up), then its arguments.
  std::vector<std::string> arguments;
  // "NAME=value" entries; none inherits this process's environment.
  std::optional<std::vector<std::string>> environment;
  std::string standardInput;
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
  // Between the termination signal at the time-out and the kill.
  std::chrono::milliseconds killGrace{std::chrono::seconds(2)};
};

struct ProcessResult {
  // errno of a start that failed; nothing else below is then set.
  std::optional<int> startError;
  // The exit status when it exited, the signal when a signal ended it.
  std::optional<int> exitStatus;
  std::optional<int> signal;
  // Ended by our own termination at the time-out.
  bool timedOut = false;
  std::string standardOutput;
  std::string standardError;

  bool succeeded() const { return exitStatus && *exitStatus == 0; }
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Blocks until the child has ended and been reaped: call it off the main thread. Safe to call from
  // several threads at once.
  virtual ProcessResult run(const ProcessRequest& request) = 0;
  // The executable file `name` would start as found in the folders of `searchPath` (a PATH value), in
  // order; none when no folder holds one. A name with a slash is no command name and finds nothing.
  virtual std::optional<std::string> findExecutable(const std::string& name, const std::string& searchPath) = 0;
  // True when `path` is a regular file this user may execute.
  virtual bool isExecutableFile(const std::string& path) = 0;
};

}  // namespace koravo
