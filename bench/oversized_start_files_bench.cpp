// Time for the settings store and the history to load when a sparse 2 GiB file stands in place of the
// settings document or the history list: it is refused by its size and set aside, never read.
#include "KoravoCore/history/history_store.h"
#include "KoravoCore/settings/defaults_store.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kSparseSize = std::uintmax_t{2} << 30;

class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (fs::temp_directory_path() / "kvbenchXXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~BenchFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

  // A fresh sparse file at `file`, with whatever an earlier round set aside removed.
  void plant(const fs::path& file) {
    for (const auto& entry : fs::directory_iterator(file.parent_path())) fs::remove_all(entry.path());
    { std::ofstream create(file); }
    fs::resize_file(file, kSparseSize);
  }

 private:
  fs::path path_;
};

void loadSettingsOver2GiB(benchmark::State& state) {
  BenchFolder folder;
  const fs::path file = folder.path() / "config" / "bench.oversized.json";
  fs::create_directories(file.parent_path());
  for (auto _ : state) {
    state.PauseTiming();
    folder.plant(file);
    state.ResumeTiming();
    auto store = koravo::DefaultsStore::forDomain("bench.oversized", file.parent_path());
    benchmark::DoNotOptimize(store->values().size());
  }
  state.SetLabel("sparse 2 GiB settings document");
}

void loadHistoryOver2GiB(benchmark::State& state) {
  BenchFolder folder;
  const fs::path file = folder.path() / "history" / koravo::HistoryStore::kListFileName;
  fs::create_directories(file.parent_path());
  for (auto _ : state) {
    state.PauseTiming();
    folder.plant(file);
    state.ResumeTiming();
    koravo::HistoryStore store(file.parent_path());
    benchmark::DoNotOptimize(store.entries().size());
  }
  state.SetLabel("sparse 2 GiB history list");
}

}  // namespace

BENCHMARK(loadSettingsOver2GiB)->Unit(benchmark::kMillisecond);
BENCHMARK(loadHistoryOver2GiB)->Unit(benchmark::kMillisecond);
