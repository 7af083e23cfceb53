/*
 * Runs the Aqua Voice importer with a sink that passes its lines to a Qt logging category.
 */
#include "app/settings/dictionary_import.h"

#include "KoravoCore/formatting/aqua_voice_importer.h"

#include <QLoggingCategory>

namespace koravo {
namespace {

Q_LOGGING_CATEGORY(aquaVoiceImporter, "com.brenwick.koravovoice.AquaVoiceImporter")

}  // namespace

std::vector<std::string> importDictionaryTerms(const std::optional<std::filesystem::path>& applicationData) {
  return AquaVoiceImporter::importDictionaryTerms(applicationData, [](std::string_view line) {
    // A string_view need not end in a zero byte, so its length goes along as the precision.
    qCInfo(aquaVoiceImporter, "%.*s", static_cast<int>(line.size()), line.data());
  });
}

}  // namespace koravo
