// Runs a piece of a test in a forked child for whom permission bits hold: as root (which ignores them)
// the child becomes the "nobody" user first. Paths the child must reach have to be open to others.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace koravo::test {

// The child's exit status (the body's result, 0 … 255), or -1 when it could not run.
inline int runUnprivileged(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(255);
    ::_exit(body() & 0xff);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace koravo::test
