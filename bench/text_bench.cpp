// Counting helpers run on every transcript: they must stay cheap on long mixed-script text.
#include "KoravoCore/text/utf8.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string sampleText(int repeats) {
  std::string s;
  // One repeat is 51 UTF-8 bytes, 31 UTF-16 units and 28 graphemes: the thumb and its skin tone
  // are two code points but one grapheme.
  for (int i = 0; i < repeats; ++i) s += "今日は会議です。Let's meet at 3pm 👍🏽 ";
  return s;
}

void BM_GraphemeCount(benchmark::State& state) {
  const std::string text = sampleText(static_cast<int>(state.range(0)));
  // Nothing else uses the count, so without DoNotOptimize the compiler could drop the call.
  for (auto _ : state) benchmark::DoNotOptimize(koravo::text::graphemeCount(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GraphemeCount)->Arg(1)->Arg(16)->Arg(256);

void BM_Utf16Length(benchmark::State& state) {
  const std::string text = sampleText(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(koravo::text::utf16Length(text));
  // Counts UTF-8 input bytes, not UTF-16 units: 256 repeats add 13056 per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf16Length)->Arg(1)->Arg(16)->Arg(256);

}  // namespace
