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

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace koravo {
namespace {

using namespace std::chrono_literals;
using test::ranInXcbChild;

// Another program's clipboard, served from a thread with its own connection: text and an image, the
// image handed over only when `servesImage`.
class ForeignClipboardOwner {
 public:
  explicit ForeignClipboardOwner(bool servesImage) : servesImage_(servesImage) {
    thread_ = std::thread([this] { run(); });
  }
  ~ForeignClipboardOwner() {
    stop_ = true;
    thread_.join();
  }
  bool owning() const { return owning_; }

 private:
  void run() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom png = XInternAtom(display, "image/png", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    owning_ = XGetSelectionOwner(display, clipboard) == window;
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
        if (request.target == targets) {
          Atom list[] = {targets, utf8, png};
          XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(list), 3);
          reply.xselection.property = request.property;
        } else if (request.target == utf8) {
          static const char text[] = "user text";
          XChangeProperty(display, request.requestor, request.property, utf8, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(text), sizeof text - 1);
          reply.xselection.property = request.property;
        } else if (request.target == png && servesImage_) {
          static const char image[] = "\x89PNG";
          XChangeProperty(display, request.requestor, request.property, png, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(image), sizeof image - 1);
          reply.xselection.property = request.property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
      }
      // Wakes on the next request; the bound only lets a stop request be seen.
      pollfd connection{ConnectionNumber(display), POLLIN, 0};
      poll(&connection, 1, 50);
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }

  const bool servesImage_;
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
    ForeignClipboardOwner owner(servesImage);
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

}  // namespace
}  // namespace koravo
