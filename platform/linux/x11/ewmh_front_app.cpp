/*
 * Asks the X server which window is active and who owns it, and asks the window manager to bring
 * an application forward. The public methods that talk to X lock mutex_ and then call
 * connectLocked(), which opens the display on first use. Below them, cardinals() and text() copy a
 * property's value out and free Xlib's memory. A missing or unexpected property gives an empty
 * value, which the callers treat as no answer.
 */
#include "platform/linux/x11/ewmh_front_app.h"

#include "platform/linux/x11/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <vector>

namespace koravo {
namespace {

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// The property as 32-bit items (Xlib hands them out as longs).
std::vector<unsigned long> cardinals(Display* d, Window w, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  // The length counts 32-bit units, so at most 4096 items are read and the rest of a longer list
  // is left out.
  if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actualType, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    // The cast to longs holds only for format 32; data of another type or width is dropped but
    // still freed.
    if (actualType == type && format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      out.assign(items, items + count);
    }
    XFree(data);
  }
  return out;
}

std::optional<std::string> text(Display* d, Window w, Atom property) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::optional<std::string> out;
  // Any type is accepted, so STRING and UTF8_STRING both work. The limit of 1024 units is 4096
  // bytes, and longer text is cut there.
  if (XGetWindowProperty(d, w, property, 0, 1024, False, AnyPropertyType, &actualType, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    if (format == 8 && count > 0) out = std::string(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return out;
}

// "org.gnome.TextEditor.desktop" -> "org.gnome.TextEditor".
std::string stripDesktopSuffix(std::string id) {
  constexpr std::string_view suffix = ".desktop";
  // The text must be longer than the suffix, so a bare ".desktop" is kept and does not become an
  // empty id.
  if (id.size() > suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0) {
    id.resize(id.size() - suffix.size());
  }
  return id;
}

// Gives 0 for a window that states no process.
pid_t windowPid(Display* d, Window w) {
  const auto pid = cardinals(d, w, atom(d, "_NET_WM_PID"), XA_CARDINAL);
  return pid.empty() ? 0 : static_cast<pid_t>(pid.front());
}

}  // namespace

EwmhFrontApp::EwmhFrontApp() = default;

EwmhFrontApp::~EwmhFrontApp() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

// Call with mutex_ held. The display is tried once: after a failure, later calls return false
// without trying again.
bool EwmhFrontApp::connectLocked() {
  if (!triedToConnect_) {
    triedToConnect_ = true;
    display_ = x11::openDisplay();
  }
  return display_ != nullptr;
}

bool EwmhFrontApp::available() {
  std::lock_guard lock(mutex_);
  if (!connectLocked()) return false;
  // The root names a check window that names itself while the window manager runs; a window manager
  // that quit leaves the root's property behind but its window is gone.
  const Atom check = atom(display_, "_NET_SUPPORTING_WM_CHECK");
  const auto named = cardinals(display_, DefaultRootWindow(display_), check, XA_WINDOW);
  if (named.empty() || named.front() == 0) return false;
  const auto self = cardinals(display_, named.front(), check, XA_WINDOW);
  return !self.empty() && self.front() == named.front();
}

std::optional<FrontApp> EwmhFrontApp::frontmost() {
  std::lock_guard lock(mutex_);
  if (!connectLocked()) return std::nullopt;
  Display* d = display_;
  const auto active = cardinals(d, DefaultRootWindow(d), atom(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
  if (active.empty() || active.front() == 0) return std::nullopt;
  const Window w = active.front();
  FrontApp app;
  app.window = w;
  app.pid = windowPid(d, w);
  // Without a process id the window cannot be tied to an application, so it counts as no front
  // application.
  if (app.pid <= 0) return std::nullopt;
  XClassHint hint{nullptr, nullptr};
  std::string instance;
  if (XGetClassHint(d, w, &hint) != 0) {
    // Xlib allocates both names separately; they are copied first, then each is freed.
    if (hint.res_name != nullptr) instance = hint.res_name;
    if (hint.res_class != nullptr) app.windowClass = hint.res_class;
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
  }
  // The first source that answers wins: the GTK application id, then the KDE desktop file name
  // without its suffix, then the instance name from WM_CLASS.
  if (auto id = text(d, w, atom(d, "_GTK_APPLICATION_ID"))) {
    app.bundleIdentifier = *id;
  } else if (auto file = text(d, w, atom(d, "_KDE_NET_WM_DESKTOP_FILE"))) {
    app.bundleIdentifier = stripDesktopSuffix(*file);
  } else if (!instance.empty()) {
    app.bundleIdentifier = instance;
  }
  // Waits until the server has handled every request, so errors about a window that closed
  // meanwhile arrive before the lock is released.
  XSync(d, False);
  return app;
}

std::optional<ScreenRect> EwmhFrontApp::frame(std::uint64_t window) {
  std::lock_guard lock(mutex_);
  if (!connectLocked() || window == 0) return std::nullopt;
  Display* d = display_;
  const auto w = static_cast<Window>(window);
  XWindowAttributes attributes{};
  // Our error handler drops BadWindow for a window that closed meanwhile: the call then fails.
  if (XGetWindowAttributes(d, w, &attributes) == 0) return std::nullopt;
  int x = 0;
  int y = 0;
  Window child = 0;
  // The position in the attributes is relative to the parent, often the window manager's frame, so
  // the window's own origin is translated to the root. A window at (4, 30) inside a frame at (100,
  // 100), without borders, gives (104, 130).
  if (XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child) == 0) return std::nullopt;
  return ScreenRect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(attributes.width),
                    static_cast<double>(attributes.height)};
}

std::vector<std::uint64_t> EwmhFrontApp::windowsOf(pid_t pid) {
  std::lock_guard lock(mutex_);
  if (!connectLocked()) return {};
  return windowsOfLocked(pid);
}

// Call with mutex_ held and the display open. It is separate from windowsOf() because activate()
// already holds the mutex, which cannot be locked twice by one thread.
std::vector<std::uint64_t> EwmhFrontApp::windowsOfLocked(pid_t pid) {
  std::vector<std::uint64_t> out;
  for (unsigned long w : cardinals(display_, DefaultRootWindow(display_), atom(display_, "_NET_CLIENT_LIST"), XA_WINDOW)) {
    if (windowPid(display_, w) == pid) out.push_back(w);
  }
  return out;
}

bool EwmhFrontApp::isRunning(pid_t pid) {
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and only checks that the process exists; EPERM means it exists but
  // may not be signalled. Zero and negative ids are refused above because kill() takes them as
  // process groups.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

void EwmhFrontApp::activate(const FrontApp& app) {
  std::lock_guard lock(mutex_);
  if (!connectLocked()) return;
  Display* d = display_;
  const Window root = DefaultRootWindow(d);
  // The saved window if it still belongs to the application, else its first managed window.
  Window target = 0;
  // X can reuse the id of a closed window, so the saved one counts only while its process id still
  // matches.
  if (app.window != 0 && windowPid(d, static_cast<Window>(app.window)) == app.pid) {
    target = static_cast<Window>(app.window);
  } else if (const auto windows = windowsOfLocked(app.pid); !windows.empty()) {
    target = static_cast<Window>(windows.front());
  }
  if (target == 0) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = atom(d, "_NET_ACTIVE_WINDOW");
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // a request on the user's behalf, which window managers honour
  event.xclient.data.l[1] = CurrentTime;
  // The event goes to the root with these masks so that the window manager receives it; the window
  // to activate is named inside the event.
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // Nothing here waits for a reply, so without the flush the request could stay in Xlib's output
  // buffer.
  XFlush(d);
}

}  // namespace koravo
