// Every component logs from hot paths (capture callbacks, hotkeys): a line must cost one write and no
// file-system query, rotation included.
#include "KoravoCore/log/debug_log.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

void BM_DebugLogLine(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / ("kv-bench-log-" + std::to_string(getpid()));
  {
    koravo::DebugLog log(folder);
    const std::string message = "[DC] 録音を始めた: " + std::string(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) log.log(message, __FILE__, __LINE__);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DebugLogLine)->Arg(16)->Arg(1024);

void BM_Redact(benchmark::State& state) {
  const std::string text = "今日は会議です。Let's meet at 3pm 👍🏽 ";
  for (auto _ : state) benchmark::DoNotOptimize(koravo::DebugLog::redact(text, false));
}
BENCHMARK(BM_Redact);

}  // namespace
