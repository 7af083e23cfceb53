// The history window over a full history of 1,000 entries spread over a month, offscreen: the time to open
// it, and the main thread's cost of what changes while it is open (a new entry, a delete, a keystroke in the
// search field), each at the top of the list and scrolled to its end.
#include "KoravoCore/history/history_store.h"
#include "KoravoCore/secrets/secret_store.h"
#include "app/history/shared_history_store.h"
#include "app/history/speech_recognition_access.h"
#include "platform/linux/pocketsphinx/pocket_sphinx_engine.h"
#include "platform/linux/qt/qt_scheduler.h"
#include "ui/history/history_list_model.h"
#include "ui/history/history_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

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

HistoryEntry newEntry(int i) {
  HistoryEntry e;
  e.id = Uuid::random();
  e.date = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  e.kind = HistoryEntry::Kind::dictation;
  e.app = "Editor";
  e.heard = "えーと新しい口述です " + std::to_string(i);
  e.text = "新しい口述です。" + std::to_string(i);
  return e;
}

// A window over a store of 1,000 entries, shown and laid out; `scrolled`: at the end of the list, as a
// user who scrolled to the oldest entry has.
struct OpenWindow {
  explicit OpenWindow(bool open, bool scrolled = false) {
    application();
    if (!open) return;
    window = std::make_unique<HistoryWindow>(
        HistoryWindow::Services{store, access, {engine, scheduler, secrets, QUrl()}, [] { return std::string("ja-JP"); },
                                [] { return SpeechProvider::apple; }, {}, "ja_JP", {}});
    window->show();
    QCoreApplication::processEvents();
    if (scrolled) scrollToTheEnd();
  }
  void scrollToTheEnd() {
    window->list()->scrollToBottom();
    QCoreApplication::processEvents();
  }
  ~OpenWindow() { store.store().flush(); }

  BenchHistory folder;
  QtScheduler scheduler;
  SharedHistoryStore store{folder.history(), scheduler};
  SpeechRecognitionAccess access;
  PocketSphinxEngine engine{"/nonexistent"};
  NoSecrets secrets;
  std::unique_ptr<HistoryWindow> window;
};

void report(benchmark::State& state, const OpenWindow& open) {
  state.counters["entries"] = static_cast<double>(open.store.entries().size());
  state.counters["rows"] = open.window ? static_cast<double>(open.window->model().rowCount()) : 0;
}

// A dictation ends and records its outcome while the window is open at the cap (the oldest entry drops
// out); the time is the main thread's until the window has redrawn. 0: no window, the store's own cost;
// 1: the window open at the top of the list; 2: the window scrolled to the end; 3: the window opened once
// and closed again, as the application keeps it.
void BM_NewEntryAt1000(benchmark::State& state) {
  OpenWindow open(state.range(0) > 0, state.range(0) == 2);
  if (state.range(0) == 3) {
    open.window->close();
    QCoreApplication::processEvents();
  }
  int i = 0;
  for (auto _ : state) {
    open.store.store().add(newEntry(i++));
    QCoreApplication::processEvents();
  }
  report(state, open);
}
BENCHMARK(BM_NewEntryAt1000)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The newest entry deleted with the window open, as its row's delete button does; put back untimed.
void BM_DeleteAt1000(benchmark::State& state) {
  OpenWindow open(state.range(0) > 0, state.range(0) > 1);
  int i = 0;
  for (auto _ : state) {
    open.store.store().remove(open.store.entries().front().id);
    QCoreApplication::processEvents();
    state.PauseTiming();
    open.store.store().add(newEntry(i++));
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  report(state, open);
}
BENCHMARK(BM_DeleteAt1000)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One keystroke in the search field and the window redrawn: "会" and "会議" in turn, each matching every
// entry, 1: at the top of the list, 2: scrolled to the end first; 3: "会議" and "Slack" in turn, a third of
// the list going and coming back.
void BM_SearchKeystrokeAt1000(benchmark::State& state) {
  OpenWindow open(true, state.range(0) == 2);
  const char* queries[2] = {"会", "会議"};
  if (state.range(0) == 3) queries[0] = "Slack";
  bool second = false;
  for (auto _ : state) {
    open.window->searchField()->setText(QString::fromUtf8(queries[second ? 1 : 0]));
    second = !second;
    QCoreApplication::processEvents();
  }
  report(state, open);
}
BENCHMARK(BM_SearchKeystrokeAt1000)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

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
    QCoreApplication::processEvents();  // the list is laid out and painted
    rows = static_cast<std::size_t>(window.model().rowCount());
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
