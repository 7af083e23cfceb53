#include "platform/linux/process/posix_process_runner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "platform/linux/process/spawn_attributes.h"

extern char** environ;

namespace koravo {

namespace {

using SteadyClock = std::chrono::steady_clock;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
  int open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    read.reset(fds[0]);
    write.reset(fds[1]);
    return 0;
  }
};

// A descriptor that becomes readable when the child ends, so one poll() waits for output and exit alike.
int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Blocks SIGPIPE on this thread while we write to the child, and takes back the one our write raised, so
// a child that closes its input early never kills the application.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipeSet_);
    sigaddset(&pipeSet_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet_, &saved_);
  }
  ~SigpipeGuard() {
    if (raised_ && !wasPending_) {
      const timespec zero{0, 0};
      while (sigtimedwait(&pipeSet_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  void noteRaised() { raised_ = true; }

 private:
  sigset_t pipeSet_;
  sigset_t saved_;
  bool wasPending_ = false;
  bool raised_ = false;
};

bool drain(int fd, std::string& into) {
  std::array<char, 16384> buffer;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      into.append(buffer.data(), static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    return true;  // end of file, or an error that ends the stream all the same
  }
}

void reap(pid_t pid, ProcessResult& result) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return;
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

bool hasExited(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT: look without reaping, so the pid (and the process group) stays ours until the end.
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid == pid;
}

}  // namespace

ProcessResult PosixProcessRunner::run(const ProcessRequest& request) {
  ProcessResult result;
  if (request.arguments.empty()) {
    result.startError = EINVAL;
    return result;
  }
  Pipe input, output, error;
  for (Pipe* p : {&input, &output, &error}) {
    if (const int e = p->open()) {
      result.startError = e;
      return result;
    }
  }

  const std::vector<char*> argv = execVector(request.arguments);
  std::vector<char*> envp;
  if (request.environment) envp = execVector(*request.environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output.write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, error.write.get(), STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // Its own process group, so the time-out also ends whatever the child started in turn.
  const SpawnAttributes attr(SpawnAttributes::Detach::processGroup, {SIGPIPE, SIGCHLD, SIGTERM});

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv.front(), &actions, attr.get(), argv.data(),
                               request.environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.startError = rc;
    return result;
  }
  input.read.reset();
  output.write.reset();
  error.write.reset();
  setNonBlocking(input.write.get());
  setNonBlocking(output.read.get());
  setNonBlocking(error.read.get());
  if (request.standardInput.empty()) input.write.reset();

  Fd pidFd(openPidFd(pid));
  const auto start = SteadyClock::now();
  auto deadline = start + request.timeout;
  bool terminated = false;
  bool killed = false;
  bool outputOpen = true;
  bool errorOpen = true;
  bool exited = false;
  std::size_t written = 0;
  SigpipeGuard sigpipe;

  while (!exited || outputOpen || errorOpen) {
    const auto now = SteadyClock::now();
    if (now >= deadline) {
      if (!terminated) {
        ::kill(-pid, SIGTERM);
        terminated = true;
        result.timedOut = true;
        deadline = now + request.killGrace;
      } else if (!killed) {
        ::kill(-pid, SIGKILL);
        killed = true;
        // After the kill only a grandchild that escaped the group can hold the pipes: stop reading then.
        deadline = now + request.killGrace;
      } else {
        break;
      }
      continue;
    }

    std::vector<pollfd> fds;
    if (outputOpen) fds.push_back({output.read.get(), POLLIN, 0});
    if (errorOpen) fds.push_back({error.read.get(), POLLIN, 0});
    if (input.write.get() >= 0) fds.push_back({input.write.get(), POLLOUT, 0});
    if (!exited && pidFd.get() >= 0) fds.push_back({pidFd.get(), POLLIN, 0});
    long long wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    wait = std::min<long long>(wait, 60'000);
    // Without a pid descriptor the exit is looked for every few milliseconds.
    if (!exited && pidFd.get() < 0) wait = std::min<long long>(wait, 10);
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait));
    if (ready < 0 && errno != EINTR) break;

    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == output.read.get()) {
        if (drain(p.fd, result.standardOutput)) outputOpen = false;
      } else if (p.fd == error.read.get()) {
        if (drain(p.fd, result.standardError)) errorOpen = false;
      } else if (p.fd == input.write.get()) {
        const std::string& text = request.standardInput;
        const ssize_t n = ::write(p.fd, text.data() + written, text.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n < 0 && errno == EPIPE) sigpipe.noteRaised();
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == text.size()) input.write.reset();
      }
    }
    if (!exited && (pidFd.get() < 0 || ready > 0)) exited = hasExited(pid);
  }
  input.write.reset();
  if (!exited && !killed) {
    // Reading ended early (an error): the child is not left running behind us.
    ::kill(-pid, SIGKILL);
  }
  reap(pid, result);
  return result;
}

std::optional<std::string> PosixProcessRunner::findExecutable(const std::string& name, const std::string& searchPath) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  std::size_t begin = 0;
  while (begin <= searchPath.size()) {
    std::size_t end = searchPath.find(':', begin);
    if (end == std::string::npos) end = searchPath.size();
    const std::string folder = searchPath.substr(begin, end - begin);
    // An empty entry would mean the current folder: never a place to take a program from.
    if (!folder.empty() && folder.front() == '/') {
      const std::string candidate = folder + "/" + name;
      if (isExecutableFile(candidate)) return candidate;
    }
    begin = end + 1;
  }
  return std::nullopt;
}

bool PosixProcessRunner::isExecutableFile(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace koravo
