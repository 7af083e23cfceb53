#include "platform/linux/pocketsphinx/cepstral_mean_file.h"

#include "KoravoCore/support/atomic_file.h"
#include "KoravoCore/support/private_folders.h"
#include "KoravoCore/support/regular_file.h"

#include <charconv>
#include <cmath>

namespace koravo::CepstralMeanFile {
namespace {

// Cepstra of 16-bit speech stay within a few hundred; a larger value is not a channel estimate.
constexpr float kLargest = 1000.0F;

}  // namespace

std::string format(const std::vector<float>& mean) {
  std::string text;
  for (std::size_t i = 0; i < mean.size(); ++i) {
    if (i > 0) text += ',';
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, mean[i]);
    text.append(buffer, written.ptr);
  }
  text += '\n';
  return text;
}

std::optional<std::vector<float>> parse(std::string_view text, std::size_t length) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::vector<float> mean;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at < end) {
    float value = 0;
    const auto parsed = std::from_chars(at, end, value);
    if (parsed.ec != std::errc() || !std::isfinite(value) || std::fabs(value) > kLargest) return std::nullopt;
    mean.push_back(value);
    at = parsed.ptr;
    if (at == end) break;
    if (*at != ',' || ++at == end) return std::nullopt;
  }
  if (mean.size() != length) return std::nullopt;
  return mean;
}

std::optional<std::vector<float>> read(const std::filesystem::path& file, std::size_t length) {
  const FileContents contents = readRegularFile(file, kMaxBytes);
  if (!contents.ok()) return std::nullopt;
  return parse(contents.bytes, length);
}

std::error_code write(const std::filesystem::path& file, const std::vector<float>& mean) {
  makePrivateFolders(file.parent_path());
  return AtomicFile::write(file, format(mean));
}

}  // namespace koravo::CepstralMeanFile
