// The application side of voice launch: link resolution with its language-model step raced against a
// time limit on the injected scheduler, and opening a link or an application through the workspace.
#pragma once

#include "KoravoCore/launch/link_resolution.h"
#include "KoravoCore/launch/voice_launch.h"
#include "KoravoCore/support/cancellation_token.h"
#include "KoravoCore/support/clock.h"
#include "platform/ports/workspace_port.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace koravo::VoiceLaunchController {

// What link resolution needs of a language model: a structured answer that follows a JSON schema. Any
// failure throws; a cancelled token must end the call (an HTTP request is aborted, not left running).
class LinkChoiceModel {
 public:
  virtual ~LinkChoiceModel() = default;
  virtual QCoro::Task<nlohmann::json> generate(nlohmann::json schema, std::string instructions, std::string prompt,
                                               CancellationToken cancel) = 0;
};

// Called at most once per resolution, only when the cheap steps leave fuzzy candidates; nothing = no model.
using ModelFactory = std::function<std::shared_ptr<LinkChoiceModel>()>;

inline constexpr Duration kLinkTimeLimit = std::chrono::seconds(8);

// The model of the current model route. The language-model client is not in this tree yet, so every
// route counts as unavailable and resolution offers the local candidates.
ModelFactory defaultModel();

// Never throws. A cancelled token (the session abandoned the launch) gives missing once the cheap steps or
// the model step are over; the model step ends within the time limit or at cancellation, whichever is first.
QCoro::Task<Result> resolveLink(std::string text, std::vector<Link> links, ModelFactory makeModel, Duration timeLimit,
                                Scheduler& scheduler, CancellationToken cancel);

// A launch failure with its user-facing text as what().
class LaunchError : public std::runtime_error {
 public:
  explicit LaunchError(Failure failure) : std::runtime_error(description(failure)), failure_(failure) {}
  Failure failure() const { return failure_; }

 private:
  Failure failure_;
};

// An application that could not be started; what() is the user-facing text.
class AppOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Checks the address as a saved-link address and hands the checked address to the default browser.
// Throws LaunchError (invalidURL, openFailed).
void openLink(std::string_view url, WorkspacePort& workspace);

// Starts the application from its desktop entry's Exec line (no shell). Throws AppOpenError.
void openApp(const AppLauncher::App& app, WorkspacePort& workspace);

}  // namespace koravo::VoiceLaunchController
