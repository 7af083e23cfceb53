// Reads a RIFF WAVE file into memory: 16-bit integer or 32-bit float PCM (plain or extensible format
// chunk), any rate and channel count, as the history's audio files and other recorders write them.
#pragma once

#include "KoravoCore/audio/audio_format.h"
#include "KoravoCore/i18n/strings.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace koravo {

// The file could not be read as audio; what() says why, in English, for the log only.
class AudioFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // What the user is shown: "音声ファイルを読めませんでした".
  static std::string description(DisplayLanguage language = DisplayLanguage::System) {
    return localized("音声ファイルを読めませんでした", language);
  }
};

struct WavAudio {
  AudioFormat format;               // interleaved
  std::vector<std::uint8_t> bytes;  // whole frames only
  std::uint64_t frames() const {
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(format.bytesPerSample()) * format.channels;
    return frameBytes == 0 ? 0 : bytes.size() / frameBytes;
  }
};

// Throws AudioFileError. A data chunk that claims more bytes than the file holds is cut to what is there
// (recorders that were stopped hard leave such files); a partial last frame is dropped.
WavAudio parseWav(std::span<const std::uint8_t> file);
// The largest file readWavFile takes: over four hours of the history's 16 kHz float audio. A larger one
// is refused by its size, unread.
inline constexpr std::uintmax_t kMaxWavFileBytes = 1024 * 1024 * 1024;
WavAudio readWavFile(const std::filesystem::path& path);

}  // namespace koravo
