// Google calendar and Meet work delegated to the user's helper script, run as a child process by the
// Python interpreter: its output on success, else its error word as a typed failure.
#pragma once

#include "KoravoCore/agent/connector_meeting_helper.h"
#include "platform/ports/process_runner.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

class GoogleMeetingService : public QObject {
  Q_OBJECT
 public:
  using Failure = MeetingHelper::Failure;
  using Account = MeetingHelper::Account;

  // A helper still running after this long is terminated.
  static constexpr std::chrono::milliseconds kHelperTimeout = std::chrono::seconds(85);
  // Between termination and kill of a helper that ignores the termination.
  static constexpr std::chrono::milliseconds kKillGrace = std::chrono::seconds(2);

  struct Paths {
    std::filesystem::path home;
    // The helper script the application ships ("meeting_google.py"); it may be missing.
    std::filesystem::path helperScript;
  };

  // Either the output, a typed failure, or the system's reason a start failed.
  struct Outcome {
    std::optional<std::string> output;
    std::optional<Failure> failure;
    std::optional<int> startError;

    bool ok() const { return output.has_value(); }
    // The text the caller shows unchanged.
    std::string description() const;
  };

  struct AccountsOutcome {
    std::optional<std::vector<Account>> accounts;
    Outcome error;
  };

  GoogleMeetingService(ProcessRunner& runner, Paths paths, std::chrono::milliseconds helperTimeout = kHelperTimeout,
                       std::chrono::milliseconds killGrace = kKillGrace, QObject* parent = nullptr);

  // The user's home folder, and the helper script beside the running executable (where the application's
  // own helpers are installed).
  static Paths installedPaths();

  // The one instance the connectors form uses, set up at start-up from the platform's process runner;
  // null before that.
  static void setUpShared(ProcessRunner& runner, Paths paths);
  static GoogleMeetingService* shared();

  // The interpreter that runs the script: the user's agent-skills venv when it is executable, else the
  // system's python3.
  static std::string interpreterPath(ProcessRunner& runner, const std::filesystem::path& home);

  // Blocks until the helper has ended: call it off the main thread.
  static Outcome runHelper(ProcessRunner& runner, const std::filesystem::path& home,
                           const std::filesystem::path& script,
                           const std::vector<std::string>& arguments,
                           std::chrono::milliseconds timeout = kHelperTimeout,
                           std::chrono::milliseconds killGrace = kKillGrace);

  // The meeting accounts, for the connectors form; the helper runs on a worker thread.
  QCoro::Task<AccountsOutcome> accounts();

 private:
  ProcessRunner& runner_;
  Paths paths_;
  std::chrono::milliseconds helperTimeout_;
  std::chrono::milliseconds killGrace_;
};

}  // namespace koravo
