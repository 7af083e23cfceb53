// MCP tool calls as an assistant makes them: the real koravo-mcp helper, over its standard input and
// output, to the running koravo-voice application in a private home; 100, 1,000 and 10,000 dictionary
// entries and saved links. Time per iteration is one tools/call round trip, the add's durable write
// included. tools/list, which the helper answers alone, is the floor of the helper's own path. The
// first link list after a fresh start, over the kept readings of the links, is timed one start at a time.
// Beside them: what a settings write costs the calling (main) thread, and one atomic write with its
// fsync on this machine. Link calls beside a link database that another program holds locked, and a
// dictionary list sent meanwhile. Needs a session bus (run under scripts/test-env); pin with taskset.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KoravoCore/launch/link_resolution.h"
#include "KoravoCore/links/link_store.h"
#include "KoravoCore/links/web_address.h"
#include "KoravoCore/settings/app_defaults.h"
#include "KoravoCore/settings/app_folders.h"
#include "KoravoCore/settings/build_variant.h"
#include "KoravoCore/settings/settings_keys.h"
#include "KoravoCore/settings/settings_values.h"
#include "KoravoCore/support/atomic_file.h"
#include "KoravoCore/support/regular_file.h"
#include "app/shell/tandel_settings.h"
#include "bench/mcp_helper_client.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<koravo::DictionaryEntry> makeEntries(std::size_t count) {
    std::vector<koravo::DictionaryEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back({koravo::Uuid::random(), "term" + std::to_string(i), {"alias" + std::to_string(i)}});
    }
    return entries;
}

// How the saved links are named: "link12", or as people name them, Japanese and Latin mixed.
enum class LinkNames { plain, mixed };

std::string linkName(LinkNames names, std::size_t i) {
    static const char* const kWords[] = {"設計書", "議事録", "Google Docs", "経費精算", "Notion", "週報",
                                         "ダッシュボード", "GitHub", "採用", "Figma"};
    const std::string n = std::to_string(i);
    return names == LinkNames::plain ? "link" + n : std::string(kWords[i % 10]) + " " + n;
}

std::string aliasOf(LinkNames names, std::size_t i) {
    const std::string n = std::to_string(i);
    return names == LinkNames::plain ? "alias" + n : "リンク" + n;
}

// A private home with `count` dictionary entries and saved links, and both MCP switches on.
class BenchHome {
public:
    explicit BenchHome(std::size_t count, LinkNames names = LinkNames::plain) {
        char pattern[] = "/tmp/kvbenchXXXXXX";
        home_ = mkdtemp(pattern);
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
        setenv("XDG_STATE_HOME", (home_ / ".local/state").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto defaults = koravo::DefaultsStore::forDomain(koravo::appDefaultsDomain(koravo::bundleIdentifier()),
                                                         koravo::defaultsDirectory());
        koravo::saveJSON(*defaults, makeEntries(count), koravo::settings_keys::dictionary);
        defaults->set(koravo::settings_keys::dictionaryMCPEnabled, true);
        defaults->set(koravo::settings_keys::linkMCPEnabled, true);
        defaults->set(koravo::settings_keys::onboardingCompleted, true);
        koravo::LinkStore links(linksFile());
        links.transaction([&] {
            for (std::size_t i = 0; i < count; ++i) {
                links.insert(linkName(names, i), {aliasOf(names, i)},
                             *koravo::WebAddress::parse("https://example.com/" + std::to_string(i)), std::nullopt);
            }
            return 0;
        });
    }
    ~BenchHome() { fs::remove_all(home_); }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

    static fs::path linksFile() { return koravo::appSupportDirectory() / "links.sqlite"; }
    // Leaves the links' readings file as a voice launch that read every link leaves it.
    static void keepLinkReadings() {
        koravo::LinkStore links(linksFile());
        koravo::VoiceLaunchController::resolveLocally("会議の議事録", links.links(), links.launchIndex());
        fs::path readings = linksFile();
        readings.replace_extension(".readings");
        if (!fs::exists(readings)) throw std::runtime_error("no readings file was kept");
    }

private:
    fs::path home_;
};

// The application started in the current home, and the helper connected to it.
class RunningApp {
public:
    RunningApp() {
        socket_ = (koravo::appSupportDirectory() / "mcp" / "dictionary.sock").string();
        app_ = koravo::bench::spawnProcess({KORAVO_VOICE_PATH});
        for (int i = 0; i < 600 && !fs::exists(socket_); ++i) std::this_thread::sleep_for(50ms);
        if (!fs::exists(socket_)) throw std::runtime_error("the application opened no socket");
        helper_.emplace(socket_);
    }
    ~RunningApp() {
        helper_.reset();
        kill(app_, SIGTERM);
        waitpid(app_, nullptr, 0);
        // The socket goes with the application; the next start in the same home waits for its own.
        fs::remove(socket_);
    }
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    koravo::bench::McpHelperClient& helper() { return *helper_; }

private:
    std::string socket_;
    pid_t app_ = -1;
    std::optional<koravo::bench::McpHelperClient> helper_;
};

void BM_ToolsList(benchmark::State& state) {
    BenchHome home(100);
    RunningApp app;
    for (auto _ : state) benchmark::DoNotOptimize(app.helper().request("tools/list", json::object()));
}
BENCHMARK(BM_ToolsList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListDictionary(benchmark::State& state) {
    BenchHome home(static_cast<std::size_t>(state.range(0)));
    RunningApp app;
    for (auto _ : state) {
        if (!app.helper().call("list_dictionary", json::object()).contains("entries")) state.SkipWithError("list failed");
    }
}
BENCHMARK(BM_ListDictionary)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListLinks(benchmark::State& state) {
    BenchHome home(static_cast<std::size_t>(state.range(0)));
    RunningApp app;
    for (auto _ : state) {
        if (!app.helper().call("list_links", json::object()).contains("entries")) state.SkipWithError("list failed");
    }
}
BENCHMARK(BM_ListLinks)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first list_links after a fresh start: the application finds state.range(0) saved links named as
// people name them and the readings file a voice launch kept of them, and has opened its socket; the
// helper has initialized. Time per iteration is that one call; each iteration is a start of its own.
void BM_FirstListLinksAfterStart(benchmark::State& state) {
    BenchHome home(static_cast<std::size_t>(state.range(0)), LinkNames::mixed);
    BenchHome::keepLinkReadings();
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<RunningApp>();
        state.ResumeTiming();
        const json reply = app->helper().call("list_links", json::object());
        state.PauseTiming();
        if (reply.value("total", 0) != state.range(0)) state.SkipWithError("the list was not whole");
        app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstListLinksAfterStart)->Arg(1000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Another program's exclusive transaction on the link database, as an editor that began a write holds it.
class HeldLinkDatabase {
public:
    HeldLinkDatabase() {
        if (sqlite3_open(BenchHome::linksFile().c_str(), &db_) != SQLITE_OK ||
            sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error("the link database could not be locked");
        }
    }
    ~HeldLinkDatabase() {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    HeldLinkDatabase(const HeldLinkDatabase&) = delete;
    HeldLinkDatabase& operator=(const HeldLinkDatabase&) = delete;

private:
    sqlite3* db_ = nullptr;
};

// One call while the lock is held, with 1,000 links and entries: list_links (0), add_link (1), both
// refused as unavailable, and list_dictionary (2), served. The application opened its links before the
// lock.
void BM_CallBesideALockedLinkDatabase(benchmark::State& state) {
    BenchHome home(1000);
    RunningApp app;
    app.helper().call("list_links", json::object());
    HeldLinkDatabase held;
    struct Call {
        const char* tool;
        json arguments;
        bool refused;
    };
    const Call calls[] = {{"list_links", json::object(), true},
                          {"add_link", {{"name", "New"}, {"url", "https://new.example"}}, true},
                          {"list_dictionary", json::object(), false}};
    const Call& call = calls[state.range(0)];
    for (auto _ : state) {
        const json reply = app.helper().call(call.tool, call.arguments);
        if (reply.contains("error") != call.refused) state.SkipWithError(reply.dump().c_str());
    }
}
BENCHMARK(BM_CallBesideALockedLinkDatabase)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first list_links after a fresh start while the lock is held, so the call opens the database under
// it; each iteration is a start of its own.
void BM_FirstListLinksBesideALock(benchmark::State& state) {
    BenchHome home(1000);
    HeldLinkDatabase held;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<RunningApp>();
        state.ResumeTiming();
        const json reply = app->helper().call("list_links", json::object());
        state.PauseTiming();
        if (!reply.contains("error")) state.SkipWithError("the list was not refused");
        app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstListLinksBesideALock)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each add is a new term, so the dictionary grows by the iterations (fixed at 50) up to the size named.
constexpr int kAdds = 50;

void BM_AddDictionaryEntry(benchmark::State& state) {
    BenchHome home(static_cast<std::size_t>(state.range(0)) - kAdds);
    RunningApp app;
    int next = 0;
    for (auto _ : state) {
        if (!app.helper().call("add_dictionary_entry", {{"term", "新しい語" + std::to_string(next++)}}).value("created", false)) {
            state.SkipWithError("add failed");
        }
    }
}
BENCHMARK(BM_AddDictionaryEntry)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(kAdds)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kStarts = 5;

// The first add after a fresh start, up to state.range(0) entries: what the application had not made ready
// while it started is paid by this call. Each iteration is a start of its own.
void BM_FirstAddAfterStart(benchmark::State& state) {
    BenchHome home(static_cast<std::size_t>(state.range(0)) - kStarts);
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<RunningApp>();
        state.ResumeTiming();
        const json reply = app->helper().call("add_dictionary_entry", {{"term", "最初の語" + std::to_string(next++)}});
        state.PauseTiming();
        app.reset();
        if (!reply.value("created", false)) {
            state.SkipWithError(("add failed: " + reply.dump()).c_str());
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstAddAfterStart)->Arg(10000)->Iterations(kStarts)->Unit(benchmark::kMillisecond)->UseRealTime();

// What storing the dictionary costs the thread that sets it: the application's main thread.
void BM_SetDictionaryOnTheCallingThread(benchmark::State& state) {
    char pattern[] = "/tmp/kvbenchXXXXXX";
    const fs::path folder = mkdtemp(pattern);
    {
        auto defaults = koravo::DefaultsStore::forDomain("bench.settings", folder);
        koravo::TandelSettings settings(*defaults);
        auto entries = makeEntries(static_cast<std::size_t>(state.range(0)));
        settings.setDictionary(entries);
        int next = 0;
        for (auto _ : state) {
            entries.back().aliases = {"changed" + std::to_string(next++)};
            settings.setDictionary(entries);
        }
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_SetDictionaryOnTheCallingThread)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One atomic replace of a file (temp file, write, fsync, rename): the floor of a durable write.
void BM_AtomicWriteWithFsync(benchmark::State& state) {
    char pattern[] = "/tmp/kvbenchXXXXXX";
    const fs::path folder = mkdtemp(pattern);
    const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        if (koravo::AtomicFile::write(folder / "file.json", bytes)) state.SkipWithError("write failed");
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_AtomicWriteWithFsync)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same replace, of the settings file the application keeps with 10,000 dictionary entries: the floor
// of an add at that size. The file crosses 1 MiB near 9,000 entries, past which ext4 here takes about twice
// as long to fsync and rename a file. With state.range(0) 1 the replaced file is held open over the rename
// and closed untimed after it, as the settings store closes it once its waiters have heard: the part of
// the write that an add waits for.
void BM_AtomicWriteOfTheSettingsFile(benchmark::State& state) {
    std::string bytes;
    {
        BenchHome home(10000);
        const auto file = koravo::defaultsDirectory() / (std::string(koravo::appDefaultsDomain(koravo::bundleIdentifier())) + ".json");
        bytes = koravo::readRegularFile(file, std::size_t{64} << 20).bytes;
        if (bytes.empty()) state.SkipWithError("no settings file");
    }
    char pattern[] = "/tmp/kvbenchXXXXXX";
    const fs::path folder = mkdtemp(pattern);
    const fs::path file = folder / "settings.json";
    for (auto _ : state) {
        const int replaced = state.range(0) == 1 ? open(file.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (koravo::AtomicFile::write(file, bytes)) state.SkipWithError("write failed");
        if (replaced >= 0) {
            state.PauseTiming();
            close(replaced);
            state.ResumeTiming();
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    fs::remove_all(folder);
}
BENCHMARK(BM_AtomicWriteOfTheSettingsFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
