// Time to open the history window over a full history of 1,000 entries spread over a month: the day
// sections built from the store's list and the first page of rows laid out, offscreen.
#include "KoravoCore/history/history_store.h"
#include "KoravoCore/secrets/secret_store.h"
#include "app/history/shared_history_store.h"
#include "app/history/speech_recognition_access.h"
#include "platform/linux/pocketsphinx/pocket_sphinx_engine.h"
#include "platform/linux/qt/qt_scheduler.h"
#include "ui/history/history_row.h"
#include "ui/history/history_window.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace koravo;

QApplication& application() {
  static int argc = 1;
  static char name[] = "history_window_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Never destroyed: at exit Qt's own statics are gone before ours, and tearing the application down
  // then crashes inside the GUI library.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

class NoSecrets : public SecretStore {
 public:
  std::optional<std::string> read(std::string_view) override { return std::nullopt; }
  void write(std::string_view, std::string_view) override {}
  bool remove(std::string_view) override { return true; }
};

// A history of 1,000 entries, a few an hour over 30 days, the newest 100 with their audio.
class BenchHistory {
 public:
  BenchHistory() {
    std::string pattern = (fs::temp_directory_path() / "kvhistbenchXXXXXX").string();
    path_ = mkdtemp(pattern.data());
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    std::vector<HistoryEntry> entries;
    for (int i = 0; i < 1000; ++i) {
      HistoryEntry e;
      e.id = Uuid::random();
      e.date = now - std::chrono::minutes(43 * i);
      e.kind = i % 17 == 0 ? HistoryEntry::Kind::edit : HistoryEntry::Kind::dictation;
      e.app = i % 3 == 0 ? "Slack" : "Editor";
      e.heard = "えーと明日の会議の資料を確認してもらえますか " + std::to_string(i);
      e.text = "明日の会議の資料を確認してもらえますか。" + std::to_string(i);
      if (e.kind == HistoryEntry::Kind::edit) e.original = "資料を確認して";
      e.hasAudio = i < 100;
      entries.push_back(std::move(e));
    }
    fs::create_directories(path_ / "history" / "audio");
    std::ofstream(path_ / "history" / "entries.json", std::ios::binary) << encodeHistoryEntries(entries);
    const std::vector<std::uint8_t> second(64000, 0);
    for (int i = 0; i < 100; ++i) {
      std::ofstream(path_ / "history" / "audio" / (entries[static_cast<std::size_t>(i)].id.toString() + ".wav"),
                    std::ios::binary)
          << std::string(second.begin(), second.end());
    }
  }
  ~BenchHistory() { fs::remove_all(path_); }
  fs::path history() const { return path_ / "history"; }

 private:
  fs::path path_;
};

void BM_OpenHistoryWindowWith1000Entries(benchmark::State& state) {
  application();
  BenchHistory folder;
  QtScheduler scheduler;
  SharedHistoryStore store(folder.history(), scheduler);
  SpeechRecognitionAccess access;
  PocketSphinxEngine engine("/nonexistent");
  NoSecrets secrets;
  std::size_t rows = 0;
  for (auto _ : state) {
    HistoryWindow window(HistoryWindow::Services{store, access, {engine, scheduler, secrets, QUrl()},
                                                 [] { return std::string("ja-JP"); }, [] { return SpeechProvider::apple; },
                                                 {}, "ja_JP", {}});
    window.show();
    QCoreApplication::processEvents();  // the first page is laid out and painted
    rows = window.rows().size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["entries"] = static_cast<double>(store.entries().size());
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_OpenHistoryWindowWith1000Entries)->Unit(benchmark::kMillisecond);

// The part of opening that is not widgets: the 1,000 entries filtered and grouped into days.
void BM_DaySectionsOf1000Entries(benchmark::State& state) {
  BenchHistory folder;
  HistoryStore store(folder.history());
  HistoryCalendar calendar("ja_JP");
  const auto now = std::chrono::system_clock::now();
  for (auto _ : state) {
    auto sections = historyDaySections(store.entries(), state.range(0) ? "会議" : "", calendar, now);
    benchmark::DoNotOptimize(sections);
  }
}
BENCHMARK(BM_DaySectionsOf1000Entries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
