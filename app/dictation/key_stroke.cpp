/*
 * Sends one key stroke through the given poster, by default a single X11 poster shared by the
 * process, and logs a failure before handing the result back unchanged.
 */
#include "app/dictation/key_stroke.h"

#include "KoravoCore/log/debug_log.h"
#include "platform/linux/x11/x11_key_poster.h"

#include <string>

namespace koravo {

KeyPoster& desktopKeyPoster() {
  // Built on the first call and kept until exit, so callers may hold the reference.
  static X11KeyPoster poster;
  return poster;
}

KeyPostResult postKeyStroke(KeyCode keyCode, std::uint64_t flags, KeyPoster& poster) {
  const auto result = poster.postKeyStroke(keyCode, flags);
  if (result != KeyPostResult::posted) {
    debugLog("[DC] key stroke " + std::to_string(keyCode) + " not posted: " +
             (result == KeyPostResult::unavailable ? "no X display or XTest" : "no such key on this desktop"));
  }
  return result;
}

}  // namespace koravo
