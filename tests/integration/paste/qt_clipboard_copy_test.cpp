// The desktop clipboard's complete copy against another X client that owns the clipboard: every type it
// lists is copied with its data, and one it refuses to hand over makes the copy fail while the lenient
// copy leaves that type out.
#include "platform/linux/clipboard/qt_paste_clipboard.h"
#include "tests/support/event_pump.h"
#include "tests/support/headless_desktop.h"
#include "tests/support/require_service.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace koravo {
namespace {

using namespace std::chrono_literals;
using test::ranInXcbChild;

// What the other program does with the clipboard it owns.
struct OwnerBehaviour {
  // Whether it hands the image over when asked.
  bool servesImage = true;
  // Lists an HTML type whose value is empty.
  bool emptyHtml = false;
  enum class OnImageRequest { answer, anotherWindowTakesOver, takesItAgain };
  // What happens to the clipboard when the image is asked for, before the answer.
  OnImageRequest onImageRequest = OnImageRequest::answer;
};

// Another program's clipboard, served from a thread with its own connection to the X server: a client
// of its own there. It tells the time it took the selection, as owners do.
class ForeignClipboardOwner {
 public:
  explicit ForeignClipboardOwner(OwnerBehaviour behaviour) : behaviour_(behaviour) {
    thread_ = std::thread([this] { run(); });
  }
  ~ForeignClipboardOwner() {
    stop_ = true;
    thread_.join();
  }
  bool owning() const { return owning_; }

 private:
  // The server's time now, from the notice of a change to a property of ours.
  static Time serverTime(Display* display, Window window) {
    const Atom stamp = XInternAtom(display, "KORAVO_TEST_STAMP", False);
    XChangeProperty(display, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
  }
  // Takes the clipboard for `window` at a time later than any before.
  void take(Display* display, Window window, Atom clipboard) {
    Time now = serverTime(display, window);
    while (now <= since_) now = serverTime(display, window);
    since_ = now;
    XSetSelectionOwner(display, clipboard, window, since_);
  }

  void run() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    XSelectInput(display, other, PropertyChangeMask);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom timestamp = XInternAtom(display, "TIMESTAMP", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom png = XInternAtom(display, "image/png", False);
    const Atom html = XInternAtom(display, "text/html", False);
    take(display, window, clipboard);
    owning_ = XGetSelectionOwner(display, clipboard) == window;
    bool changed = false;
    while (!stop_) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionRequest) continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        const auto answer = [&](Atom type, int format, const void* data, int count) {
          XChangeProperty(display, request.requestor, request.property, type, format, PropModeReplace,
                          static_cast<const unsigned char*>(data), count);
          reply.xselection.property = request.property;
        };
        if (request.target == targets) {
          std::vector<Atom> list = {targets, timestamp, utf8, png};
          if (behaviour_.emptyHtml) list.push_back(html);
          answer(XA_ATOM, 32, list.data(), static_cast<int>(list.size()));
        } else if (request.target == timestamp) {
          const long since = static_cast<long>(since_);
          answer(XA_INTEGER, 32, &since, 1);
        } else if (request.target == utf8) {
          static const char text[] = "user text";
          answer(utf8, 8, text, sizeof text - 1);
        } else if (request.target == html && behaviour_.emptyHtml) {
          answer(html, 8, "", 0);
        } else if (request.target == png && behaviour_.servesImage) {
          if (!std::exchange(changed, true)) {
            using On = OwnerBehaviour::OnImageRequest;
            if (behaviour_.onImageRequest == On::anotherWindowTakesOver) take(display, other, clipboard);
            if (behaviour_.onImageRequest == On::takesItAgain) take(display, window, clipboard);
          }
          static const char image[] = "\x89PNG";
          answer(png, 8, image, sizeof image - 1);
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
      }
      // Wakes on the next request; the bound only lets a stop request be seen.
      pollfd connection{ConnectionNumber(display), POLLIN, 0};
      poll(&connection, 1, 50);
    }
    XDestroyWindow(display, other);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }

  const OwnerBehaviour behaviour_;
  Time since_ = 0;
  std::atomic<bool> stop_ = false;
  std::atomic<bool> owning_ = false;
  std::thread thread_;
};

bool listsForeignImage() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  return !QGuiApplication::clipboard()->ownsClipboard() && data != nullptr &&
         data->formats().contains(QStringLiteral("image/png"));
}

TEST(QtPasteClipboardX11, ACompleteCopyHasEveryTypeOrNothing) {
  if (ranInXcbChild()) return;
  requireService(QGuiApplication::platformName() == QLatin1String("xcb"), "X11 display");
  using Snapshot = PasteClipboardPort::Snapshot;
  for (const bool servesImage : {true, false}) {
    SCOPED_TRACE(servesImage ? "the owner hands over every type" : "the owner refuses the image");
    QtPasteClipboard clipboard;
    // Our own contents first, so that the owner's arrival is a change the copy can see.
    QGuiApplication::clipboard()->setText(QStringLiteral("ours"));
    const std::uint64_t before = clipboard.changeCount();
    ForeignClipboardOwner owner({.servesImage = servesImage});
    ASSERT_TRUE(test::pumpUntil(listsForeignImage, 5000ms));
    ASSERT_TRUE(owner.owning());
    EXPECT_GT(clipboard.changeCount(), before);

    const std::optional<Snapshot> complete = clipboard.completeSnapshot();
    if (servesImage) {
      // The selection protocol's own targets and Qt's decoded stand-in for the image are no content.
      EXPECT_EQ(complete, (Snapshot{{{"text/plain", "user text"}, {"image/png", "\x89PNG"}}}));
    } else {
      EXPECT_EQ(complete, std::nullopt);
      const Snapshot lenient = clipboard.snapshot();
      ASSERT_FALSE(lenient.formats.empty());
      EXPECT_NE(std::find(lenient.formats.begin(), lenient.formats.end(),
                          std::pair<std::string, std::string>("text/plain", "user text")),
                lenient.formats.end());
    }
  }
}

// The copy is all or nothing on what the X server says, not on what Qt has taken in so far: a change of
// owner during the copy fails it, and a type served with an empty value is content.
TEST(QtPasteClipboardX11, ACompleteCopyFailsOnAChangeOfOwnerAndKeepsAnEmptyType) {
  if (ranInXcbChild()) return;
  requireService(QGuiApplication::platformName() == QLatin1String("xcb"), "X11 display");
  using Snapshot = PasteClipboardPort::Snapshot;
  using On = OwnerBehaviour::OnImageRequest;
  struct Case {
    const char* name;
    OwnerBehaviour behaviour;
    std::optional<Snapshot> expected;
  };
  const Case cases[] = {
      {"another window of the program takes the clipboard during the copy",
       {.onImageRequest = On::anotherWindowTakesOver}, std::nullopt},
      {"the owner takes the clipboard again during the copy", {.onImageRequest = On::takesItAgain}, std::nullopt},
      {"a type with an empty value",
       {.emptyHtml = true},
       Snapshot{{{"text/plain", "user text"}, {"image/png", "\x89PNG"}, {"text/html", ""}}}},
      {"a type refused beside an empty one", {.servesImage = false, .emptyHtml = true}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QtPasteClipboard clipboard;
    ForeignClipboardOwner owner(c.behaviour);
    ASSERT_TRUE(test::pumpUntil(listsForeignImage, 5000ms));
    ASSERT_TRUE(owner.owning());
    const std::optional<Snapshot> complete = clipboard.completeSnapshot();
    if (c.expected && complete) {
      // Qt lists the types in its own order; what counts is each type with its data.
      std::vector<std::pair<std::string, std::string>> got = complete->formats;
      std::vector<std::pair<std::string, std::string>> wanted = c.expected->formats;
      std::sort(got.begin(), got.end());
      std::sort(wanted.begin(), wanted.end());
      EXPECT_EQ(got, wanted);
    } else {
      EXPECT_EQ(complete.has_value(), c.expected.has_value());
    }
  }
}

}  // namespace
}  // namespace koravo
