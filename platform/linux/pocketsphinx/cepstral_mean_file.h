#pragma once
// The channel estimate (cepstral mean) that the last speech left a decoder with, kept across starts so
// that a new decoder hears its first utterance through the user's microphone rather than the model's
// default. A line naming the microphone it was heard on (a hash of its id: the file says which, not what
// it is), then one line of comma-separated numbers, the form PocketSphinx's -cmninit takes. An older file
// holds the numbers alone.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace koravo::CepstralMeanFile {

// Far above the dozen numbers of a real one.
inline constexpr std::uintmax_t kMaxBytes = 4096;

struct Estimate {
  // Which microphone it was heard on; empty in an older file, which does not say.
  std::string microphone;
  std::vector<float> mean;

  bool operator==(const Estimate&) const = default;
};

// What the file names a microphone by: the same for the same id, and never the id itself; empty for none.
std::string microphoneTag(std::string_view deviceId);

std::string format(const Estimate& estimate);
// None unless `text` is a microphone's line (or none) and exactly `length` finite numbers of a plausible
// size.
std::optional<Estimate> parse(std::string_view text, std::size_t length);

struct Reading {
  std::optional<Estimate> estimate;
  // Why a file that is there cannot be used, for the log; empty when it is missing or was read.
  std::string unusable;
};
Reading read(const std::filesystem::path& file, std::size_t length);
// Replaces the file whole; its folder is made when missing.
std::error_code write(const std::filesystem::path& file, const Estimate& estimate);

}  // namespace koravo::CepstralMeanFile
