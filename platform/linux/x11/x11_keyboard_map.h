// The X server's keycodes for our stored key codes, read from the XKB key names of the keymap.
#pragma once

#include "KoravoCore/shortcuts/key_codes.h"

#include <map>
#include <optional>

typedef struct _XDisplay Display;

namespace koravo::x11 {

class X11KeyboardMap {
 public:
  // Empty when the server has no XKB names.
  static X11KeyboardMap load(Display* display);

  std::optional<KeyCode> keyCode(unsigned xKeycode) const;
  std::optional<unsigned> xKeycode(KeyCode code) const;
  bool empty() const { return toStored_.empty(); }

  void add(unsigned xKeycode, KeyCode code);

 private:
  std::map<unsigned, KeyCode> toStored_;
  std::map<KeyCode, unsigned> toX_;
};

}  // namespace koravo::x11
