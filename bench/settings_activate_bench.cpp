// What the main thread spends when a later launch hands over to the running application (`Activate`:
// the settings window opened, or raised when open, on its stored tab) and when the user switches the
// settings window's tab, with 10,000 dictionary terms in the settings file (about 1.2 MB): the composed
// application over the fake platform, its real settings store in a temporary folder. Each case runs alone
// and right behind a dictionary change whose write is under way, as when an MCP client has just added a
// term. An iteration times the one call on the main thread; `longest_ms` is the longest of them, the
// main thread's longest wait, beside `median_ms`. Waiting for the writes to land between iterations, and
// the events that follow each call, are not timed.
//   build/bench/settings_activate_bench 2>/dev/null
#include "KoravoCore/settings/settings_keys.h"
#include "app/shell/app_delegate.h"
#include "koravo-voice/application.h"
#include "platform/fake/fake_metric_reports.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_software_updater.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/private_stores.h"
#include "ui/settings/settings_window.h"

#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace koravo {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTerms = 10'000;

std::vector<DictionaryEntry> dictionaryOf(int count, int variant) {
  std::vector<DictionaryEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    char term[32];
    std::snprintf(term, sizeof term, "用語%05d", i);
    entries.push_back({Uuid::random(), term, {"ようご" + std::to_string(i)}});
  }
  // The change an add makes: one more term at the end, so each write carries new bytes.
  entries.push_back({Uuid::random(), "追加" + std::to_string(variant), {}});
  return entries;
}

// Waits, off the clock, for every change made so far to be written.
void awaitWrites(DefaultsStore& store) {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  store.whenSaved([&](bool) {
    std::lock_guard lock(mutex);
    done = true;
    changed.notify_all();
  });
  std::unique_lock lock(mutex);
  changed.wait(lock, [&] { return done; });
}

// The application, composed once for all cases, settled with its settings window made.
struct Composed {
  Composed() {
    stores = std::make_unique<test::PrivateStores>(platform, std::filesystem::path(folder.path().toStdString()),
                                                   "settings.activate.bench");
    stores->store->set(settings_keys::onboardingCompleted, DefaultsValue(true));
    stores->settings.setDictionary(dictionaryOf(kTerms, 0));
    awaitWrites(*stores->store);
    app = std::make_unique<Application>(platform, updater, reports, stores->stores(), ApplicationOverrides{});
    app->delegate().applicationDidFinishLaunching();
    settle();
    activate = platform.instances.onActivate;
    activate();
    settle();
    window = app->settingsWindow();
    tabs = window->findChild<QTabWidget*>(QStringLiteral("settings.tabs"));
    awaitWrites(*stores->store);
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // A dictionary change whose write is under way on the store's writer thread.
  void startDictionaryWrite() { stores->settings.setDictionary(dictionaryOf(kTerms, ++variant)); }

  QTemporaryDir folder;
  test::ManualScheduler scheduler;
  fake::FakePlatform platform{scheduler};
  fake::FakeSoftwareUpdater updater;
  fake::FakeMetricReports reports;
  std::unique_ptr<test::PrivateStores> stores;
  std::unique_ptr<Application> app;
  std::function<void()> activate;
  SettingsWindow* window = nullptr;
  QTabWidget* tabs = nullptr;
  int variant = 0;
};

Composed& composed() {
  // Never destroyed: at exit Qt's statics may be gone before ours.
  static auto* app = new Composed;
  return *app;
}

// Times `call` once per iteration, after `before` (not timed) and with every write landed after it.
void timeCalls(benchmark::State& state, const std::function<void()>& before, const std::function<void()>& call) {
  Composed& c = composed();
  std::vector<double> times;
  for (auto _ : state) {
    before();
    const auto start = Clock::now();
    call();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    times.push_back(seconds);
    Composed::settle();
    awaitWrites(*c.stores->store);
  }
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times[times.size() / 2] * 1000;
  state.counters["longest_ms"] = times.back() * 1000;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(c.stores->store->filePath())) / 1e6;
}

// Arg 0: the store idle; 1: right behind a dictionary write.
std::function<void()> beforeEach(benchmark::State& state, std::function<void()> also = {}) {
  const bool behindAWrite = state.range(0) == 1;
  return [behindAWrite, also = std::move(also)] {
    if (also) also();
    if (behindAWrite) composed().startDictionaryWrite();
  };
}

// The settings window closed before each call, so Activate opens it.
void BM_ActivateOpensSettings(benchmark::State& state) {
  Composed& c = composed();
  timeCalls(state, beforeEach(state, [&c] { c.window->hide(); }), [&c] { c.activate(); });
}
BENCHMARK(BM_ActivateOpensSettings)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The settings window open: Activate raises it.
void BM_ActivateRaisesSettings(benchmark::State& state) {
  Composed& c = composed();
  timeCalls(state, beforeEach(state), [&c] { c.activate(); });
}
BENCHMARK(BM_ActivateRaisesSettings)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The user clicks the other of the first two tabs (general, input).
void BM_SwitchSettingsTab(benchmark::State& state) {
  Composed& c = composed();
  timeCalls(state, beforeEach(state), [&c] { c.tabs->setCurrentIndex(c.tabs->currentIndex() == 0 ? 1 : 0); });
}
BENCHMARK(BM_SwitchSettingsTab)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
}  // namespace koravo

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed, as the composition it holds.
  new QApplication(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
