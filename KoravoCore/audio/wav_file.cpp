/*
 * Parses a WAVE file held in memory by walking its chunks in file order. The format chunk sets how
 * the samples are read, so it must come before the data chunk, and the first data chunk ends the
 * walk. Other chunks are skipped by their declared size. Reading from disk goes through the same
 * parser, and failures on either path are thrown as AudioFileError.
 */
#include "KoravoCore/audio/wav_file.h"

#include "KoravoCore/support/regular_file.h"

#include <optional>

namespace koravo {
namespace {

// Assembles a little-endian value of up to four bytes; there is no bounds check, so callers must
// first make sure that at + width lies within the file.
std::uint32_t readLE(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

bool tagIs(std::span<const std::uint8_t> bytes, std::size_t at, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) {
    if (bytes[at + i] != static_cast<std::uint8_t>(tag[i])) return false;
  }
  return true;
}

constexpr std::uint16_t kPCM = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 0xFFFE;

}  // namespace

WavAudio parseWav(std::span<const std::uint8_t> file) {
  if (file.size() < 12 || !tagIs(file, 0, "RIFF") || !tagIs(file, 8, "WAVE")) throw AudioFileError("not a WAVE file");
  std::optional<AudioFormat> format;
  std::size_t at = 12;
  // A chunk header is a four-byte tag and a four-byte size; fewer than eight bytes left end the
  // walk.
  while (at + 8 <= file.size()) {
    const std::uint64_t size = readLE(file, at + 4, 4);
    const std::size_t body = at + 8;
    if (tagIs(file, at, "fmt ")) {
      if (size < 16 || body + 16 > file.size()) throw AudioFileError("the format chunk is too short");
      std::uint16_t tag = static_cast<std::uint16_t>(readLE(file, body, 2));
      const std::uint32_t channels = readLE(file, body + 2, 2);
      const std::uint32_t rate = readLE(file, body + 4, 4);
      const std::uint32_t bits = readLE(file, body + 14, 2);
      if (tag == kExtensible) {
        if (size < 40 || body + 40 > file.size()) throw AudioFileError("the extensible format chunk is too short");
        tag = static_cast<std::uint16_t>(readLE(file, body + 24, 2));  // first two bytes of the sub-format GUID
      }
      if (channels == 0 || rate == 0) throw AudioFileError("the file names no channels or no sample rate");
      if (tag == kPCM && bits == 16) {
        format = AudioFormat{static_cast<double>(rate), channels, SampleFormat::int16, true, 0};
      } else if (tag == kFloat && bits == 32) {
        format = AudioFormat{static_cast<double>(rate), channels, SampleFormat::float32, true, 0};
      } else {
        throw AudioFileError("unsupported sample format " + std::to_string(tag) + "/" + std::to_string(bits) + " bits");
      }
    } else if (tagIs(file, at, "data")) {
      if (!format) throw AudioFileError("the data chunk comes before the format chunk");
      // The loop condition keeps body within the file, so the subtraction cannot wrap.
      const std::size_t available = std::min<std::uint64_t>(size, file.size() - body);
      const std::size_t frameBytes = static_cast<std::size_t>(format->bytesPerSample()) * format->channels;
      // With 16-bit stereo a frame is 4 bytes, so 4099 available bytes keep 4096. The divisor is
      // not zero because a format with no channels was refused above.
      const std::size_t whole = available - available % frameBytes;
      WavAudio out{*format, {}};
      out.bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(body),
                       file.begin() + static_cast<std::ptrdiff_t>(body + whole));
      return out;
    }
    // Chunks are padded to an even length: one of 5 bytes whose body starts at 20 puts the next
    // header at 26.
    at = body + size + (size % 2);
  }
  throw AudioFileError(format ? "the file has no data chunk" : "the file has no format chunk");
}

WavAudio readWavFile(const std::filesystem::path& path) {
  const FileContents content = readRegularFile(path, kMaxWavFileBytes);
  if (!content.ok()) throw AudioFileError(content.reason() + ": " + path.filename().string());
  return parseWav(std::span(reinterpret_cast<const std::uint8_t*>(content.bytes.data()), content.bytes.size()));
}

}  // namespace koravo
