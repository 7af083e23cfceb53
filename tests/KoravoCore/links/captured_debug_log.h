// Points the shared debug log into a temporary folder for one test and reads back what was written.
#pragma once

#include "KoravoCore/log/debug_log.h"
#include "tests/support/temp_dir.h"

#include <fstream>
#include <sstream>
#include <string>

namespace koravo::test {

class CapturedDebugLog {
 public:
  CapturedDebugLog() : previous_(DebugLog::shared().folder()) { DebugLog::shared().setFolder(dir_.path()); }
  ~CapturedDebugLog() { DebugLog::shared().setFolder(previous_); }
  CapturedDebugLog(const CapturedDebugLog&) = delete;
  CapturedDebugLog& operator=(const CapturedDebugLog&) = delete;

  std::string text() const {
    std::ifstream in(dir_.path() / "debug.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // How many lines end with `message`.
  int count(const std::string& message) const {
    std::istringstream lines(text());
    int n = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.size() >= message.size() && line.compare(line.size() - message.size(), message.size(), message) == 0) ++n;
    }
    return n;
  }

 private:
  TempDir dir_{"log"};
  std::filesystem::path previous_;
};

}  // namespace koravo::test
