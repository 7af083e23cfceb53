/*
 * Converts the mode to its raw text, back from it, and to a localized label.
 */
#include "KoravoCore/speech/transcription_mode.h"

namespace koravo {

std::string_view rawValue(TranscriptionMode mode) {
  switch (mode) {
    case TranscriptionMode::fast:
      return "Fast";
    case TranscriptionMode::formatted:
      return "Formatted";
  }
  // A value cast from outside the enumerators reads as the formatted mode.
  return "Formatted";
}

std::optional<TranscriptionMode> transcriptionModeFromRawValue(std::string_view raw) {
  for (auto mode : kAllTranscriptionModes) {
    // Compared with rawValue's own output, so "fast" in lower case finds nothing.
    if (rawValue(mode) == raw) return mode;
  }
  return std::nullopt;
}

std::string title(TranscriptionMode mode, DisplayLanguage language) {
  switch (mode) {
    case TranscriptionMode::fast:
      return localized("すぐ入力", language);
    case TranscriptionMode::formatted:
      return localized("言語モデルで整える", language);
  }
  return {};
}

}  // namespace koravo
