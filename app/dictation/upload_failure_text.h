// What the capsule and the tray say after a failed upload whose recording the history kept, so that a
// failure does not read as lost audio.
#pragma once

#include "KoravoCore/i18n/strings.h"

#include <string>
#include <string_view>

namespace koravo {

// The reason, then "録音は履歴に残っています" as a sentence of its own, in the display language.
std::string withRecordingKept(std::string_view reason, DisplayLanguage language = DisplayLanguage::System);

}  // namespace koravo
