/*
 * Converts a channel estimate to text and back, and wraps that in reading and replacing its file.
 * Parsing is all or nothing: a bad tag, a stray character or a wrong count of numbers rejects the
 * whole text, so a damaged file never yields a partial mean.
 */
#include "platform/linux/pocketsphinx/cepstral_mean_file.h"

#include "KoravoCore/support/atomic_file.h"
#include "KoravoCore/support/private_folders.h"
#include "KoravoCore/support/regular_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace koravo::CepstralMeanFile {
namespace {

// Cepstra of 16-bit speech stay within a few hundred; a larger value is not a channel estimate.
constexpr float kLargest = 1000.0F;
constexpr std::string_view kMicrophone = "microphone ";
// A 64-bit hash in hexadecimal, four bits to a digit: 64 / 4 = 16.
constexpr std::size_t kTagLength = 16;

// Accepts lowercase digits only, as microphoneTag writes them.
bool isTag(std::string_view text) {
  return text.size() == kTagLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// With length 2, "41,-5.3" gives {41, -5.3}, while "41", "41," and "41, -5.3" give none:
// from_chars skips no spaces.
std::optional<std::vector<float>> parseNumbers(std::string_view text, std::size_t length) {
  std::vector<float> mean;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at < end) {
    float value = 0;
    const auto parsed = std::from_chars(at, end, value);
    // from_chars also reads "inf" and "nan", and NaN would pass the size comparison, hence the
    // separate isfinite test.
    if (parsed.ec != std::errc() || !std::isfinite(value) || std::fabs(value) > kLargest) return std::nullopt;
    mean.push_back(value);
    at = parsed.ptr;
    if (at == end) break;
    if (*at != ',' || ++at == end) return std::nullopt;
  }
  if (mean.size() != length) return std::nullopt;
  return mean;
}

}  // namespace

std::string microphoneTag(std::string_view deviceId) {
  if (deviceId.empty()) return {};
  // FNV-1a, 64 bits: a few microphones never meet a collision.
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : deviceId) {
    // Where char is signed, a byte from 0x80 up would without the cast be sign-extended and flip
    // the hash's upper bits too.
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 1099511628211ULL;
  }
  std::string tag(kTagLength, '0');
  // Fills from the last digit backwards, so leading zeros stay: a hash of 0x1f ends in "01f".
  for (std::size_t i = kTagLength; i-- > 0; hash >>= 4) tag[i] = "0123456789abcdef"[hash & 0xF];
  return tag;
}

std::string format(const Estimate& estimate) {
  std::string text;
  if (!estimate.microphone.empty()) text.append(kMicrophone).append(estimate.microphone).append(1, '\n');
  for (std::size_t i = 0; i < estimate.mean.size(); ++i) {
    if (i > 0) text += ',';
    char buffer[32];
    // Gives the shortest text that reads back as the same float, which always fits in 32
    // characters.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, estimate.mean[i]);
    text.append(buffer, written.ptr);
  }
  text += '\n';
  return text;
}

std::optional<Estimate> parse(std::string_view text, std::size_t length) {
  // Drops a single newline; a second one would fail as a stray character after the last number.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  Estimate estimate;
  if (text.starts_with(kMicrophone)) {
    const auto lineEnd = text.find('\n');
    // A microphone's line with no numbers after it ends up here, its own newline already removed.
    if (lineEnd == std::string_view::npos) return std::nullopt;
    const std::string_view tag = text.substr(kMicrophone.size(), lineEnd - kMicrophone.size());
    if (!isTag(tag)) return std::nullopt;
    estimate.microphone = std::string(tag);
    text.remove_prefix(lineEnd + 1);
  }
  auto mean = parseNumbers(text, length);
  if (!mean) return std::nullopt;
  estimate.mean = std::move(*mean);
  return estimate;
}

Reading read(const std::filesystem::path& file, std::size_t length) {
  const FileContents contents = readRegularFile(file, kMaxBytes);
  // A missing file is the normal first start, so both fields stay empty and there is nothing to
  // log.
  if (contents.error == FileReadError::missing) return {};
  if (!contents.ok()) return {std::nullopt, contents.reason()};
  auto estimate = parse(contents.bytes, length);
  if (!estimate) return {std::nullopt, "not " + std::to_string(length) + " numbers after a microphone's line"};
  return {std::move(estimate), {}};
}

std::error_code write(const std::filesystem::path& file, const Estimate& estimate) {
  makePrivateFolders(file.parent_path());
  return AtomicFile::write(file, format(estimate));
}

}  // namespace koravo::CepstralMeanFile
