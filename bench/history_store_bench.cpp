// Time to load and to save a full history of 1,000 entries (the list file only; no audio).
#include "KoravoCore/history/history_store.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using koravo::HistoryEntry;
using koravo::HistoryStore;

// Writes a list file of 1,000 entries into a temporary folder of its own and removes the folder
// with the object. Declare it before the store that reads from it: locals are destroyed in reverse
// order, so the folder then outlives the store.
class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (fs::temp_directory_path() / "kvbenchXXXXXX").string();
    // mkdtemp writes the unique name over the six X's in place, so it needs the string's own
    // writable buffer.
    path_ = mkdtemp(pattern.data());
    std::vector<HistoryEntry> entries;
    for (int i = 0; i < 1000; ++i) {
      HistoryEntry e;
      e.id = koravo::Uuid::random();
      e.date = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
      e.kind = HistoryEntry::Kind::dictation;
      e.app = "Editor";
      e.heard = "えーと明日の会議の資料を確認してもらえますか " + std::to_string(i);
      e.text = "明日の会議の資料を確認してもらえますか。" + std::to_string(i);
      e.timing = HistoryEntry::Timing{420, 850, 35, 1310};
      entries.push_back(std::move(e));
    }
    fs::create_directories(path_ / "history");
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before a store opens it.
    std::ofstream(path_ / "history" / "entries.json", std::ios::binary) << koravo::encodeHistoryEntries(entries);
  }
  ~BenchFolder() { fs::remove_all(path_); }
  fs::path history() const { return path_ / "history"; }

 private:
  fs::path path_;
};

void loadFullHistory(benchmark::State& state) {
  BenchFolder folder;
  for (auto _ : state) {
    // Constructed inside the loop, so each iteration times a load from disk, and the store's
    // destruction with it.
    HistoryStore store(folder.history());
    benchmark::DoNotOptimize(store.entries().size());
  }
  state.SetLabel("1000 entries");
}

void saveFullHistory(benchmark::State& state) {
  BenchFolder folder;
  HistoryStore store(folder.history());
  for (auto _ : state) store.save();
  state.SetLabel("1000 entries, written atomically");
}

}  // namespace

BENCHMARK(loadFullHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(saveFullHistory)->Unit(benchmark::kMillisecond);
