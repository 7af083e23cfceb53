/*
 * Passes the old process's pid to the new one on the command line, then blocks the new one on a
 * pidfd until that process ends or the bound runs out. The starting side writes the flag and
 * number through relaunchArguments; the waiting side reads them back through
 * predecessorFromArguments.
 */
#include "app/shell/relaunch_handoff.h"

#include <QCoreApplication>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace koravo {
namespace {

int openPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

// Repeated relaunches keep a single pair: with self 200, "--x --relaunched-from 100" becomes "--x
// --relaunched-from 200".
QStringList relaunchArguments(const QStringList& currentArguments, pid_t self) {
  QStringList out;
  for (qsizetype i = 0; i < currentArguments.size(); ++i) {
    if (currentArguments[i] == QLatin1String(kRelaunchedFromArgument)) {
      ++i;  // and its value
      continue;
    }
    out << currentArguments[i];
  }
  out << QString::fromLatin1(kRelaunchedFromArgument) << QString::number(self);
  return out;
}

std::optional<pid_t> predecessorFromArguments(const QStringList& arguments) {
  const qsizetype at = arguments.indexOf(QString::fromLatin1(kRelaunchedFromArgument));
  if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
  bool ok = false;
  const long long pid = arguments[at + 1].toLongLong(&ok);
  // kill gives 0 and negative numbers a group meaning, and a wait for the own pid could not
  // succeed.
  if (!ok || pid <= 1 || pid > 0x3fffffff || pid == ::getpid()) return std::nullopt;
  return static_cast<pid_t>(pid);
}

bool waitForProcessExit(pid_t pid, std::chrono::milliseconds bound) {
  const int fd = openPidFd(pid);
  if (fd < 0) {
    if (errno == ESRCH) return true;
    // No pidfd (old kernel): fall back to asking whether the pid still exists, once.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
  }
  // A pidfd turns readable when its process ends, so a poll result of 0 means the bound passed
  // first.
  pollfd p{fd, POLLIN, 0};
  int r = 0;
  do {
    r = ::poll(&p, 1, static_cast<int>(bound.count()));
  } while (r < 0 && errno == EINTR);
  ::close(fd);
  return r > 0;
}

bool waitForPredecessor(const QStringList& arguments, std::chrono::milliseconds bound) {
  const auto pid = predecessorFromArguments(arguments);
  if (!pid) return true;
  return waitForProcessExit(*pid, bound);
}

bool startRelaunchedInstance() {
  QStringList args = QCoreApplication::arguments();
  // The first argument is the program name, which startDetached supplies itself.
  if (!args.isEmpty()) args.removeFirst();
  return QProcess::startDetached(QCoreApplication::applicationFilePath(), relaunchArguments(args, ::getpid()));
}

}  // namespace koravo
