#include "KoravoCore/formatting/aqua_voice_importer.h"

#include "KoravoCore/support/regular_file.h"
#include "KoravoCore/text/utf8.h"

#include <nlohmann/json.hpp>

namespace koravo::AquaVoiceImporter {
namespace {

std::optional<std::string> readSmallFile(const std::filesystem::path& file) {
  FileContents content = readRegularFile(file, kMaxFileBytes);
  if (!content.ok()) return std::nullopt;
  return std::move(content.bytes);
}

}  // namespace

std::vector<std::string> importDictionaryTerms(const std::optional<std::filesystem::path>& applicationData,
                                               const Log& log) {
  const auto notFound = [&log] {
    if (log) log("Aqua Voice settings not found");
    return std::vector<std::string>{};
  };
  if (!applicationData) return notFound();
  const auto bytes = readSmallFile(*applicationData / std::filesystem::path(std::string(kRelativePath)));
  if (!bytes) return notFound();
  const auto document = nlohmann::json::parse(*bytes, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return notFound();

  std::vector<std::string> raw;
  if (const auto found = document.find("dictionary"); found != document.end() && found->is_array()) {
    bool allStrings = true;
    for (const auto& item : *found) allStrings = allStrings && item.is_string();
    if (allStrings) {
      for (const auto& item : *found) raw.push_back(item.get<std::string>());
    }
  }
  if (log) log("found " + std::to_string(raw.size()) + " terms in Aqua Voice");

  std::vector<std::string> terms;
  for (const auto& term : raw) {
    auto cleaned = text::trimmedSpacesAndTabs(term);
    if (!cleaned.empty()) terms.push_back(std::move(cleaned));
  }
  return terms;
}

}  // namespace koravo::AquaVoiceImporter
