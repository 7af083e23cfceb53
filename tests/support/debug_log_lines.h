// The shared debug log pointed at a test's folder while this lives, so the test reads the lines the
// code wrote, each with the place that wrote it.
#pragma once

#include "KoravoCore/log/debug_log.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace koravo::test {

class DebugLogLines {
 public:
  explicit DebugLogLines(std::filesystem::path folder)
      : folder_(std::move(folder)), previous_(DebugLog::shared().folder()) {
    DebugLog::shared().setFolder(folder_);
  }
  ~DebugLogLines() { DebugLog::shared().setFolder(previous_); }
  DebugLogLines(const DebugLogLines&) = delete;
  DebugLogLines& operator=(const DebugLogLines&) = delete;

  std::vector<std::string> lines() const {
    std::ifstream in(folder_ / "debug.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path previous_;
};

// "source:line" of a debug-log line: the writer's file without its extension, and its line.
inline std::string loggedPlace(const std::string& line) {
  static const std::regex pattern(R"(\[pid=\d+\] \[([^:\]]+:\d+)\] )");
  std::smatch match;
  return std::regex_search(line, match, pattern) ? match[1].str() : "<no source>";
}

// The writer's file of a debug-log line, without its extension.
inline std::string loggedSource(const std::string& line) {
  const std::string place = loggedPlace(line);
  return place.substr(0, place.rfind(':'));
}

}  // namespace koravo::test
