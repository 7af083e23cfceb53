// How long the running application takes to end: from the click on the tray menu's Quit item, or from
// SIGTERM, to the exit of the process. Each run starts the real koravo-voice on a fresh home with the
// accessibility bus on (dictation starts as on a desktop in use) and docks its icon in a stand-in tray.
// "after the menu" sends SIGTERM once the menu has been opened and closed again, which tells the menu's
// own cost from the quit's. KORAVO_BENCH_LOG=1 prints each run's debug log. Needs an X display with
// XTest and a session bus of its own: run under scripts/test-env (a window manager may run there too).
#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KoravoCore/settings/app_defaults.h"
#include "KoravoCore/settings/build_variant.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/settings/settings_keys.h"
#include "tests/integration/shell/stand_in_tray.h"
#include "tests/integration/shell/x_display.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;


class TrayApp {
 public:
  TrayApp(Display* display, std::chrono::milliseconds settle) : display_(display), tray_(display) {
    char pattern[] = "/tmp/kvquitXXXXXX";
    home_ = mkdtemp(pattern);
    if (tray_.anotherTrayRuns() || !tray_.claim()) throw std::runtime_error("another tray runs");
    // Speech in English, as a newcomer who reads the guide in English chooses: the on-device model loads.
    koravo::DefaultsStore::forDomain(koravo::appDefaultsDomain(koravo::bundleIdentifier()),
                                     home_ / ".config/koravo-voice")
        ->set(koravo::settings_keys::localeIdentifier, std::string("en-US"));
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      if (entry.starts_with("HOME=") || entry.starts_with("XDG_DATA_HOME=") || entry.starts_with("XDG_STATE_HOME=") ||
          entry.starts_with("XDG_CONFIG_HOME=") || entry.starts_with("QT_QPA_PLATFORM=")) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("HOME=" + home_.string());
    env.push_back("XDG_DATA_HOME=" + (home_ / ".local/share").string());
    env.push_back("XDG_STATE_HOME=" + (home_ / ".local/state").string());
    env.push_back("XDG_CONFIG_HOME=" + (home_ / ".config").string());
    env.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = KORAVO_VOICE_PATH;
    char* argv[] = {path.data(), nullptr};
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, envp.data()) != 0) throw std::runtime_error("spawn");

    const Window icon = tray_.waitForDockRequest(60s);
    if (icon == None) throw std::runtime_error("the icon never docked");
    iconX_ = DisplayWidth(display, DefaultScreen(display)) - 48;
    iconY_ = DisplayHeight(display, DefaultScreen(display)) - 48;
    tray_.embed(icon, iconX_, iconY_);
    icon_ = icon;
    const auto deadline = Clock::now() + 60s;
    while (log().find("[App] 起動") == std::string::npos) {
      if (Clock::now() > deadline) throw std::runtime_error("the application never started");
      std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(settle);
  }
  ~TrayApp() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  // Opens the menu with a click on the icon; its window.
  Window openMenu() {
    // Where the icon is shown, and above the guide's window: a window manager may have placed the tray.
    for (Window window = icon_;;) {
      Window root = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      if (XQueryTree(display_, window, &root, &parent, &children, &count) == 0) break;
      if (children != nullptr) XFree(children);
      if (parent == root) {
        XRaiseWindow(display_, window);
        break;
      }
      window = parent;
    }
    Window child = 0;
    XTranslateCoordinates(display_, icon_, DefaultRootWindow(display_), 24, 24, &iconX_, &iconY_, &child);
    XTestFakeMotionEvent(display_, -1, iconX_, iconY_, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    const auto deadline = Clock::now() + 60s;
    while (Clock::now() < deadline) {
      for (Window window : koravo::test::shownWindowsOf(display_, pid_, true)) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.height > 100) return window;
      }
      std::this_thread::sleep_for(10ms);
    }
    throw std::runtime_error("the menu never opened");
  }
  void closeMenu() {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Escape), True, CurrentTime);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Escape), False, CurrentTime);
    XSync(display_, False);
    const auto deadline = Clock::now() + 60s;
    while (!koravo::test::shownWindowsOf(display_, pid_, true).empty() && Clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(500ms);
  }
  // Clicks the menu's last item, Quit; the moment of the click.
  Clock::time_point clickQuit(Window menu) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, menu, &attributes);
    Window child = 0;
    int x = 0;
    int y = 0;
    XTranslateCoordinates(display_, menu, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    XTestFakeMotionEvent(display_, -1, x + attributes.width / 2, y + attributes.height - 12, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(200ms);  // the item is under the pointer before the click
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    return Clock::now();
  }
  Clock::time_point terminate() {
    const auto at = Clock::now();
    kill(pid_, SIGTERM);
    return at;
  }
  // Seconds from `since` to the exit; the exit status in `status`.
  double waitForExit(Clock::time_point since, int& status) {
    waitpid(pid_, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - since).count();
    pid_ = -1;
    return seconds;
  }
  std::string log() const {
    std::ifstream in(home_ / ".local/state/Koravo Voice Preview/debug.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  Display* display_;
  koravo::test::StandInTray tray_;
  fs::path home_;
  pid_t pid_ = -1;
  Window icon_ = None;
  int iconX_ = 0;
  int iconY_ = 0;
};

enum class Way { menu, signal, signalAfterMenu };

void quitBy(benchmark::State& state, Way way) {
  // It takes the display's tray and switches the accessibility bus on: a private desktop only.
  if (std::getenv("KORAVO_TEST_ENV_INNER") == nullptr) {
    state.SkipWithError("run under scripts/test-env");
    return;
  }
  const koravo::test::XDisplay x;
  if (x.get() == nullptr || !x.hasXTest()) {
    state.SkipWithError("no X display with XTest");
    return;
  }
  // As on a desktop in use: the accessibility bus is on, so dictation starts and reads the bus.
  if (std::system("dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set "
                  "string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null") != 0) {
    state.SkipWithError("the accessibility bus cannot be switched on");
    return;
  }
  double slowest = 0;
  int failures = 0;
  for (auto _ : state) {
    TrayApp app(x.get(), std::chrono::milliseconds(state.range(0)));
    Clock::time_point start;
    if (way == Way::menu) {
      start = app.clickQuit(app.openMenu());
    } else {
      if (way == Way::signalAfterMenu) {
        app.openMenu();
        app.closeMenu();
      }
      start = app.terminate();
    }
    int status = 0;
    const double seconds = app.waitForExit(start, status);
    state.SetIterationTime(seconds);
    slowest = std::max(slowest, seconds);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
    std::fprintf(stderr, "  run: %.3f s, %s %d\n", seconds, WIFEXITED(status) ? "exit" : "signal",
                 WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    if (std::getenv("KORAVO_BENCH_LOG") != nullptr) std::fprintf(stderr, "%s\n", app.log().c_str());
  }
  state.counters["slowest_s"] = slowest;
  state.counters["unclean_exits"] = failures;
}

void BM_QuitFromTheTrayMenu(benchmark::State& state) { quitBy(state, Way::menu); }
void BM_QuitBySigterm(benchmark::State& state) { quitBy(state, Way::signal); }
void BM_QuitBySigtermAfterTheMenu(benchmark::State& state) { quitBy(state, Way::signalAfterMenu); }

// The argument: milliseconds between the start line and the action, soon after a start and once settled.
void quitArguments(benchmark::internal::Benchmark* b) {
  b->ArgName("settle_ms")->Arg(300)->Arg(3000)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_QuitFromTheTrayMenu)->Apply(quitArguments);
BENCHMARK(BM_QuitBySigterm)->Apply(quitArguments);
BENCHMARK(BM_QuitBySigtermAfterTheMenu)->Apply(quitArguments);

}  // namespace
