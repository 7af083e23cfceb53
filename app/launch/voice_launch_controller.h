// The application side of voice launch: link resolution with its language-model step raced against a
// time limit on the injected scheduler, and opening a link or an application through the workspace.
#pragma once

#include "KoravoCore/launch/link_resolution.h"
#include "KoravoCore/launch/voice_launch.h"
#include "KoravoCore/support/cancellation_token.h"
#include "KoravoCore/support/clock.h"
#include "app/formatting/language_model_port.h"
#include "platform/ports/workspace_port.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace koravo::VoiceLaunchController {

// Called at most once per resolution, only when the cheap steps leave fuzzy candidates; nothing = no model.
using ModelFactory = std::function<std::shared_ptr<LanguageModelPort>()>;

inline constexpr Duration kLinkTimeLimit = std::chrono::seconds(8);

// The model of the current model route: none when it is unavailable, the on-device model, or the user's
// OpenAI-compatible service with the configured provider, model and key (its time-outs on `scheduler`).
ModelFactory defaultModel(Scheduler& scheduler);

// Never throws. A cancelled token (the session abandoned the launch) gives missing once the cheap steps or
// the model step are over; the model step ends within the time limit or at cancellation, whichever is first.
// `index`, the prepared index of `links` (read before the first suspension), spares folding and reading
// every link again.
QCoro::Task<Result> resolveLink(std::string text, std::vector<Link> links, ModelFactory makeModel, Duration timeLimit,
                                Scheduler& scheduler, CancellationToken cancel,
                                const LaunchMatching::Index* index = nullptr);

// An application that could not be started; what() is the user-facing text.
class AppOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Checks the address as a saved-link address and hands the checked address to the default browser.
// Throws LaunchFailure (invalidURL, openFailed).
void openLink(std::string_view url, WorkspacePort& workspace);

// Starts the application from its desktop entry's Exec line (no shell). Throws AppOpenError.
void openApp(const AppLauncher::App& app, WorkspacePort& workspace);

}  // namespace koravo::VoiceLaunchController
