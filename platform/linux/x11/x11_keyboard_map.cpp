/*
 * Builds the two-way table between X keycodes and stored key codes by matching XKB key names,
 * first the keycodes' own names, then the keymap's aliases. Both passes go through add, which
 * keeps the first match, so a keycode's own name outranks an alias. Without a display, a
 * descriptor or names the map is returned empty, and lookups in it give none.
 */
#include "platform/linux/x11/x11_keyboard_map.h"

#include "platform/linux/x11/x11_key_names.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XKBstr.h>

#include <cstring>
#include <string>

namespace koravo::x11 {
namespace {

// XKB names fill a fixed field and have no terminating NUL when they use all of it, so the length
// is bounded.
std::string keyName(const char* name) { return std::string(name, strnlen(name, XkbKeyNameLength)); }

}  // namespace

X11KeyboardMap X11KeyboardMap::load(Display* display) {
  X11KeyboardMap map;
  if (display == nullptr) return map;
  XkbDescPtr desc = XkbGetMap(display, 0, XkbUseCoreKbd);
  if (desc == nullptr) return map;
  if (XkbGetNames(display, XkbKeyNamesMask | XkbKeyAliasesMask, desc) == Success && desc->names != nullptr &&
      desc->names->keys != nullptr) {
    std::map<std::string, unsigned> byName;
    for (int kc = desc->min_key_code; kc <= desc->max_key_code; ++kc) {
      const auto name = keyName(desc->names->keys[kc].name);
      if (name.empty()) continue;
      byName.emplace(name, static_cast<unsigned>(kc));
      if (auto code = keyCodeForXkbName(name)) map.add(static_cast<unsigned>(kc), *code);
    }
    // A keymap may know our name only as an alias of its own, e.g. <LMTA> for <LWIN>.
    for (int i = 0; i < desc->names->num_key_aliases && desc->names->key_aliases != nullptr; ++i) {
      const auto& alias = desc->names->key_aliases[i];
      const auto real = byName.find(keyName(alias.real));
      const auto code = keyCodeForXkbName(keyName(alias.alias));
      if (real != byName.end() && code) map.add(real->second, *code);
    }
  }
  XkbFreeKeyboard(desc, 0, True);
  return map;
}

void X11KeyboardMap::add(unsigned xKeycode, KeyCode code) {
  // The first entry wins in both directions, and a keycode that is already known changes nothing.
  // After add(10, A), add(10, B) and add(11, A), keycodes 10 and 11 both give A, A gives back 10,
  // and B has no keycode.
  if (toStored_.emplace(xKeycode, code).second) toX_.emplace(code, xKeycode);
}

std::optional<KeyCode> X11KeyboardMap::keyCode(unsigned xKeycode) const {
  const auto it = toStored_.find(xKeycode);
  if (it == toStored_.end()) return std::nullopt;
  return it->second;
}

std::optional<unsigned> X11KeyboardMap::xKeycode(KeyCode code) const {
  const auto it = toX_.find(code);
  if (it == toX_.end()) return std::nullopt;
  return it->second;
}

}  // namespace koravo::x11
