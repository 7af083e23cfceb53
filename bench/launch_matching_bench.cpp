// Time per voice-launch match of a spoken name against 10,000 saved links.
#include "KoravoCore/links/launch_matching.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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
