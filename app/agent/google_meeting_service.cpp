/*
 * Runs the helper script under a Python interpreter and sorts the way it ended into output, a
 * typed failure or a start error. accounts() is the awaitable path: it checks what the helper
 * needs, runs the blocking runHelper() on a worker and decodes the output after resuming. The
 * worker gets copies of the paths and time limits and a plain pointer to the process runner, so
 * the runner has to outlive it.
 */
#include "app/agent/google_meeting_service.h"

#include "KoravoCore/settings/app_folders.h"
#include "app/agent/google_service.h"
#include "app/speech/background_call.h"

#include <QCoreApplication>

#include <cstring>
#include <memory>

namespace koravo {

// A typed failure is looked at before a start error; an outcome with neither gives an empty text.
std::string GoogleMeetingService::Outcome::description() const {
  if (failure) return MeetingHelper::description(*failure);
  if (startError) return std::strerror(*startError);
  return {};
}

GoogleMeetingService::GoogleMeetingService(ProcessRunner& runner, Paths paths, std::chrono::milliseconds helperTimeout,
                                           std::chrono::milliseconds killGrace, QObject* parent)
    : QObject(parent), runner_(runner), paths_(std::move(paths)), helperTimeout_(helperTimeout),
      killGrace_(killGrace) {}

namespace {
// Built on first use, so it does not depend on the initialization order of other globals.
std::unique_ptr<GoogleMeetingService>& sharedInstance() {
  static std::unique_ptr<GoogleMeetingService> instance;
  return instance;
}
}  // namespace

GoogleMeetingService::Paths GoogleMeetingService::installedPaths() {
  return {homeDirectory(),
          std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "meeting_google.py"};
}

void GoogleMeetingService::setUpShared(ProcessRunner& runner, Paths paths) {
  // A second call destroys the earlier instance, so a pointer from shared() must not be kept
  // across it.
  sharedInstance() = std::make_unique<GoogleMeetingService>(runner, std::move(paths));
}

GoogleMeetingService* GoogleMeetingService::shared() { return sharedInstance().get(); }

std::string GoogleMeetingService::interpreterPath(ProcessRunner& runner, const std::filesystem::path& home) {
  const auto venv = home / ".claude" / "skills" / "pelloq-multi" / "venv" / "bin" / "python";
  // Checked on each call, so a venv created later is used from the next helper run on.
  return runner.isExecutableFile(venv.string()) ? venv.string() : "/usr/bin/python3";
}

GoogleMeetingService::Outcome GoogleMeetingService::runHelper(ProcessRunner& runner, const std::filesystem::path& home,
                                                              const std::filesystem::path& script,
                                                              const std::vector<std::string>& arguments,
                                                              std::chrono::milliseconds timeout,
                                                              std::chrono::milliseconds killGrace) {
  ProcessRequest request;
  request.arguments = {interpreterPath(runner, home), script.string()};
  request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
  request.timeout = timeout;
  request.killGrace = killGrace;
  ProcessResult result = runner.run(request);

  Outcome outcome;
  // Comes first because a process that did not start has no exit status or error output to judge.
  if (result.startError) {
    outcome.startError = result.startError;
  } else if (result.succeeded()) {
    outcome.output = std::move(result.standardOutput);
  } else {
    // The first argument names the subcommand, so {\"accounts\"} gives \"accounts\". Calling
    // front() on an empty list would be undefined behaviour, hence the empty string.
    const std::string subcommand = arguments.empty() ? std::string() : arguments.front();
    // A helper that catches our termination and exits with a status of its own was stopped all the same.
    const bool stopped = result.signal.has_value() || result.timedOut;
    outcome.failure = MeetingHelper::failureForUnsuccessfulRun(subcommand, stopped, result.standardError);
  }
  return outcome;
}

QCoro::Task<GoogleMeetingService::AccountsOutcome> GoogleMeetingService::accounts() {
  AccountsOutcome out;
  // With an error code the file check below answers false for a script it cannot reach, instead of
  // throwing out of the coroutine.
  std::error_code noScript;
  // Both the user's tool and the script must be in place; otherwise the connector failure is
  // returned without starting a process.
  if (!runner_.isExecutableFile(GoogleService::helperToolPath(paths_.home).string()) ||
      !std::filesystem::is_regular_file(paths_.helperScript, noScript)) {
    out.error.failure = Failure::connector;
    co_return out;
  }
  // A named awaitable: the helper's outcome lives in it, never in a temporary of the await expression.
  BackgroundCall<Outcome> helper(this, [runner = &runner_, home = paths_.home, script = paths_.helperScript,
                                        timeout = helperTimeout_, grace = killGrace_] {
    return runHelper(*runner, home, script, {"accounts"}, timeout, grace);
  });
  Outcome run = co_await helper;
  if (!run.ok()) {
    out.error = std::move(run);
    co_return out;
  }
  // ok() has just established that the output is set. Output that cannot be decoded leaves the
  // accounts unset like the failures above, so callers can test that field alone.
  out.accounts = MeetingHelper::decodeAccounts(*run.output);
  if (!out.accounts) out.error.failure = Failure::readFailed;
  co_return out;
}

}  // namespace koravo
