#pragma once
// The channel estimate (cepstral mean) that the last speech left a decoder with, kept across starts so
// that a new decoder hears its first utterance through the user's microphone rather than the model's
// default. One line of comma-separated numbers, the form PocketSphinx's -cmninit takes.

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

std::string format(const std::vector<float>& mean);
// None unless `text` is exactly `length` finite numbers of a plausible size.
std::optional<std::vector<float>> parse(std::string_view text, std::size_t length);

// None when the file is absent, unreadable or damaged.
std::optional<std::vector<float>> read(const std::filesystem::path& file, std::size_t length);
// Replaces the file whole; its folder is made when missing.
std::error_code write(const std::filesystem::path& file, const std::vector<float>& mean);

}  // namespace koravo::CepstralMeanFile
