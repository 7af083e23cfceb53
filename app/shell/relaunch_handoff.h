// Relaunching the application (for a new display language) without losing both instances to the
// single-instance check: the new process is told the old one's pid and waits, bounded, for it to end
// before it runs its own checks.
#pragma once

#include <QStringList>

#include <chrono>
#include <optional>
#include <sys/types.h>

namespace koravo {

inline constexpr char kRelaunchedFromArgument[] = "--relaunched-from";
// Long enough for a normal shut-down; a predecessor that hangs must not keep the new one from starting.
inline constexpr std::chrono::milliseconds kPredecessorExitBound{10000};

// Starts a new instance of this executable with the same arguments and this process's pid; true when
// it was started (the caller then quits). Nothing changes when it could not be started.
bool startRelaunchedInstance();

// The arguments for the new instance: the old ones without an earlier handoff, plus this pid.
QStringList relaunchArguments(const QStringList& currentArguments, pid_t self);

// The predecessor's pid named in the arguments, if any.
std::optional<pid_t> predecessorFromArguments(const QStringList& arguments);

// True when the process is gone (or never existed) within the bound.
bool waitForProcessExit(pid_t pid, std::chrono::milliseconds bound);

// To be called at start-up before the single-instance checks: waits for the predecessor named in the
// arguments, if any. False when it was still running at the bound.
bool waitForPredecessor(const QStringList& arguments, std::chrono::milliseconds bound = kPredecessorExitBound);

}  // namespace koravo
