// Types one synthetic key stroke (down, then up) with given modifier flags into the focused application.
#pragma once

#include "KoravoCore/shortcuts/key_codes.h"

#include <cstdint>
#include <vector>

namespace koravo {

// Modifier masks of a key stroke's flags word, as the stored key vocabulary writes them.
namespace event_flags {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t function = 0x800000;
}  // namespace event_flags

enum class KeyPostResult {
  posted,
  unavailable,     // no display or no way to post keys
  unsupportedKey,  // the key or a requested modifier does not exist on this desktop
};

class KeyPoster {
 public:
  virtual ~KeyPoster() = default;
  // Posts the key-down and key-up back to back; nothing is posted unless the whole stroke can be.
  virtual KeyPostResult postKeyStroke(KeyCode keyCode, std::uint64_t flags) = 0;
  // Posts the down and up of a key that means nothing to any application. Held Alt plus another key is
  // no menu access key any more, so a browser does not focus its menu bar when Alt is let go.
  virtual KeyPostResult postMaskKey() = 0;
  // From now on masks every press of these keys the moment the desktop reports it, on a thread of its
  // own, so that a busy main thread never lets a quick tap go by unmasked; an empty list stops it.
  virtual KeyPostResult maskPressesOf(std::vector<KeyCode> keys) = 0;
};

}  // namespace koravo
