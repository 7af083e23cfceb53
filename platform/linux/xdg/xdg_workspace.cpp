#include "platform/linux/xdg/xdg_workspace.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "platform/linux/process/spawn_attributes.h"

extern char** environ;

namespace koravo {

namespace {

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The address as Qt writes it for the handler: scheme and host in lower case, everything else as checked.
std::string handedOverForm(const WebAddress& url) {
  std::string out = lowered(url.scheme().value_or("")) + "://" + lowered(url.host().value_or(""));
  if (url.port()) out += ":" + *url.port();
  out += url.path();
  if (url.query()) out += "?" + *url.query();
  if (url.fragment()) out += "#" + *url.fragment();
  return out;
}

}  // namespace

bool XdgWorkspace::openURL(const WebAddress& url) {
  const QUrl qurl = QUrl::fromEncoded(QByteArray::fromStdString(url.absoluteString()), QUrl::StrictMode);
  // The address that was checked is the one handed over: refuse anything Qt would read differently.
  if (!qurl.isValid() || url.user() || url.password() ||
      qurl.toEncoded().toStdString() != handedOverForm(url)) {
    return false;
  }
  return QDesktopServices::openUrl(qurl);
}

std::optional<std::string> XdgWorkspace::launch(const DesktopExec::Command& command) {
  if (command.arguments.empty()) return std::string(std::strerror(EINVAL));
  const std::vector<char*> argv = execVector(command.arguments);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (command.workingDirectory) posix_spawn_file_actions_addchdir_np(&actions, command.workingDirectory->c_str());
  // The application is the user's, not ours: its own session, no signals blocked or ignored.
  const SpawnAttributes attr(SpawnAttributes::Detach::session, {SIGPIPE, SIGCHLD});

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv.front(), &actions, attr.get(), argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::string(std::strerror(rc));

  // Reaped whenever it exits, so no launched application is left behind as a zombie.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return std::nullopt;
}

}  // namespace koravo
