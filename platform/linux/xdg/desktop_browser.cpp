/*
 * Opens a tab in a running browser by running the command of the browser's own desktop entry with
 * the address. tabCommand goes from the target window to a browser family, an entry file and
 * finally a full argument list, which openTab runs to its end. Each step that fails there throws
 * through unavailable, while the queries for the front window, its frame, the new-tab button and
 * the screen answer none instead.
 */
#include "platform/linux/xdg/desktop_browser.h"

#include "platform/linux/atspi/atspi_thread.h"

#include "KoravoCore/launch/browser_command.h"
#include "KoravoCore/launch/desktop_entry.h"
#include "KoravoCore/links/app_launcher.h"
#include "KoravoCore/support/regular_file.h"
#include "platform/linux/atspi/atspi_new_tab_button.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

#include <cstdlib>
#include <memory>

namespace koravo {

Q_LOGGING_CATEGORY(browserTabLog, "com.brenwick.koravovoice.BrowserTab")

namespace {

namespace fs = std::filesystem;
using BrowserTabOpener::Failure;
using BrowserTabOpener::FailureError;

// Logs the reason and throws it, so it never returns: callers use the pointer or optional they
// have just checked without another branch.
[[noreturn]] void unavailable(const std::string& why) {
  qCWarning(browserTabLog).noquote() << "no new tab:" << QString::fromStdString(why);
  throw FailureError(Failure::unavailable, why);
}

// The kernel caps a command line at a quarter of the stack limit; this is far above a browser's.
constexpr std::uintmax_t kMaxCommandLineBytes = 16 * 1024 * 1024;

// The running browser's arguments, from /proc.
std::vector<std::string> commandLineOf(pid_t pid) {
  // A process that is gone by now has no arguments.
  const std::string raw = readRegularFile("/proc/" + std::to_string(pid) + "/cmdline", kMaxCommandLineBytes).bytes;
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Each argument ends with a NUL, so "a", NUL, "--b", NUL gives two arguments. Empty arguments
    // are kept, since their position may matter, and bytes after the last NUL are dropped.
    if (raw[i] != '\0') continue;
    args.push_back(raw.substr(start, i - start));
    start = i + 1;
  }
  return args;
}

// The first of the ids that an applications folder holds, the user's folders before the system's.
std::optional<fs::path> findEntry(const std::vector<std::string>& ids) {
  const std::vector<fs::path> folders = AppLauncher::applicationFolders();
  // The order of the ids counts before the order of the folders: the first id in the last folder
  // beats the second id in the first folder.
  for (const std::string& id : ids) {
    for (const fs::path& folder : folders) {
      std::error_code ec;
      const fs::path file = folder / (id + ".desktop");
      // With the error code a folder that is missing or cannot be read counts as not holding the
      // entry, instead of throwing.
      if (fs::is_regular_file(file, ec)) return file;
    }
  }
  return std::nullopt;
}

}  // namespace

DesktopBrowser::DesktopBrowser(FrontAppPort& front, WindowFrames frames, ProcessRunner& processes,
                               AccessibilityRunner accessibility)
    : front_(front), frames_(std::move(frames)), processes_(processes), accessibility_(std::move(accessibility)) {}

bool DesktopBrowser::onAccessibilityThread(const std::function<void()>& work, std::chrono::milliseconds limit) {
  // The work has no result of its own, so true stands for having run to its end; an empty result
  // from the call becomes false.
  return AtspiThread::shared()
      .call(
          [work] {
            work();
            return true;
          },
          limit)
      .value_or(false);
}

std::optional<BrowserTabOpener::FrontWindow> DesktopBrowser::frontWindow() {
  const auto app = front_.frontmost();
  if (!app) return std::nullopt;
  return BrowserTabOpener::FrontWindow{app->pid, app->bundleIdentifier, app->windowClass, app->window};
}

std::optional<ScreenRect> DesktopBrowser::windowFrame(std::uint64_t window) {
  // An empty function would throw when called, so without a frame source the answer is none.
  return frames_ ? frames_(window) : std::nullopt;
}

ProcessRequest DesktopBrowser::tabCommand(const BrowserTabOpener::Target& target, const std::string& url) {
  const BrowserCommand::Family* family = BrowserCommand::familyOf(target.desktopEntry, target.windowClass);
  if (family == nullptr) unavailable("the window belongs to no browser this desktop knows");
  const std::optional<fs::path> entryFile = findEntry(BrowserCommand::entryIDs(*family, target.desktopEntry));
  if (!entryFile) unavailable("the browser has no desktop entry");
  const auto entry = DesktopEntry::read(*entryFile);
  // Null both when the entry could not be read and when it lacks the key, so one check covers the
  // two cases.
  const std::string* exec = entry ? entry->get("Exec") : nullptr;
  if (exec == nullptr) unavailable(entryFile->string() + " has no Exec line");

  DesktopExec::Context context;
  context.name = entry->localized("Name", AppLauncher::messagesLocale()).value_or("");
  if (const std::string* icon = entry->get("Icon")) context.icon = *icon;
  context.location = entryFile->string();
  // The profile arguments are worked out from the running process's own command line as well as
  // the entry, so they can follow how that browser was started. If the process has gone, that list
  // is empty.
  auto args = BrowserCommand::arguments(*exec, context, url,
                                        BrowserCommand::profileArguments(*family, target.desktopEntry, commandLineOf(target.pid)));
  if (const auto* refusal = std::get_if<DesktopExec::Refusal>(&args)) {
    unavailable(entryFile->string() + ": " + std::string(DesktopExec::describe(*refusal)));
  }
  ProcessRequest request;
  request.arguments = std::move(std::get<std::vector<std::string>>(args));
  // A program given with a slash is used as it stands. A bare name such as "browser" is looked up
  // on PATH and replaced by the path found, so a missing program is reported before anything is
  // started.
  if (request.arguments.front().find('/') == std::string::npos) {
    const char* path = std::getenv("PATH");
    const auto found = processes_.findExecutable(request.arguments.front(), path != nullptr ? path : "");
    if (!found) unavailable(request.arguments.front() + " is not on the search path");
    request.arguments.front() = *found;
  }
  request.timeout = kCommandLimit;
  // The main thread waits: a command that overstays is not given long to go.
  request.killGrace = std::chrono::milliseconds(500);
  return request;
}

void DesktopBrowser::openTab(const BrowserTabOpener::Target& target, const std::string& url) {
  const ProcessRequest request = tabCommand(target, url);
  const ProcessResult result = processes_.run(request);
  // The order of these checks decides the message: a command that never started has no exit to
  // judge, and one that ran out of time must be named as such before the general test for success.
  // Error output is cut to 400 bytes to keep the message short.
  if (result.startError) unavailable(request.arguments.front() + " did not start: errno " + std::to_string(*result.startError));
  if (result.timedOut) {
    unavailable(request.arguments.front() + " did not finish in time: " + result.standardError.substr(0, 400));
  }
  // A running browser takes the address and the command exits at once, with success.
  if (!result.succeeded()) {
    // Without an exit status the message leaves that part out and goes straight to the error
    // output.
    unavailable(request.arguments.front() + " failed" +
                (result.exitStatus ? " with status " + std::to_string(*result.exitStatus) : std::string()) + ": " +
                result.standardError.substr(0, 400));
  }
}

std::optional<ScreenRect> DesktopBrowser::newTabButton(const BrowserTabOpener::Target& target,
                                                       const ScreenRect& windowFrame) {
  const pid_t pid = target.pid;
  // A search abandoned at its time-out still writes its answer later: it owns where it writes.
  auto answer = std::make_shared<std::optional<ScreenRect>>();
  // The lambda copies the pid and the frame because it may outlive this call and its reference
  // parameters. The answer is read only when the runner reports completion; after a time-out the
  // search may still be writing to it.
  const bool done = accessibility_([answer, pid, windowFrame] { *answer = atspiNewTabButton(pid, windowFrame); },
                                   kSearchLimit);
  return done ? *answer : std::nullopt;
}

std::optional<ScreenRect> DesktopBrowser::mainScreen() {
  // Qt has no primary screen when no screen is connected, hence the null check. The geometry is in
  // Qt's device-independent pixels, with an origin that need not be 0,0 on a desktop of several
  // screens.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return std::nullopt;
  const QRect g = screen->geometry();
  return ScreenRect{static_cast<double>(g.x()), static_cast<double>(g.y()), static_cast<double>(g.width()),
                    static_cast<double>(g.height())};
}

}  // namespace koravo
