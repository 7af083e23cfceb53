/*
 * Turns XInput2 raw key events into KeyEvents for one sink. install selects the events, takes a
 * snapshot of devices and held keys, and starts a socket notifier; drain then reads the connection
 * and passes raw keys to handleRawKey, which drops our own strokes, updates down_ and calls the
 * sink. A round trip to the server can move events from the socket into Xlib's queue, where the
 * notifier no longer sees them, so queries made outside drain end with scheduleDrain. remove
 * undoes install, and sink_ doubles as the sign that the monitor is installed.
 */
#include "platform/linux/x11/x11_key_monitor.h"

#include "platform/linux/x11/x11_display.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <array>
#include <vector>

namespace koravo {
namespace {

bool keymapBit(const std::array<char, 32>& keys, unsigned keycode) {
  // One bit per keycode, low bit first: keycode 50 is bit 2 of byte 6.
  return keycode < 256 && (static_cast<unsigned char>(keys[keycode / 8]) & (1u << (keycode % 8))) != 0;
}

// Modifier keys and caps lock report flag changes, like the stored vocabulary expects.
bool reportsFlags(KeyCode code) { return isModifierKeyCode(code) || code == keycode::capsLock; }

}  // namespace

X11KeyMonitor::X11KeyMonitor(const Clock& clock, x11::PostedKeyLedger& ledger, QObject* parent)
    : QObject(parent), clock_(clock), ledger_(ledger) {
  display_ = x11::openDisplay();
  if (display_ == nullptr) return;
  int event = 0;
  int error = 0;
  // The version we speak goes in and the one the server supports comes back, so 2.0 is turned down
  // and 2.1 accepted.
  int major = 2;
  int minor = 2;
  int xkbMajor = XkbMajorVersion;
  int xkbMinor = XkbMinorVersion;
  // Raw events of the whole desktop on the root window need XInput 2.1 or later.
  if (!XQueryExtension(display_, "XInputExtension", &xiOpcode_, &event, &error) ||
      XIQueryVersion(display_, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1) ||
      !XkbLibraryVersion(&xkbMajor, &xkbMinor) ||
      !XkbQueryExtension(display_, nullptr, nullptr, nullptr, &xkbMajor, &xkbMinor)) {
    availability_ = Availability::missingExtension;
    return;
  }
  keymap_ = x11::X11KeyboardMap::load(display_);
  availability_ = keymap_.empty() ? Availability::missingExtension : Availability::available;
}

X11KeyMonitor::~X11KeyMonitor() {
  remove();
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool X11KeyMonitor::canObserve(KeyCode code) const {
  return availability_ == Availability::available && keymap_.xKeycode(code).has_value();
}

bool X11KeyMonitor::install(Sink sink) {
  if (availability_ != Availability::available) return false;
  remove();
  Window root = DefaultRootWindow(display_);
  std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> keyMask{};
  XISetMask(keyMask.data(), XI_RawKeyPress);
  XISetMask(keyMask.data(), XI_RawKeyRelease);
  std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> hierarchyMask{};
  XISetMask(hierarchyMask.data(), XI_HierarchyChanged);
  // One raw event per key from the master keyboard; its source says which device produced it.
  XIEventMask masks[2] = {
      {XIAllMasterDevices, static_cast<int>(keyMask.size()), keyMask.data()},
      {XIAllDevices, static_cast<int>(hierarchyMask.size()), hierarchyMask.data()},
  };
  XISelectEvents(display_, root, masks, 2);
  refreshXTestDevices();
  // Comes after the selection, so a key that changes later than the snapshot still arrives as an
  // event.
  seedDownKeys();
  XSync(display_, False);

  sink_ = std::move(sink);
  notifier_ = new QSocketNotifier(ConnectionNumber(display_), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
  // The round trips above may already have queued events that the notifier will not announce.
  scheduleDrain();
  return true;
}

void X11KeyMonitor::remove() {
  // install sets sink_ and notifier_ together on a usable display, so both exist past this line.
  if (!sink_) return;
  sink_ = nullptr;
  // May run from within the notifier's own signal.
  notifier_->setEnabled(false);
  notifier_->deleteLater();
  notifier_ = nullptr;
  std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> none{};
  XIEventMask masks[2] = {
      {XIAllMasterDevices, static_cast<int>(none.size()), none.data()},
      {XIAllDevices, static_cast<int>(none.size()), none.data()},
  };
  XISelectEvents(display_, DefaultRootWindow(display_), masks, 2);
  XSync(display_, True);  // drop what was already queued
  down_.clear();
}

std::optional<bool> X11KeyMonitor::modifierIsPressed(KeyCode code) {
  if (!isModifierKeyCode(code)) return std::nullopt;
  return isDown(code);
}

std::optional<bool> X11KeyMonitor::keyIsPressed(KeyCode code) { return isDown(code); }

std::optional<bool> X11KeyMonitor::isDown(KeyCode code) {
  if (availability_ != Availability::available) return std::nullopt;
  const auto xKeycode = keymap_.xKeycode(code);
  if (!xKeycode) return std::nullopt;
  std::array<char, 32> keys{};
  // Asks the server, since down_ follows just the events handled so far.
  XQueryKeymap(display_, keys.data());
  // The round trip may have read events into Xlib's queue, which the socket no longer announces.
  scheduleDrain();
  return keymapBit(keys, *xKeycode);
}

bool X11KeyMonitor::hasUndeliveredEvents() {
  if (!sink_) return false;
  // The round trip of a key state query has read every event sent before its reply into Xlib's queue;
  // whatever the socket holds beyond that is read too, without waiting.
  if (XEventsQueued(display_, QueuedAfterReading) == 0) return false;
  scheduleDrain();  // the socket no longer announces what was read
  return true;
}

void X11KeyMonitor::scheduleDrain() {
  // One queued drain serves any number of requests. It is queued, not run here, so that the sink
  // is not called from inside a key state query.
  if (drainQueued_ || !sink_) return;
  drainQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared first, so a query made by the sink during the drain can queue another.
        drainQueued_ = false;
        drain();
      },
      Qt::QueuedConnection);
}

void X11KeyMonitor::drain() {
  // sink_ is tested on each turn because the sink may call remove.
  while (sink_ && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      // down_ holds X keycodes rather than stored codes, so it stays valid across the reload.
      keymap_ = x11::X11KeyboardMap::load(display_);
      continue;
    }
    if (event.type == GenericEvent && event.xcookie.extension == xiOpcode_ &&
        XGetEventData(display_, &event.xcookie)) {
      handleGeneric(&event.xcookie);
      XFreeEventData(display_, &event.xcookie);
    }
  }
}

void X11KeyMonitor::handleGeneric(void* data) {
  auto* cookie = static_cast<XGenericEventCookie*>(data);
  switch (cookie->evtype) {
    case XI_RawKeyPress: handleRawKey(cookie->data, true); return;
    case XI_RawKeyRelease: handleRawKey(cookie->data, false); return;
    case XI_HierarchyChanged: refreshXTestDevices(); return;
    default: return;
  }
}

void X11KeyMonitor::handleRawKey(const void* data, bool press) {
  const auto* raw = static_cast<const XIRawEvent*>(data);
  const auto xKeycode = static_cast<unsigned>(raw->detail);
  // The device is tested first, so a physical press of a keycode we just posted does not use up
  // its entry. Our own strokes also stay out of down_, and thus out of the flags and the repeat
  // test.
  if (xtestDevices_.count(raw->sourceid) != 0 && ledger_.consume(xKeycode, press)) return;

  const KeyCode code = keymap_.keyCode(xKeycode).value_or(unmappedKeyCode);
  // Read before down_ changes: a press of a key already down is an auto-repeat.
  const bool wasDown = down_.count(xKeycode) != 0;
  if (press) {
    down_.insert(xKeycode);
  } else {
    down_.erase(xKeycode);
  }
  const bool repeat = press && wasDown;
  KeyEvent event;
  event.keyCode = code;
  // Computed after down_ changed, so a modifier's own bit is set on its press and gone on its
  // release.
  event.modifierFlags = currentFlags();
  // X server time is a 32-bit millisecond count that wraps after about 49.7 days.
  event.timestamp = times_.map(static_cast<std::uint32_t>(raw->time), clock_.now());
  event.isRepeat = repeat;
  if (reportsFlags(code)) {
    if (repeat) return;  // modifiers never auto-repeat in the stored vocabulary
    event.type = KeyEvent::Type::flagsChanged;
  } else {
    event.type = press ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp;
  }
  // The sink may stop the monitor from within; keep the callable alive while it runs.
  const Sink sink = sink_;
  sink(event);
}

void X11KeyMonitor::refreshXTestDevices() {
  xtestDevices_.clear();
  // With only-if-exists set, None means that no device can carry the property.
  const Atom xtestProperty = XInternAtom(display_, "XTEST Device", True);
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
  for (int i = 0; i < count; ++i) {
    // Master keyboards are skipped, because a raw event's sourceid names the slave device.
    if (devices[i].use != XISlaveKeyboard && devices[i].use != XIFloatingSlave) continue;
    bool isXTest = false;
    if (xtestProperty != None) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* value = nullptr;
      if (XIGetProperty(display_, devices[i].deviceid, xtestProperty, 0, 1, False, AnyPropertyType, &type, &format,
                        &items, &after, &value) == Success) {
        // The call succeeds for a device without the property too, and then reports type None.
        isXTest = type != None;
        if (value != nullptr) XFree(value);
      }
    }
    if (isXTest) xtestDevices_.insert(devices[i].deviceid);
  }
  if (devices != nullptr) XIFreeDeviceInfo(devices);
}

void X11KeyMonitor::seedDownKeys() {
  down_.clear();
  std::array<char, 32> keys{};
  XQueryKeymap(display_, keys.data());
  // X keycodes start at 8.
  for (unsigned kc = 8; kc < 256; ++kc) {
    if (keymapBit(keys, kc)) down_.insert(kc);
  }
}

ModifierFlags X11KeyMonitor::currentFlags() const {
  ModifierFlags flags = 0;
  for (unsigned xKeycode : down_) {
    // Held keys without a stored code or a modifier bit add nothing.
    if (auto code = keymap_.keyCode(xKeycode)) flags |= modifierDeviceBit(*code).value_or(0);
  }
  return flags;
}

}  // namespace koravo
