// A process runner that records each request and answers from a script, for services that run tools.
#pragma once

#include "platform/ports/process_runner.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace koravo::fake {

class FakeProcessRunner final : public ProcessRunner {
 public:
  ProcessResult run(const ProcessRequest& request) override {
    std::function<ProcessResult(const ProcessRequest&)> answer;
    {
      std::lock_guard lock(mutex_);
      requests.push_back(request);
      answer = respond;
    }
    if (answer) return answer(request);
    ProcessResult result;
    result.exitStatus = 0;
    return result;
  }

  std::optional<std::string> findExecutable(const std::string& name, const std::string& searchPath) override {
    std::lock_guard lock(mutex_);
    lookedUp.push_back(name + "@" + searchPath);
    const auto it = onPath.find(name);
    if (it == onPath.end()) return std::nullopt;
    return it->second;
  }

  bool isExecutableFile(const std::string& path) override {
    std::lock_guard lock(mutex_);
    return executables.count(path) > 0;
  }

  // Set before the runner is used from another thread.
  std::function<ProcessResult(const ProcessRequest&)> respond;
  std::map<std::string, std::string> onPath;  // command name -> path found
  std::set<std::string> executables;
  std::vector<ProcessRequest> requests;
  std::vector<std::string> lookedUp;

 private:
  std::mutex mutex_;
};

}  // namespace koravo::fake
