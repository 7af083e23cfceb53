// The links tab at the links' cap of 10,000: the application composed in this process over the fake
// platform and private stores, its settings window offscreen, and MCP clients as assistants run them
// (the real koravo-mcp helper over its standard input and output). Opening the settings window on the
// links tab; one add_link round trip with the tab in front, behind a closed window, and with the window
// never opened; the main thread's longest wait while four clients add at once. Beside them, what one
// change of the store costs the list alone, and what a read of the whole store costs. Run under
// scripts/test-env; pin with taskset.
#include "KoravoCore/links/link_store.h"
#include "KoravoCore/links/web_address.h"
#include "app/settings/link_list_model.h"
#include "app/shell/app_delegate.h"
#include "bench/composed_application.h"
#include "bench/mcp_helper_client.h"
#include "bench/offscreen_application.h"
#include "tests/support/main_thread_heartbeat.h"
#include "ui/settings/link_list_view.h"
#include "ui/settings/links_tab.h"
#include "ui/settings/settings_window.h"

#include <QEventLoop>
#include <QAbstractItemView>
#include <QSocketNotifier>
#include <QTabWidget>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace koravo;

constexpr std::size_t kCap = 10'000;

std::string linkName(std::size_t i) {
  static const char* const kWords[] = {"設計書", "議事録", "Google Docs", "経費精算", "Notion", "週報",
                                       "ダッシュボード", "GitHub", "採用", "Figma"};
  return std::string(kWords[i % 10]) + " " + std::to_string(i);
}

std::vector<LinkStore::Link> makeLinks(std::size_t count) {
  std::vector<LinkStore::Link> links;
  for (std::size_t i = 0; i < count; ++i) {
    const auto id = static_cast<std::int64_t>(count - i);
    links.push_back({id, linkName(static_cast<std::size_t>(id)), {"リンク" + std::to_string(id)},
                     *WebAddress::parse("https://example.com/" + std::to_string(id)), std::nullopt, 0});
  }
  return links;
}

// The application over the fake platform in a private folder holding `links` saved links (a tenth of
// them used once or more), with the link tools of MCP switched on and the socket open.
class Composed : public bench::ComposedApplication {
 public:
  explicit Composed(std::size_t links)
      : ComposedApplication(
            "links",
            [links](test::PrivateStores& stores) {
              stores.settings.setLinkMCPEnabled(true);
              stores.links.transaction([&] {
                for (std::size_t i = 0; i < links; ++i) {
                  stores.links.insert(linkName(i), {"リンク" + std::to_string(i)},
                                      *WebAddress::parse("https://example.com/" + std::to_string(i)), std::nullopt);
                }
                return 0;
              });
              stores.links.transaction([&] {
                for (std::size_t i = 0; i < links; i += 10) {
                  for (std::size_t use = 0; use < 1 + i % 3; ++use) stores.links.recordUse(static_cast<std::int64_t>(i + 1));
                }
                return 0;
              });
            },
            withoutKeyCodes()) {}

  LinkStore& links() { return stores().links; }
  void launch() {
    if (app().delegate().applicationDidFinishLaunching() != AppDelegate::Launch::running) {
      throw std::runtime_error("the application did not start");
    }
    settle();
    if (!fs::exists(socketPath())) throw std::runtime_error("no MCP socket");
  }
  // Opens the settings window on `tab` and lets it lay out and paint.
  SettingsWindow& open(SettingsTab tab) {
    SettingsWindow& window = app().openSettings(tab);
    settle();
    return window;
  }
  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

 private:
  static ApplicationOverrides withoutKeyCodes() {
    ApplicationOverrides overrides;
    overrides.keyCodes = [](std::uint32_t) -> std::optional<KeyCode> { return std::nullopt; };
    return overrides;
  }
};

// How a call on the main thread waits for its reply: turning the event loop until it comes, since the
// application answers on that thread. A call on another thread waits for it in read().
std::string readTurningTheLoop(bench::McpHelperClient& client) {
  if (auto line = client.takeLine()) return *line;
  QEventLoop loop;
  QSocketNotifier readable(client.replies(), QSocketNotifier::Read);
  std::optional<std::string> line;
  bool ended = false;
  QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] {
    if (!client.readSome()) ended = true;
    line = client.takeLine();
    if (line || ended) loop.quit();
  });
  loop.exec();
  if (!line) throw std::runtime_error("the helper ended");
  return *line;
}

// Time per iteration: from the call to openSettings until the window, on the links tab, has laid out
// and painted. Each iteration opens a freshly composed application's window for the first time.
void BM_OpenSettingsOnTheLinksTab(benchmark::State& state) {
  const auto links = static_cast<std::size_t>(state.range(0));
  std::size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto composed = std::make_unique<Composed>(links);
    state.ResumeTiming();
    SettingsWindow& window = composed->open(SettingsTab::links);
    state.PauseTiming();
    auto* tab = dynamic_cast<LinksTab*>(window.page(SettingsTab::links));
    if (window.shownTab() != SettingsTab::links || tab == nullptr || !tab->isVisible()) {
      state.SkipWithError("the window did not show the links tab");
      break;
    }
    rows = static_cast<std::size_t>(tab->findChild<QAbstractItemView*>(QStringLiteral("linkList"))->model()->rowCount());
    composed.reset();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_OpenSettingsOnTheLinksTab)->Arg(1000)->Arg(kCap)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where the settings window is while the links change.
enum class Window { neverOpened, linksTabInFront, closedAfterTheLinksTab, otherTabInFront };

void place(Composed& composed, Window where) {
  switch (where) {
    case Window::neverOpened:
      break;
    case Window::linksTabInFront:
      composed.open(SettingsTab::links);
      break;
    case Window::closedAfterTheLinksTab:
      composed.open(SettingsTab::links).close();
      Composed::settle();
      break;
    case Window::otherTabInFront:
      composed.open(SettingsTab::links);
      composed.open(SettingsTab::general);
      break;
  }
}

constexpr int kAdds = 50;

// One add_link round trip per iteration, a new link each time, up to the cap, with the window placed as
// state.range(0) says (0 never opened, 1 the links tab in front, 2 closed after showing the links tab,
// 3 another tab in front).
void BM_AddLink(benchmark::State& state) {
  Composed composed(kCap - kAdds);
  composed.launch();
  place(composed, static_cast<Window>(state.range(0)));
  bench::McpHelperClient client(composed.socketPath(), readTurningTheLoop);
  int next = 0;
  int failed = 0;
  for (auto _ : state) {
    const json reply = client.call("add_link", {{"name", "新しいリンク " + std::to_string(next)},
                                                {"url", "https://new.example/" + std::to_string(next)}},
                                   readTurningTheLoop);
    ++next;
    if (!reply.is_object() || !reply.value("created", false)) ++failed;
    // The tab takes the change in on the next turn of the loop: that work is part of the add.
    Composed::settle();
  }
  state.counters["failed"] = failed;
  state.counters["links"] = static_cast<double>(composed.links().links().size());
}
BENCHMARK(BM_AddLink)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Iterations(kAdds)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four clients, each adding state.range(1) links as fast as it is answered, up to the cap, with the
// window placed as state.range(0) says (as above). The main thread's longest wait is measured by a
// heartbeat that posts to it every 50 ms. Time per iteration is the whole burst.
void BM_FourClientsAddAtTheCap(benchmark::State& state) {
  const auto where = static_cast<Window>(state.range(0));
  const auto perClient = static_cast<std::size_t>(state.range(1));
  constexpr std::size_t kClients = 4;
  Composed composed(kCap - kClients * perClient * static_cast<std::size_t>(state.max_iterations));
  composed.launch();
  place(composed, where);
  std::vector<std::unique_ptr<bench::McpHelperClient>> clients;
  for (std::size_t c = 0; c < kClients; ++c) clients.push_back(std::make_unique<bench::McpHelperClient>(composed.socketPath(), readTurningTheLoop));
  std::atomic<int> failed{0};
  std::atomic<long long> slowestAddMs{0};
  long long longestWaitMs = 0;
  long long longestOnClockMs = 0;
  int round = 0;
  for (auto _ : state) {
    test::MainThreadHeartbeat heartbeat;
    QEventLoop loop;
    std::atomic<std::size_t> running{kClients};
    std::vector<std::thread> threads;
    for (std::size_t c = 0; c < kClients; ++c) {
      threads.emplace_back([&, c] {
        for (std::size_t i = 0; i < perClient; ++i) {
          const std::string key = std::to_string(round) + "-" + std::to_string(c) + "-" + std::to_string(i);
          const auto started = std::chrono::steady_clock::now();
          const json reply =
              clients[c]->call("add_link", {{"name", "同時 " + key}, {"url", "https://burst.example/" + key}});
          const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
          if (!reply.is_object() || !reply.value("created", false)) ++failed;
          long long seen = slowestAddMs.load();
          while (took.count() > seen && !slowestAddMs.compare_exchange_weak(seen, took.count())) {
          }
        }
        if (--running == 0) QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
      });
    }
    loop.exec();
    for (auto& thread : threads) thread.join();
    Composed::settle();
    longestWaitMs = std::max<long long>(longestWaitMs, heartbeat.longest().count());
    longestOnClockMs = std::max<long long>(longestOnClockMs, heartbeat.longestOnTheClock().count());
    ++round;
  }
  state.counters["longest_wait_ms"] = static_cast<double>(longestWaitMs);
  state.counters["longest_wait_on_clock_ms"] = static_cast<double>(longestOnClockMs);
  state.counters["slowest_add_ms"] = static_cast<double>(slowestAddMs.load());
  state.counters["failed"] = failed.load();
  state.counters["links"] = static_cast<double>(composed.links().links().size());
}
BENCHMARK(BM_FourClientsAddAtTheCap)
    ->Args({0, 25})
    ->Args({1, 25})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the list does with one change of the store's list of state.range(1) links: 0 a new link among
// the unused ones, 1 a link removed, 2 a link renamed, 3 a link used once more (it moves up). With
// state.range(2) 1 a list view on screen lays out and paints it. Each iteration makes the change and
// takes it back.
void BM_ListFollowsOneChange(benchmark::State& state) {
  bench::offscreenApplication();
  const auto count = static_cast<std::size_t>(state.range(1));
  const std::vector<LinkStore::Link> before = makeLinks(count);
  std::vector<LinkStore::Link> after = before;
  const std::size_t middle = count / 2;
  switch (state.range(0)) {
    case 0:
      after.insert(after.begin(), LinkStore::Link{static_cast<std::int64_t>(count + 1), "新しいリンク", {},
                                                  *WebAddress::parse("https://new.example"), std::nullopt, 0});
      break;
    case 1:
      after.erase(after.begin() + static_cast<std::ptrdiff_t>(middle));
      break;
    case 2:
      after[middle].name += " 改";
      break;
    case 3: {
      LinkStore::Link used = after[middle];
      ++used.useCount;
      after.erase(after.begin() + static_cast<std::ptrdiff_t>(middle));
      after.insert(after.begin(), std::move(used));
      break;
    }
  }
  LinkListModel model;
  model.follow(before);
  LinkListView view(model);
  view.resize(560, 300);
  if (state.range(2) == 1) view.show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    model.follow(after);
    QCoreApplication::processEvents();
    model.follow(before);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_ListFollowsOneChange)
    ->ArgsProduct({{0, 1, 2, 3}, {1000, kCap}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The store's own read of every row (what a write from the links tab, a launch or an MCP update does
// after it), for comparison.
void BM_StoreReadsEveryLink(benchmark::State& state) {
  char pattern[] = "/tmp/kvlinksXXXXXX";
  const fs::path folder = mkdtemp(pattern);
  {
    LinkStore store(folder / "links.sqlite");
    store.transaction([&] {
      for (std::int64_t i = 0; i < state.range(0); ++i) {
        store.insert(linkName(static_cast<std::size_t>(i)), {"リンク" + std::to_string(i)},
                     *WebAddress::parse("https://example.com/" + std::to_string(i)), std::nullopt);
      }
      return 0;
    });
    for (auto _ : state) store.reload();
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_StoreReadsEveryLink)->Arg(1000)->Arg(kCap)->Unit(benchmark::kMillisecond);

}  // namespace
