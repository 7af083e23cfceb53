// The MCP dictionary and link tools as the app runs them (socket excluded): a first page of the list
// and one add, for 100, 1,000 and 10,000 entries (the adds bring the list up to that size, the most
// either holds). Links live in a real SQLite file, written with its usual syncs.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KoravoCore/links/link_store.h"
#include "KoravoCore/mcp/dictionary_commands.h"
#include "KoravoCore/mcp/link_mcp_commands.h"

namespace {

using json = nlohmann::json;

// Runs the command objects directly, JSON in and JSON out. Dictionary keeps its entries in memory
// and lends them to its commands through callbacks, while Links owns a temporary folder with the
// SQLite store its commands work on. Most benchmarks fill such a fixture before the loop and time
// only handle(); the one for the first list reopens a store of its own in each round. The add
// benchmarks check the reply and stop with an error if it is not the expected one.
struct Dictionary {
    explicit Dictionary(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            entries.push_back({koravo::Uuid::random(), "term" + std::to_string(i), {"alias" + std::to_string(i)}});
        }
    }
    std::vector<koravo::DictionaryEntry> entries;
    // The callbacks capture this, so a Dictionary has to stay at the address where it was built; a
    // copy's commands would still reach the first object's entries.
    koravo::DictionaryCommands commands{{
        [this] { return &entries; },
        [this](const std::vector<koravo::DictionaryEntry>& written) { entries = written; },
        [] { return std::optional<koravo::Uuid>(); },
    }};
};

void BM_ListDictionary(benchmark::State& state) {
    Dictionary dictionary(static_cast<std::size_t>(state.range(0)));
    // The page stays at 100 while the list grows from 100 to 10,000 entries, so a rise in time
    // comes from the length of the list and not from a longer page requested.
    const json request = {{"name", "list_dictionary"}, {"arguments", {{"limit", 100}}}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(dictionary.commands.handle(request));
    }
}
BENCHMARK(BM_ListDictionary)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_AddDictionaryEntry(benchmark::State& state) {
    // One short of the size: for 100 the list starts with 99 entries, the timed add makes it 100,
    // and the pop below takes it back to 99.
    Dictionary dictionary(static_cast<std::size_t>(state.range(0)) - 1);
    const json request = {{"name", "add_dictionary_entry"}, {"arguments", {{"term", "新しい語"}, {"aliases", {"あたらしいご"}}}}};
    // An untimed list call, so that the first timed add is not also the first use of these
    // commands.
    dictionary.commands.handle({{"name", "list_dictionary"}, {"arguments", json::object()}});
    for (auto _ : state) {
        const json reply = dictionary.commands.handle(request);
        state.PauseTiming();
        if (!reply.value("created", false)) {
            state.SkipWithError("add_dictionary_entry failed");
            break;
        }
        // Makes the term new again for the next round and keeps the size constant. This relies on
        // the add having put its entry last.
        dictionary.entries.pop_back();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddDictionaryEntry)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

class Links {
public:
    explicit Links(std::size_t count) {
        // One transaction around all the inserts, so that filling does not pay for a commit per
        // link.
        store_.transaction([&] {
            for (std::size_t i = 0; i < count; ++i) {
                const std::string n = std::to_string(i);
                store_.insert("link " + n, {"alias " + n}, *koravo::WebAddress::parse("https://example.com/" + n), std::nullopt);
            }
        });
    }
    ~Links() { std::filesystem::remove_all(folder_); }
    koravo::LinkStore& store() { return store_; }
    koravo::LinkMCPCommands& commands() { return commands_; }

private:
    static std::string makeFolder() {
        char pattern[] = "/tmp/kvlXXXXXX";
        return mkdtemp(pattern);
    }
    // The order of these three members matters: the store opens its file inside folder_, and the
    // commands are built over the store.
    std::string folder_ = makeFolder();
    koravo::LinkStore store_{std::filesystem::path(folder_) / "links.sqlite"};
    koravo::LinkMCPCommands commands_{store_};
};

void BM_ListLinks(benchmark::State& state) {
    Links links(static_cast<std::size_t>(state.range(0)));
    const json request = {{"name", "list_links"}, {"arguments", {{"limit", 100}}}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(links.commands().handle(request));
    }
}
BENCHMARK(BM_ListLinks)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Each of the 50 timed adds brings a new link; the last one brings the store to state.range(0).
void BM_AddLink(benchmark::State& state) {
    constexpr int kAdds = 50;
    // For 100 the store starts with 50 links and holds 100 after the last add. Links are not
    // removed between rounds, so the time is an average over a growing list.
    Links links(static_cast<std::size_t>(state.range(0)) - kAdds);
    links.commands().handle({{"name", "list_links"}, {"arguments", json::object()}});
    int added = 0;
    for (auto _ : state) {
        // The number runs from 0 to 49, giving each add its own name and URL; the different host
        // keeps the URLs apart from the ones filled in.
        const std::string n = std::to_string(added++);
        const json reply = links.commands().handle(
            {{"name", "add_link"}, {"arguments", {{"name", "新しいリンク" + n}, {"url", "https://example.org/new/" + n}}}});
        if (!reply.value("created", false)) {
            state.SkipWithError("add_link failed");
            break;
        }
    }
}
// The fixed count has to match kAdds. More rounds would push the store past state.range(0), which
// at 10,000 is already the limit.
BENCHMARK(BM_AddLink)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(50)->Unit(benchmark::kMicrosecond);

// The first list after a start: the store opened over a file of state.range(0) links, then one page.
void BM_FirstListAfterOpen(benchmark::State& state) {
    char pattern[] = "/tmp/kvlXXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    const auto file = folder / "links.sqlite";
    {
        // The inner scope destroys this store before the loop, so the timed rounds open a finished
        // file.
        koravo::LinkStore store(file);
        store.transaction([&] {
            for (std::int64_t i = 0; i < state.range(0); ++i) {
                const std::string n = std::to_string(i);
                store.insert("link " + n, {"alias " + n}, *koravo::WebAddress::parse("https://example.com/" + n), std::nullopt);
            }
        });
    }
    const json request = {{"name", "list_links"}, {"arguments", {{"limit", 100}}}};
    std::optional<koravo::LinkMCPCommands> commands;
    std::optional<koravo::LinkStore> store;
    for (auto _ : state) {
        // Closing the previous store is no part of the first use.
        state.PauseTiming();
        // The commands were built over *store, so they go first. In the first round both are empty
        // and the resets do nothing.
        commands.reset();
        store.reset();
        state.ResumeTiming();
        // Timed from here: opening the file, building the commands and answering the first page.
        store.emplace(file);
        commands.emplace(*store);
        benchmark::DoNotOptimize(commands->handle(request));
    }
    // Explicit, because automatic destruction would take the store first, as it is declared last.
    // It also closes the file before its folder is deleted.
    commands.reset();
    store.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FirstListAfterOpen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// An add refused because the list is full (state.range(0) 0), or the list right after one (1).
void BM_RefusedAddOnAFullList(benchmark::State& state) {
    Links links(koravo::LinkMCPCommands::kMaxLinks);
    const json list = {{"name", "list_links"}, {"arguments", {{"limit", 100}}}};
    links.commands().handle(list);
    const json add = {{"name", "add_link"}, {"arguments", {{"name", "one too many"}, {"url", "https://example.org/more"}}}};
    // Both calls run in each round, in the same order; this only picks which one the clock covers.
    // With 0 the list is paused out, with 1 the add.
    const bool timeTheList = state.range(0) == 1;
    for (auto _ : state) {
        if (timeTheList) state.PauseTiming();
        const json reply = links.commands().handle(add);
        if (timeTheList) state.ResumeTiming();
        // Only this refusal counts. A successful add has no error text, falls back to an empty
        // string and ends the run too.
        if (reply.value("error", "") != "Link catalog is full") {
            state.SkipWithError("the add was not refused as full");
            break;
        }
        if (!timeTheList) state.PauseTiming();
        benchmark::DoNotOptimize(links.commands().handle(list));
        if (!timeTheList) state.ResumeTiming();
    }
    state.SetLabel(timeTheList ? "the list after it" : "the refused add");
}
BENCHMARK(BM_RefusedAddOnAFullList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
