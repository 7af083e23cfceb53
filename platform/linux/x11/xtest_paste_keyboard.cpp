#include "platform/linux/x11/xtest_paste_keyboard.h"

#include "KoravoCore/shortcuts/key_codes.h"
#include "KoravoCore/text/utf8.h"
#include "platform/linux/x11/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <thread>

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
      if (!stillInFront()) {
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
      if (unused || leftByUs) spare_.push_back(static_cast<unsigned>(code));
    }
    XFree(map);
  }
  if (!spare_.empty()) {
    std::vector<unsigned long> list(spare_.begin(), spare_.end());
    XChangeProperty(display_, root, listed, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
  }
  return true;
}

PasteKeyboardPort::TypingReport XTestPasteKeyboard::type(const std::string& text, const FrontCheck& stillInFront) {
  TypingReport report;
  if (!connect() || spare_.empty()) {
    report.sourceAvailable = false;
    return report;
  }
  std::map<KeySym, unsigned> bound;  // keysym -> spare keycode, for this round of bindings
  std::size_t nextSpare = 0;
  auto bind = [&](KeySym sym) -> unsigned {
    if (auto it = bound.find(sym); it != bound.end()) return it->second;
    const unsigned code = spare_[nextSpare++ % spare_.size()];
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(display_, static_cast<int>(code), 2, syms, 1);
    bound[sym] = code;
    return code;
  };
  for (const std::string& character : text::graphemes(text)) {
    if (!stillInFront()) {
      report.interrupted = true;
      break;
    }
    // One character is one chunk: an emoji with its modifiers goes out as consecutive keys.
    std::vector<KeySym> syms;
    std::size_t unbound = 0;
    for (char32_t cp : text::toCodePoints(character)) {
      syms.push_back(keysymFor(cp));
      if (!bound.count(syms.back())) ++unbound;
    }
    if (nextSpare + unbound > spare_.size()) {
      // Every spare keycode is taken: rebinding one changes what keys already sent would mean to a
      // client that has not read the keymap yet, so give clients time first.
      XSync(display_, False);
      std::this_thread::sleep_for(kRebindPause);
      bound.clear();
      nextSpare = 0;
    }
    std::vector<unsigned> codes;
    for (KeySym sym : syms) codes.push_back(bind(sym));
    XSync(display_, False);
    for (unsigned code : codes) {
      ledger_.record(code, true);
      XTestFakeKeyEvent(display_, code, True, CurrentTime);
      ledger_.record(code, false);
      XTestFakeKeyEvent(display_, code, False, CurrentTime);
    }
    XFlush(display_);
    ++report.charactersSent;
    std::this_thread::sleep_for(kCharacterPause);
  }
  // The bindings stay: unbinding now could empty the meaning of keys a slow client has not read yet.
  // They sit on keycodes no physical key sends, and the next typist takes them back.
  XSync(display_, False);
  return report;
}

}  // namespace koravo
