// The first voice launch after a start when the kept link readings file beside the link database is
// foreign: 8 million tiny records (61 MB) under the right header, with four saved links. Time per start,
// and how far the process's peak memory grew over the run (peak_rss_growth_MB); the same start without
// the file for comparison.
#include "KoravoCore/launch/link_resolution.h"
#include "KoravoCore/links/link_store.h"
#include "KoravoCore/text/japanese_tokenizer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 8'000'000;

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Six-character texts with empty readings, written piece by piece so the writing costs no memory.
void plantForeignReadings(const fs::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "koravo link readings 1\n" << koravo::text::japaneseTokenizer().identity() << '\n';
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  char record[8] = {};
  for (int i = 0; i < kRecords; ++i) {
    int n = i;
    for (int d = 5; d >= 0; --d) {
      record[d] = kDigits[n % 36];
      n /= 36;
    }
    out.write(record, sizeof record);
  }
  out.close();
  // On the disk, as a file left by an earlier run would be.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ::fsync(fd);
  ::close(fd);
}

void firstLaunchOverForeignReadings(benchmark::State& state) {
  char pattern[] = "/tmp/kvrbXXXXXX";
  const fs::path folder = mkdtemp(pattern);
  const fs::path file = folder / "links.sqlite";
  {
    koravo::LinkStore store(file);
    const auto add = [&](const char* name, std::vector<std::string> aliases, const char* url) {
      store.insert(name, aliases, *koravo::WebAddress::parse(url), std::nullopt);
    };
    add("Linear", {}, "https://linear.app/");
    add("設計書", {}, "https://docs.example.com/design");
    add("田中さんのDM", {}, "https://app.slack.com/client/T0AB12/D0CD34");
    add("Googleカレンダー", {"カレンダー", "calendar"}, "https://calendar.google.com/");
  }
  fs::path readings = file;
  readings.replace_extension(".readings");
  const bool foreign = state.range(0) == 1;
  const long peakBefore = peakKilobytes();
  for (auto _ : state) {
    state.PauseTiming();
    if (foreign) {
      plantForeignReadings(readings);
    } else {
      fs::remove(readings);
    }
    state.ResumeTiming();
    koravo::LinkStore store(file);
    const std::vector<koravo::LinkStore::Link> links = store.links();
    // A phrase that is no saved name: the links' readings are needed.
    benchmark::DoNotOptimize(koravo::VoiceLaunchController::resolveLocally("会議の議事録", links, store.launchIndex()));
  }
  state.counters["peak_rss_growth_MB"] = static_cast<double>(peakKilobytes() - peakBefore) / 1024.0;
  state.SetLabel(foreign ? "8M-record readings file, 4 links" : "no readings file, 4 links");
  fs::remove_all(folder);
}

}  // namespace

// foreign = 0: the same start with no readings file, for comparison.
BENCHMARK(firstLaunchOverForeignReadings)->ArgName("foreign")->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);
