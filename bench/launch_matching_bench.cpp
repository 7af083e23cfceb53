// Time per voice-launch match of a spoken name against 10,000 saved links: over a bare list (every
// link folded and read at each match) and over the link list's prepared index.
#include "KoravoCore/links/launch_matching.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "KoravoCore/launch/link_resolution.h"
#include "KoravoCore/links/launch_matching_index.h"
#include "KoravoCore/links/link_store.h"

#include <stdlib.h>

#include <filesystem>
#include <optional>

namespace {

using koravo::LaunchMatching::Entry;

std::vector<Entry> savedLinks() {
  static const char* const words[] = {"設計書", "議事録", "Google Docs", "経費精算", "Notion", "週報",
                                      "ダッシュボード", "GitHub", "採用", "Figma"};
  std::vector<Entry> entries;
  entries.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    const std::string n = std::to_string(i);
    entries.push_back(Entry{n, std::string(words[i % 10]) + " " + n, {"リンク" + n, "link " + n}});
  }
  return entries;
}

std::string identityReading(std::string_view text) { return std::string(text); }

// Readings from the Japanese tokenizer (MeCab), as voice launch uses them.
void matchPhrase(benchmark::State& state, const char* phrase) {
  const auto entries = savedLinks();
  for (auto _ : state) {
    benchmark::DoNotOptimize(koravo::LaunchMatching::match(phrase, entries));
  }
  state.SetLabel("10000 links");
}

// Folding and containment alone, readings taken as the text itself.
void matchPhraseWithoutTokenizer(benchmark::State& state, const char* phrase) {
  const auto entries = savedLinks();
  for (auto _ : state) {
    benchmark::DoNotOptimize(koravo::LaunchMatching::match(phrase, entries, identityReading));
  }
  state.SetLabel("10000 links");
}

}  // namespace

BENCHMARK_CAPTURE(matchPhrase, exact_name, "設計書 4210")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(matchPhrase, contained_name, "週報")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(matchPhrase, no_match_reads_every_link, "カレンダーを見せて")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(matchPhraseWithoutTokenizer, no_match, "カレンダーを見せて")->Unit(benchmark::kMillisecond);

namespace {

std::vector<Entry> savedLinks(std::size_t count) {
  auto entries = savedLinks();
  entries.resize(count);
  return entries;
}

// The link list's prepared keys and readings, made once per list; state.range(0) saved links.
void matchIndexed(benchmark::State& state, const char* phrase) {
  const koravo::LaunchMatching::Index index(savedLinks(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.match(phrase));
  }
  state.SetComplexityN(state.range(0));
}

// Preparing a list from scratch, and again after one link changed (the previous list's work reused).
void BM_IndexBuild(benchmark::State& state) {
  const auto entries = savedLinks(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(koravo::LaunchMatching::Index(entries));
  }
}

void BM_IndexRebuildAfterOneChange(benchmark::State& state) {
  auto entries = savedLinks(static_cast<std::size_t>(state.range(0)));
  auto index = std::make_unique<koravo::LaunchMatching::Index>(entries);
  bool flip = false;
  for (auto _ : state) {
    entries.front().name = flip ? "設計書 0" : "設計書 改";
    flip = !flip;
    index = std::make_unique<koravo::LaunchMatching::Index>(entries, koravo::LaunchMatching::Index::tokenizerReading,
                                                             index.get());
  }
}

}  // namespace

BENCHMARK_CAPTURE(matchIndexed, exact_name, "設計書 4210")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(matchIndexed, contained_name, "週報")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(matchIndexed, no_match_reads_every_link, "カレンダーを見せて")
    ->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexBuild)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexRebuildAfterOneChange)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

namespace {

// A link database of state.range(0) of the saved links above, made once per run.
std::filesystem::path linkFile(std::size_t count) {
  char pattern[] = "/tmp/kvlbXXXXXX";
  const std::filesystem::path file = std::filesystem::path(mkdtemp(pattern)) / "links.sqlite";
  koravo::LinkStore store(file);
  store.transaction([&] {
    for (const Entry& e : savedLinks(count)) {
      store.insert(e.name, e.aliases, *koravo::WebAddress::parse("https://example.com/" + e.id), std::nullopt);
    }
  });
  return file;
}

// The first spoken link after a start: the store opened over the file, then the launch's local
// resolution over its links and their prepared index.
// With state.range(1) == 1 no readings are kept from the start before (the first start with these
// links, or after the dictionary changed).
void firstLaunchAfterOpen(benchmark::State& state, const char* phrase) {
  const auto file = linkFile(static_cast<std::size_t>(state.range(0)));
  const bool readingsKept = state.range(1) == 0;
  auto readings = file;
  readings.replace_extension(".readings");
  std::optional<koravo::LinkStore> store;
  {
    // The start before this one, which kept the readings.
    koravo::LinkStore before(file);
    koravo::VoiceLaunchController::resolveLocally(phrase, before.links(), before.launchIndex());
  }
  for (auto _ : state) {
    state.PauseTiming();
    store.reset();
    if (!readingsKept) std::filesystem::remove(readings);
    state.ResumeTiming();
    store.emplace(file);
    const std::vector<koravo::LinkStore::Link> links = store->links();
    benchmark::DoNotOptimize(koravo::VoiceLaunchController::resolveLocally(phrase, links, store->launchIndex()));
  }
  store.reset();
  std::filesystem::remove_all(file.parent_path());
}

// A later launch: the index made, each link's keys and readings taken from it; and, for comparison, the
// same resolution folding and reading every link again.
void laterLaunch(benchmark::State& state, const char* phrase) {
  const auto file = linkFile(static_cast<std::size_t>(state.range(0)));
  {
    koravo::LinkStore store(file);
    const std::vector<koravo::LinkStore::Link> links = store.links();
    const bool indexed = state.range(1) == 1;
    for (auto _ : state) {
      benchmark::DoNotOptimize(indexed ? koravo::VoiceLaunchController::resolveLocally(phrase, links, store.launchIndex())
                                       : koravo::VoiceLaunchController::resolveLocally(phrase, links));
    }
    state.SetLabel(indexed ? "prepared index" : "every link read again");
  }
  std::filesystem::remove_all(file.parent_path());
}

}  // namespace

BENCHMARK_CAPTURE(firstLaunchAfterOpen, exact_name, "設計書 4210")
    ->ArgsProduct({{1000, 10000}, {0}})->ArgNames({"links", "noneKept"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(firstLaunchAfterOpen, no_match, "カレンダーを見せて")
    ->ArgsProduct({{1000, 10000}, {0, 1}})->ArgNames({"links", "noneKept"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(laterLaunch, exact_name, "設計書 4210")->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(laterLaunch, no_match, "カレンダーを見せて")->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);
