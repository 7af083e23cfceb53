/*
 * Questions to the CLIPBOARD owner are asked by having it write its answer into a property on a
 * small window that is never mapped. owner() and ask() both go through convert(), which sends the
 * request and waits for the matching SelectionNotify, and then read that property themselves. The
 * connection and the window are the only state kept between questions, and the one property name
 * is reused, so questions must be asked one after another.
 */
#include "platform/linux/clipboard/x11_clipboard_probe.h"

#include "platform/linux/x11/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace koravo {

namespace {

// An owner answers at once; Qt waits five seconds for the data itself before this is asked.
constexpr std::chrono::milliseconds kAnswerTime{2000};

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

}  // namespace

std::unique_ptr<X11ClipboardProbe> X11ClipboardProbe::open() {
  Display* display = x11::openDisplay();
  if (display == nullptr) return nullptr;
  // make_unique cannot reach the private constructor. From here on the probe owns the connection
  // and closes it in its destructor.
  return std::unique_ptr<X11ClipboardProbe>(new X11ClipboardProbe(display));
}

X11ClipboardProbe::X11ClipboardProbe(Display* display)
    : display_(display),
      window_(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)) {}

X11ClipboardProbe::~X11ClipboardProbe() {
  // The window goes first, because destroying it still needs the connection.
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

std::optional<unsigned long> X11ClipboardProbe::convert(unsigned long target) {
  const Atom property = atom(display_, "KORAVO_CLIPBOARD_PROBE");
  // A late answer to an earlier question may have left data under the same name.
  XDeleteProperty(display_, window_, property);
  XConvertSelection(display_, atom(display_, "CLIPBOARD"), target, property, window_, CurrentTime);
  XFlush(display_);
  // One deadline covers the whole wait, so unrelated events do not extend it, and the steady clock
  // ignores changes of the wall clock.
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
  for (;;) {
    XEvent event;
    // The queue is emptied before poll(), which sees only the socket: an event Xlib has already
    // read in would not wake it.
    while (XCheckTypedWindowEvent(display_, window_, SelectionNotify, &event)) {
      // An answer to an earlier question that was given up on is not this one's.
      if (event.xselection.target == target) return event.xselection.property;
    }
    // Rounded up, so that 0.4 ms left becomes a wait of 1 ms; rounded down it would be 0 and end
    // the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    // The result is not needed: data, a timeout and an interrupting signal all lead back to the
    // queue and the deadline above.
    poll(&connection, 1, static_cast<int>(left.count()));
  }
}

std::optional<X11ClipboardProbe::Owner> X11ClipboardProbe::owner(bool askTime) {
  Owner owner;
  owner.window = XGetSelectionOwner(display_, atom(display_, "CLIPBOARD"));
  if (owner.window == None || !askTime) return owner;
  const std::optional<unsigned long> property = convert(atom(display_, "TIMESTAMP"));
  if (!property) return std::nullopt;
  // The owner refused TIMESTAMP, so its window is still reported and `since` stays 0.
  if (*property == None) return owner;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window_, *property, 0, 1, True, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
      format == 32 && count == 1) {
    // Xlib hands over 32-bit items as longs, which may arrive sign-extended where a long has 64
    // bits: 0xffffffff80000000 becomes 0x80000000 again.
    owner.since = static_cast<unsigned long>(*reinterpret_cast<long*>(data)) & 0xffffffffUL;
  }
  if (data != nullptr) XFree(data);
  return owner;
}

X11ClipboardProbe::Answer X11ClipboardProbe::ask(const std::string& mimeType) {
  const std::optional<unsigned long> listed = convert(atom(display_, "TARGETS"));
  if (!listed) return Answer::noAnswer;
  std::vector<Atom> targets;
  // A refused TARGETS leaves the list empty, so every type then ends in `refused`.
  if (*listed != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window_, *listed, 0, 4096, True, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        format == 32) {
      const long* atoms = reinterpret_cast<const long*>(data);
      for (unsigned long i = 0; i < count; ++i) targets.push_back(static_cast<Atom>(atoms[i]));
    }
    if (data != nullptr) XFree(data);
  }
  const auto listedTarget = [&](const char* name) -> Atom {
    const Atom wanted = atom(display_, name);
    return std::find(targets.begin(), targets.end(), wanted) != targets.end() ? wanted : None;
  };
  // The target Qt asks for when it is asked for the type.
  std::vector<const char*> candidates = {mimeType.c_str()};
  // The order matters, since the first listed name wins: an owner offering STRING and TEXT is
  // asked for STRING.
  if (mimeType == "text/plain") candidates = {"UTF8_STRING", "STRING", "TEXT"};
  if (mimeType == "text/uri-list") candidates.push_back("text/x-moz-url");
  if (mimeType == "image/ppm") candidates = {"PIXMAP"};
  Atom target = None;
  for (const char* name : candidates) {
    if ((target = listedTarget(name)) != None) break;
  }
  if (target == None) return Answer::refused;

  const std::optional<unsigned long> property = convert(target);
  if (!property) return Answer::noAnswer;
  if (*property == None) return Answer::refused;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // A length of 0 fetches no data but still tells type and size: for five bytes of text `count` is
  // 0 and `after` is 5. The server deletes the property only when nothing is left unread, so a
  // non-empty one stays until the next convert().
  const bool read = XGetWindowProperty(display_, window_, *property, 0, 0, True, AnyPropertyType, &type, &format,
                                       &count, &after, &data) == Success;
  if (data != nullptr) XFree(data);
  // No property despite the answer: nothing was handed over.
  if (!read || type == None) return Answer::refused;
  // INCR announces a transfer in pieces; that counts as content without fetching any of them.
  if (type == atom(display_, "INCR")) return Answer::content;
  return count == 0 && after == 0 ? Answer::empty : Answer::content;
}

}  // namespace koravo
