#include "platform/linux/x11/xtest_paste_keyboard.h"

#include "KoravoCore/shortcuts/key_codes.h"
#include "KoravoCore/text/utf8.h"
#include "platform/linux/x11/x11_display.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <set>
#include <thread>

#include <poll.h>

namespace koravo {
namespace {

KeySym keysymFor(char32_t cp) {
  switch (cp) {
    case U'\t': return XK_Tab;
    case U'\n':
    case U'\r': return XK_Return;
    default: break;
  }
  // Latin-1 keysyms equal their code points; everything else has a Unicode keysym.
  if ((cp >= 0x20 && cp <= 0x7e) || (cp >= 0xa0 && cp <= 0xff)) return static_cast<KeySym>(cp);
  return static_cast<KeySym>(0x01000000u | cp);
}

}  // namespace

XTestPasteKeyboard::XTestPasteKeyboard(KeyPoster& poster, x11::PostedKeyLedger& ledger)
    : poster_(poster), ledger_(ledger) {}

XTestPasteKeyboard::~XTestPasteKeyboard() {
  // Let queued typing finish on its own connection before the connection goes.
  queue_.sync([this] {
    if (display_ != nullptr) XCloseDisplay(display_);
    display_ = nullptr;
  });
}

bool XTestPasteKeyboard::postChord(Chord chord, const FrontCheck& stillInFront) {
  if (!stillInFront()) return false;
  std::uint64_t flags = event_flags::command;  // Control here
  if (chord == Chord::ShiftPaste) flags |= event_flags::shift;
  return poster_.postKeyStroke(keycode::v, flags) == KeyPostResult::posted;
}

bool XTestPasteKeyboard::pressKey(Key key, const FrontCheck& stillInFront) {
  if (!stillInFront()) return false;
  switch (key) {
    case Key::Backspace: return poster_.postKeyStroke(keycode::deleteKey, 0) == KeyPostResult::posted;
  }
  return false;
}

void XTestPasteKeyboard::typeText(std::string text, FrontCheck stillInFront, std::function<void(TypingReport)> done) {
  queue_.async([this, text = std::move(text), stillInFront = std::move(stillInFront), done = std::move(done)] {
    const TypingReport report = type(text, stillInFront);
    if (done) done(report);
  });
}

void XTestPasteKeyboard::pressKeys(Key key, std::size_t count, FrontCheck stillInFront,
                                   std::function<void(TypingReport)> done) {
  queue_.async([this, key, count, stillInFront = std::move(stillInFront), done = std::move(done)] {
    TypingReport report;
    for (std::size_t i = 0; i < count; ++i) {
      KeyCode code = keycode::deleteKey;
      switch (key) {
        case Key::Backspace: code = keycode::deleteKey; break;
      }
      // Without a connection of its own the poster below reports the failure.
      if ((connect() && !waitForShortcutModifiersUp()) || !stillInFront()) {
        report.interrupted = true;
        break;
      }
      const KeyPostResult posted = poster_.postKeyStroke(code, 0);
      if (posted != KeyPostResult::posted) {
        report.sourceAvailable = report.charactersSent > 0;
        report.interrupted = report.charactersSent > 0;
        break;
      }
      ++report.charactersSent;
      std::this_thread::sleep_for(kRepeatPause);
    }
    if (done) done(report);
  });
}

bool XTestPasteKeyboard::connect() {
  if (triedToConnect_) return display_ != nullptr;
  triedToConnect_ = true;
  display_ = x11::openDisplay();
  if (display_ == nullptr) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    XCloseDisplay(display_);
    display_ = nullptr;
    return false;
  }
  int minCode = 0, maxCode = 0;
  XDisplayKeycodes(display_, &minCode, &maxCode);
  // Keycodes a typist of this session bound earlier (perhaps in a process that was killed before it
  // could be reused), as listed on the root window.
  const Window root = DefaultRootWindow(display_);
  const Atom listed = XInternAtom(display_, "_KORAVO_TYPING_KEYCODES", False);
  std::vector<unsigned long> ours;
  {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, root, listed, 0, 1024, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success && data != nullptr) {
      if (type == XA_CARDINAL && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        ours.assign(items, items + count);
      }
      XFree(data);
    }
  }
  std::vector<unsigned> spare;
  int perCode = 0;
  KeySym* map = XGetKeyboardMapping(display_, static_cast<::KeyCode>(minCode), maxCode - minCode + 1, &perCode);
  if (map != nullptr) {
    for (int code = minCode; code <= maxCode; ++code) {
      const KeySym* syms = map + (code - minCode) * perCode;
      KeySym only = NoSymbol;
      bool single = true;
      for (int i = 0; i < perCode; ++i) {
        if (syms[i] == NoSymbol) continue;
        if (only != NoSymbol && syms[i] != only) single = false;
        only = syms[i];
      }
      const bool unused = only == NoSymbol;
      // Still holding the one keysym we bound: nobody else has claimed it since.
      const bool leftByUs = single && std::find(ours.begin(), ours.end(), static_cast<unsigned long>(code)) != ours.end();
      if (unused || leftByUs) spare.push_back(static_cast<unsigned>(code));
    }
    XFree(map);
  }
  if (!spare.empty()) {
    std::vector<unsigned long> list(spare.begin(), spare.end());
    XChangeProperty(display_, root, listed, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
  }
  spare_.emplace(std::move(spare), kRebindPause);
  // Shift is pressed for the keymap's second level only when the key really is a Shift modifier.
  const ::KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
  if (XModifierKeymap* mods = XGetModifierMapping(display_); mods != nullptr) {
    for (int i = 0; i < mods->max_keypermod; ++i) {
      if (shift != 0 && mods->modifiermap[ShiftMapIndex * mods->max_keypermod + i] == shift) shiftCode_ = shift;
    }
    for (int index = 0; index < 8; ++index) {
      for (int i = 0; i < mods->max_keypermod; ++i) {
        const ::KeyCode code = mods->modifiermap[index * mods->max_keypermod + i];
        if (code == 0) continue;
        switch (XkbKeycodeToKeysym(display_, code, 0, 0)) {
          case XK_Control_L: case XK_Control_R: case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R:
          case XK_Super_L: case XK_Super_R: case XK_Hyper_L: case XK_Hyper_R: shortcutMods_ |= 1u << index; break;
          default: break;
        }
      }
    }
    XFreeModifiermap(mods);
  }
  return true;
}

std::optional<XTestPasteKeyboard::KeyboardState> XTestPasteKeyboard::readState() {
  XkbStateRec state{};
  if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return std::nullopt;
  return KeyboardState{state.group, state.mods};
}

void XTestPasteKeyboard::readKeymap(const std::optional<KeyboardState>& state) {
  keymap_.clear();
  XkbDescPtr xkb = XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  if (xkb == nullptr) return;
  // A spare keycode that no longer holds what we bound was taken by someone else meanwhile.
  for (unsigned code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
    const auto ours = spare_->keysymOf(code);
    if (!ours) continue;
    const auto kc = static_cast<::KeyCode>(code);
    if (XkbKeyNumSyms(xkb, kc) == 0 || XkbKeySymEntry(xkb, kc, 0, 0) != *ours) spare_->forget(code);
  }
  // What each key types in the present state (held and locked modifiers, the layout group), without
  // and then with our Shift; the first key found for a keysym is the one used.
  if (state) {
    for (const bool shift : {false, true}) {
      if (shift && shiftCode_ == 0) continue;
      const unsigned mods = state->mods | (shift ? ShiftMask : 0u);
      for (unsigned code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
        if (spare_->contains(code) || code == shiftCode_) continue;
        unsigned consumed = 0;
        KeySym sym = NoSymbol;
        if (!XkbTranslateKeyCode(xkb, static_cast<::KeyCode>(code), XkbBuildCoreState(mods, state->group), &consumed,
                                 &sym) ||
            sym == NoSymbol) {
          continue;
        }
        // Caps Lock that the key's type does not use: clients type the capital letter instead.
        if ((mods & LockMask) != 0 && (consumed & LockMask) == 0) {
          KeySym lowerCase = NoSymbol, upperCase = NoSymbol;
          XConvertCase(sym, &lowerCase, &upperCase);
          sym = upperCase;
        }
        keymap_.emplace(static_cast<Keysym>(sym), Stroke{code, shift, false});
      }
    }
  }
  XkbFreeKeyboard(xkb, 0, True);
}

void XTestPasteKeyboard::drainEvents() {
  // Every keymap change is announced to us too; nothing here reads them, so they must not pile up.
  XEvent event;
  while (XEventsQueued(display_, QueuedAlready) > 0) XNextEvent(display_, &event);
}

void XTestPasteKeyboard::bind(const x11::SpareKeycodePool::Plan& plan) {
  std::vector<x11::SpareKeycodePool::Binding> bindings = plan.bindings;
  std::sort(bindings.begin(), bindings.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
  // Neighbouring keycodes change in one request: one keymap change for clients to read, not one each.
  for (std::size_t first = 0; first < bindings.size();) {
    std::size_t end = first + 1;
    while (end < bindings.size() && bindings[end].code == bindings[end - 1].code + 1) ++end;
    std::vector<KeySym> syms;
    for (std::size_t i = first; i < end; ++i) {
      syms.push_back(static_cast<KeySym>(bindings[i].keysym));
      syms.push_back(static_cast<KeySym>(bindings[i].keysym));
    }
    XChangeKeyboardMapping(display_, static_cast<int>(bindings[first].code), 2, syms.data(),
                           static_cast<int>(end - first));
    first = end;
  }
  spare_->apply(plan);
  XSync(display_, False);
  drainEvents();
}

bool XTestPasteKeyboard::bindFor(const std::vector<Keysym>& character) {
  // Bound right before the character that needs them: Qt clients took keys that went out after an
  // earlier binding of several keycodes ahead for the keymap of a later one.
  std::vector<Keysym> wanted;
  std::set<unsigned> keep;
  for (Keysym k : character) {
    if (typedByKeymap(k)) continue;
    wanted.push_back(k);
    if (const auto code = spare_->codeFor(k)) keep.insert(*code);
  }
  const auto plan = spare_->plan(wanted, keep);
  if (!plan) return false;
  if (plan->bindings.empty()) return true;
  // Keycodes that sent keys are rebound once the window has read them, which it tells by answering a
  // ping; a window that cannot is given the fixed pause instead.
  if (plan->notBefore != x11::SpareKeycodePool::TimePoint{} && (pingUnanswered_ || !waitForFrontWindow())) {
    std::this_thread::sleep_until(plan->notBefore);
  }
  bind(*plan);
  return true;
}

bool XTestPasteKeyboard::waitForFrontWindow() {
  Display* d = display_;
  const Window root = DefaultRootWindow(d);
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
  Window window = 0;
  {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, root, XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success && data != nullptr) {
      if (type == XA_WINDOW && format == 32 && count == 1) window = *reinterpret_cast<const unsigned long*>(data);
      XFree(data);
    }
  }
  if (window == 0) return false;
  bool answers = false;
  Atom* listed = nullptr;
  int count = 0;
  if (XGetWMProtocols(d, window, &listed, &count) != 0) {
    answers = std::find(listed, listed + count, ping) != listed + count;
    XFree(listed);
  }
  if (!answers) return false;
  // The answer goes to the root window, to whoever listens for changes of the root or its children.
  XSelectInput(d, root, StructureNotifyMask | SubstructureNotifyMask);
  const long stamp = ++pings_;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(d, window, False, NoEventMask, &event);
  XFlush(d);
  bool answered = false;
  const auto deadline = std::chrono::steady_clock::now() + kCatchUpLimit;
  while (!answered) {
    while (!answered && XPending(d) > 0) {
      XEvent in;
      XNextEvent(d, &in);
      answered = in.type == ClientMessage && in.xclient.message_type == protocols &&
                 in.xclient.data.l[0] == static_cast<long>(ping) && in.xclient.data.l[1] == stamp;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (answered || left.count() <= 0) break;
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 20)));
  }
  XSelectInput(d, root, NoEventMask);
  XSync(d, False);
  drainEvents();
  if (!answered) pingUnanswered_ = true;
  return answered;
}

bool XTestPasteKeyboard::shortcutModifiersHeld() {
  XkbStateRec state{};
  if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return false;
  return ((state.base_mods | state.latched_mods) & shortcutMods_) != 0;
}

bool XTestPasteKeyboard::waitForShortcutModifiersUp() {
  const auto held = [this] { return shortcutModifiersHeld(); };
  if (!held()) return true;
  // Every change of the modifiers is announced while we wait; the poll's bound is only a safety net.
  XkbSelectEventDetails(display_, XkbUseCoreKbd, XkbStateNotify, XkbModifierStateMask, XkbModifierStateMask);
  XSync(display_, False);
  const auto deadline = std::chrono::steady_clock::now() + kModifierReleaseLimit;
  bool up = false;
  while (!(up = !held())) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
    XEventsQueued(display_, QueuedAfterReading);
    drainEvents();
  }
  XkbSelectEventDetails(display_, XkbUseCoreKbd, XkbStateNotify, XkbModifierStateMask, 0);
  XSync(display_, False);
  drainEvents();
  return up;
}

void XTestPasteKeyboard::post(const std::vector<Keysym>& character) {
  // One character is one chunk: an emoji with its modifiers goes out as consecutive keys.
  std::vector<unsigned> spareSent;
  for (Keysym k : character) {
    Stroke stroke;
    if (const auto it = keymap_.find(k); it != keymap_.end()) {
      stroke = it->second;
    } else {
      stroke = Stroke{*spare_->codeFor(k), false, true};
      spareSent.push_back(stroke.code);
    }
    if (stroke.shift) {
      ledger_.record(shiftCode_, true);
      XTestFakeKeyEvent(display_, shiftCode_, True, CurrentTime);
    }
    ledger_.record(stroke.code, true);
    XTestFakeKeyEvent(display_, stroke.code, True, CurrentTime);
    ledger_.record(stroke.code, false);
    XTestFakeKeyEvent(display_, stroke.code, False, CurrentTime);
    if (stroke.shift) {
      ledger_.record(shiftCode_, false);
      XTestFakeKeyEvent(display_, shiftCode_, False, CurrentTime);
    }
  }
  XFlush(display_);
  const auto now = std::chrono::steady_clock::now();
  for (unsigned code : spareSent) spare_->sent(code, now);
}

PasteKeyboardPort::TypingReport XTestPasteKeyboard::type(const std::string& text, const FrontCheck& stillInFront) {
  TypingReport report;
  if (!connect()) {
    report.sourceAvailable = false;
    return report;
  }
  std::vector<std::vector<Keysym>> characters;
  for (const std::string& character : text::graphemes(text)) {
    std::vector<Keysym> syms;
    for (char32_t cp : text::toCodePoints(character)) syms.push_back(static_cast<Keysym>(keysymFor(cp)));
    characters.push_back(std::move(syms));
  }
  // Typed under a held Alt, the first key would already be a shortcut.
  if (!waitForShortcutModifiersUp()) {
    report.interrupted = true;
    return report;
  }
  auto state = readState();
  readKeymap(state);
  pingUnanswered_ = false;
  // A character needing more spare keycodes than there are cannot be typed whole: then type nothing.
  for (const auto& syms : characters) {
    std::set<Keysym> spareOnes;
    for (Keysym k : syms) {
      if (!typedByKeymap(k)) spareOnes.insert(k);
    }
    if (spareOnes.size() > spare_->size()) {
      report.sourceAvailable = false;
      return report;
    }
  }
  // The pause runs from one character to the next; the work between two characters (the keyboard's
  // state, the bindings, the front check) is done inside it, right before the next keys go out.
  auto nextAt = std::chrono::steady_clock::now();
  bool retried = false;
  for (std::size_t i = 0; i < characters.size();) {
    if (i > 0 || retried) {
      if (!waitForShortcutModifiersUp()) {
        report.interrupted = true;
        break;
      }
      // The user may switch the layout or press Shift while we type.
      if (auto now = readState(); now != state) {
        state = now;
        readKeymap(state);
      }
    }
    if (!bindFor(characters[i])) {
      // The keyboard's state changed to one where this character has no key and no spare keycode.
      report.sourceAvailable = report.charactersSent > 0;
      report.interrupted = report.charactersSent > 0;
      break;
    }
    if (!stillInFront()) {
      report.interrupted = true;
      break;
    }
    std::this_thread::sleep_until(nextAt);
    // Looked at and sent under a server grab, so that no other client's Alt press goes in between.
    XGrabServer(display_);
    retried = shortcutModifiersHeld();
    if (!retried) post(characters[i]);
    XUngrabServer(display_);
    XFlush(display_);
    if (retried) continue;
    ++report.charactersSent;
    ++i;
    nextAt = std::chrono::steady_clock::now() + kCharacterPause;
  }
  // The bindings stay: unbinding now could empty the meaning of keys a slow client has not read yet.
  // They sit on keycodes no physical key sends, and the next typist takes them back.
  XSync(display_, False);
  drainEvents();
  if (report.charactersSent == characters.size()) std::this_thread::sleep_until(nextAt);
  return report;
}

}  // namespace koravo
