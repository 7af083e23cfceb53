// The Aqua Voice import over the system log: its lines go to "com.brenwick.koravovoice.AquaVoiceImporter".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

std::vector<std::string> importDictionaryTerms(const std::optional<std::filesystem::path>& applicationData);

}  // namespace koravo
