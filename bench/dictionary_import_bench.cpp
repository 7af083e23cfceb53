// The Aqua Voice import runs on the main thread from a button: whatever the file holds (up to the size
// limit), judging it must take well under a second.
#include "KoravoCore/formatting/aqua_voice_importer.h"
#include "KoravoCore/settings/dictionary_rules.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using koravo::AquaVoiceImporter::kMaxFileBytes;

// A data folder holding only the Aqua Voice settings file, removed at exit.
struct DataFolder {
  fs::path root = fs::temp_directory_path() / ("koravo-import-bench-" + std::to_string(::getpid()));
  explicit DataFolder(const std::string& content) {
    fs::create_directories(root / "Aqua Voice");
    std::ofstream(root / "Aqua Voice/settings.json", std::ios::binary | std::ios::trunc) << content;
  }
  ~DataFolder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

const std::size_t kFileBytes = static_cast<std::size_t>(kMaxFileBytes) - 64;

// A valid dictionary beside a key whose value opens arrays to the end of the file.
std::string deeplyNested() {
  std::string content = R"({"dictionary":["a"],"x":)";
  content.append(kFileBytes - content.size(), '[');
  return content;
}

// As many short distinct terms as fit.
std::string manyTerms() {
  std::string content = R"({"dictionary":[)";
  for (std::size_t i = 0; content.size() + 16 < kFileBytes; ++i) content += (i == 0 ? "\"" : ",\"") + std::to_string(i) + "\"";
  return content + "]}";
}

// As many empty strings as fit: the most strings a file can hold, none of them a term.
std::string blankTerms() {
  std::string content = R"({"dictionary":[)";
  while (content.size() + 8 < kFileBytes) content += R"("",)";
  return content + R"(""]})";
}

void importFile(benchmark::State& state, const std::string& content) {
  const DataFolder data(content);
  for (auto _ : state) benchmark::DoNotOptimize(koravo::AquaVoiceImporter::importDictionaryTerms(data.root, {}));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}

void BM_ImportDeeplyNestedFile(benchmark::State& state) { importFile(state, deeplyNested()); }
BENCHMARK(BM_ImportDeeplyNestedFile)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportFileOfManyTerms(benchmark::State& state) { importFile(state, manyTerms()); }
BENCHMARK(BM_ImportFileOfManyTerms)->Unit(benchmark::kMillisecond);

void BM_ImportFileOfBlankTerms(benchmark::State& state) { importFile(state, blankTerms()); }
BENCHMARK(BM_ImportFileOfBlankTerms)->Unit(benchmark::kMillisecond);

// The file read and its terms judged against a dictionary of 5,000 entries, as the button does.
void BM_ImportManyTermsIntoADictionary(benchmark::State& state) {
  const std::string content = manyTerms();
  const DataFolder data(content);
  std::vector<koravo::DictionaryEntry> stored;
  for (int i = 0; i < 5000; ++i) stored.push_back({koravo::Uuid::random(), "stored" + std::to_string(i), {}});
  for (auto _ : state) {
    const auto terms = koravo::AquaVoiceImporter::importDictionaryTerms(data.root, {});
    benchmark::DoNotOptimize(koravo::DictionaryRules::importTerms(stored, terms));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_ImportManyTermsIntoADictionary)->Unit(benchmark::kMillisecond);

}  // namespace
