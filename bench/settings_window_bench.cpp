// The settings window over a dictionary of 10,000 terms, in the application as it is composed, over the
// fake desktop and private stores, offscreen: the time to open it on the Dictionary tab, an MCP add
// through the real koravo-mcp helper with that tab in front against the same add with Settings closed,
// and the main thread's longest wait while four helpers add at once. Time per add is one tools/call
// round trip, its durable write included. Pin with taskset; the machine's load shows in the adds.
#include "app/shell/app_delegate.h"
#include "bench/composed_application.h"
#include "bench/mcp_helper_client.h"
#include "tests/support/main_thread_heartbeat.h"
#include "ui/settings/settings_window.h"

#include <QAbstractItemView>
#include <QEventLoop>
#include <QTabWidget>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace koravo;
using namespace std::chrono_literals;

constexpr std::size_t kTerms = 10'000;

std::vector<DictionaryEntry> makeEntries(std::size_t count) {
  std::vector<DictionaryEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Every third without aliases, so the rows are of both heights.
    std::vector<std::string> aliases;
    if (i % 3 != 0) aliases = {"よみ" + std::to_string(i), "alias" + std::to_string(i)};
    entries.push_back({Uuid::random(), "用語" + std::to_string(i), std::move(aliases)});
  }
  return entries;
}

// Runs `work` on a thread of its own while the main thread turns its event loop, as the application's does.
template <typename Work>
auto whileTheLoopTurns(Work work) {
  QEventLoop loop;
  auto result = std::async(std::launch::async, [&] {
    auto value = work();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    return value;
  });
  loop.exec();
  return result.get();
}

// The application composed in a private folder with `terms` dictionary entries and the dictionary's MCP
// switch on, started (its socket open), with Settings on the Dictionary tab when asked.
class ComposedApp : public bench::ComposedApplication {
 public:
  explicit ComposedApp(std::size_t terms)
      : ComposedApplication("settings", [terms](test::PrivateStores& stores) {
          stores.settings.setDictionaryMCPEnabled(true);
          stores.settings.setDictionary(makeEntries(terms));
        }) {
    app().delegate().applicationDidFinishLaunching();
    for (int i = 0; i < 200 && !fs::exists(socketPath()); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(5ms);
    }
    if (!fs::exists(socketPath())) throw std::runtime_error("the application opened no socket");
  }

  TandelSettings& settings() { return stores().settings; }

  // Opens Settings on the Dictionary tab and returns once it is laid out and painted.
  SettingsWindow& openOnTheDictionaryTab() {
    SettingsWindow& window = app().openSettings(SettingsTab::dictionary);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    if (!window.isVisible() || window.shownTab() != SettingsTab::dictionary) throw std::runtime_error("not on the tab");
    auto* list = window.findChild<QAbstractItemView*>(QStringLiteral("dictionaryList"));
    const int rows = list ? list->model()->rowCount() : 0;
    if (rows != static_cast<int>(settings().dictionary().size())) throw std::runtime_error("the list is not whole");
    // Where the last row lies: the whole list laid out, if the window has not done it yet.
    if (rows > 0 && !list->visualRect(list->model()->index(rows - 1, 0)).isValid()) throw std::runtime_error("no last row");
    window.repaint();
    return window;
  }
};

// The helper's replies read on a thread of their own while this one serves the application.
std::string readWhileTheLoopTurns(bench::McpHelperClient& helper) {
  return whileTheLoopTurns([&] { return bench::McpHelperClient::readLine(helper); });
}

bool add(bench::McpHelperClient& helper, const std::string& term) {
  const json reply = helper.call("add_dictionary_entry", {{"term", term}});
  return reply.is_object() && reply.value("created", false);
}

// Opening Settings on the Dictionary tab: the window and all its tabs made, shown, laid out and painted.
void BM_OpenSettingsOnTheDictionaryTab(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto app = std::make_unique<ComposedApp>(static_cast<std::size_t>(state.range(0)));
    state.ResumeTiming();
    app->openOnTheDictionaryTab();
    state.PauseTiming();
    app.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenSettingsOnTheDictionaryTab)->Arg(1000)->Arg(kTerms)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kAdds = 50;

// One MCP add of a new term, growing the dictionary to 10,000: with Settings never opened (0), and with
// Settings open on the Dictionary tab (1).
void BM_AddWithSettings(benchmark::State& state) {
  ComposedApp app(kTerms - kAdds);
  if (state.range(0) == 1) app.openOnTheDictionaryTab();
  bench::McpHelperClient helper(app.socketPath(), readWhileTheLoopTurns);
  int next = 0;
  for (auto _ : state) {
    const std::string term = "新しい語" + std::to_string(next++);
    if (!whileTheLoopTurns([&] { return add(helper, term); })) {
      state.SkipWithError("add failed");
      break;
    }
  }
  state.counters["entries"] = static_cast<double>(app.settings().dictionary().size());
}
BENCHMARK(BM_AddWithSettings)->Arg(0)->Arg(1)->Iterations(kAdds)->Unit(benchmark::kMillisecond)->UseRealTime();

// What one change of the dictionary costs the main thread, its redraws included, at 1,000 and 10,000
// terms, with Settings never opened (0), open on the Dictionary tab (1), and opened on it and closed
// again (2): an MCP client's update of an entry in the middle of the list, made as the bridge makes it,
// with the events it posts run.
void BM_MainThreadPerChange(benchmark::State& state) {
  ComposedApp app(static_cast<std::size_t>(state.range(0)));
  if (state.range(1) >= 1) app.openOnTheDictionaryTab().close();
  if (state.range(1) == 1) app.openOnTheDictionaryTab();
  TandelSettings& settings = app.settings();
  int next = 0;
  for (auto _ : state) {
    DictionaryEntry entry = settings.dictionary()[settings.dictionary().size() / 2];
    entry.aliases = {"変更" + std::to_string(next++)};
    settings.editDictionary(DictionaryEdit::update(std::move(entry), DictionaryEdit::Source::client));
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_MainThreadPerChange)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Args({static_cast<int>(kTerms), 0})
    ->Args({static_cast<int>(kTerms), 1})
    ->Args({static_cast<int>(kTerms), 2})
    ->Unit(benchmark::kMillisecond);

constexpr int kClients = 4;
constexpr int kAddsEach = 20;

// Four helpers adding at once up to 10,000 terms, Settings closed (0) or open on the Dictionary tab (1):
// the main thread's longest wait (less the time other programs had every processor), and on the clock.
void BM_MainThreadWhileFourClientsAdd(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto app = std::make_unique<ComposedApp>(kTerms - kClients * kAddsEach);
    if (state.range(0) == 1) app->openOnTheDictionaryTab();
    std::vector<std::unique_ptr<bench::McpHelperClient>> helpers;
    for (int i = 0; i < kClients; ++i) helpers.push_back(std::make_unique<bench::McpHelperClient>(app->socketPath(), readWhileTheLoopTurns));
    state.ResumeTiming();
    test::MainThreadHeartbeat beat;
    const int created = whileTheLoopTurns([&] {
      std::vector<std::future<int>> clients;
      for (int c = 0; c < kClients; ++c) {
        clients.push_back(std::async(std::launch::async, [&, c] {
          int made = 0;
          for (int i = 0; i < kAddsEach; ++i) made += add(*helpers[static_cast<std::size_t>(c)], "並行" + std::to_string(c) + "-" + std::to_string(i));
          return made;
        }));
      }
      int made = 0;
      for (auto& client : clients) made += client.get();
      return made;
    });
    state.PauseTiming();
    state.counters["longest_wait_ms"] = static_cast<double>(beat.longest().count());
    state.counters["longest_on_clock_ms"] = static_cast<double>(beat.longestOnTheClock().count());
    state.counters["beats"] = beat.answered();
    helpers.clear();
    app.reset();
    state.ResumeTiming();
    if (created != kClients * kAddsEach) {
      state.SkipWithError("not every add was made");
      break;
    }
  }
}
BENCHMARK(BM_MainThreadWhileFourClientsAdd)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
