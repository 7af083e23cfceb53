// The values that carry a voice launch: a picker row and the user-facing failures of a launch.
#pragma once

#include <stdexcept>
#include <string>

namespace koravo::VoiceLaunchController {

// One candidate as the picker shows it: a saved link (id = row id in decimal, detail = its address) or an
// application (id = its desktop entry file, detail = the same path).
struct Choice {
  std::string id;
  std::string name;
  std::string detail;
  bool operator==(const Choice&) const = default;
};

enum class Failure { missingLink, missingApp, invalidURL, openFailed, missingSearch };

// The failure's user-facing text, in the language of this run.
std::string description(Failure failure);

// A launch failure thrown with its user-facing text as what().
class LaunchFailure : public std::runtime_error {
 public:
  explicit LaunchFailure(Failure failure) : std::runtime_error(description(failure)), failure_(failure) {}
  Failure failure() const { return failure_; }

 private:
  Failure failure_;
};

}  // namespace koravo::VoiceLaunchController
