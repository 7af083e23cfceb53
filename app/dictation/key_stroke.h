// Types one key with modifier flags into the focused application (the send key after an insertion).
#pragma once

#include "platform/ports/key_poster.h"

namespace koravo {

// The process-wide poster of this desktop (XTest).
KeyPoster& desktopKeyPoster();

// Posts through `poster`; a stroke that could not be posted is logged with the reason, never dropped
// silently.
KeyPostResult postKeyStroke(KeyCode keyCode, std::uint64_t flags, KeyPoster& poster = desktopKeyPoster());

}  // namespace koravo
