#pragma once
// For a child process that stands for an application whose forced end is under test: a thread stuck in the
// kernel keeps the process's descriptors open after its main thread ended, as a forked copy does here.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/types.h>
#include <unistd.h>

namespace koravo::test {

// Forks the keeper (it lives 60 s at most), writes its pid to `folder`/keeper for the test to end it, and
// says "armed" on stdout: the process is ready for its signal.
inline void forkDescriptorKeeper(const std::filesystem::path& folder) {
  const pid_t keeper = ::fork();
  if (keeper == 0) {
    ::alarm(60);
    for (;;) ::pause();
  }
  std::ofstream(folder / "keeper") << keeper;
  std::printf("armed\n");
  std::fflush(stdout);
}

}  // namespace koravo::test
