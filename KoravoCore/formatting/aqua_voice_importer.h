// Reads the custom words of the Aqua Voice application from its settings file, for the dictionary tab's
// import. Only reads; every failure gives an empty list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::AquaVoiceImporter {

// Where the file lies below the per-user application-data folder.
inline constexpr std::string_view kRelativePath = "Aqua Voice/settings.json";
// A settings file past this size is not read: it is no settings file, and reading it would stall the
// window that asked.
inline constexpr std::uintmax_t kMaxFileBytes = 16 * 1024 * 1024;
// A document nested deeper than this is no settings file; it is given up at that depth, unread beyond.
inline constexpr std::size_t kMaxDepth = 100;

using Log = std::function<void(std::string_view line)>;

// The strings of the file's top-level "dictionary" array in file order, trimmed of spaces and tabs, empty
// ones dropped, repetitions kept. Empty when `applicationData` is none, the file is missing, unreadable,
// too large, nested too deep, not a JSON object, or "dictionary" is not an array of strings. `log` gets
// "Aqua Voice settings not found" or "found N terms in Aqua Voice" (the count before trimming).
std::vector<std::string> importDictionaryTerms(const std::optional<std::filesystem::path>& applicationData,
                                               const Log& log);

}  // namespace koravo::AquaVoiceImporter
