// One MCP tool call through the real socket: the helper's client, the app's listener and the
// dictionary commands (helper start-up excluded). Time per iteration is one round trip.
#include <benchmark/benchmark.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "KoravoCore/mcp/app_client.h"
#include "KoravoCore/mcp/dictionary_commands.h"
#include "KoravoCore/mcp/mcp_json.h"
#include "app/mcp/dictionary_socket_listener.h"
#include <filesystem>

#include <stdlib.h>

namespace {

using json = nlohmann::json;

// Serves dictionary commands from an in-memory list over a socket in a temporary folder, and times
// requests sent to it. Each benchmark builds its server before the loop, so filling the list and
// starting the listener are not timed. An iteration passes one request string to path(), and the
// handler parses it, runs it under the lock and replies with compact JSON.
class DictionaryServer {
public:
    explicit DictionaryServer(std::size_t entries) : listener_(folder_ + "/mcp/b.sock") {
        for (std::size_t i = 0; i < entries; ++i) {
            dictionary_.push_back({koravo::Uuid::random(), "term" + std::to_string(i), {"alias" + std::to_string(i)}});
        }
        listener_.start([this](std::string request, koravo::DictionarySocketListener::Reply reply) {
            // The app runs commands one at a time on its main thread; a lock stands in for that.
            std::lock_guard lock(mutex_);
            // With exceptions off, malformed text becomes a discarded value that still goes to
            // handle(), instead of throwing inside the listener's callback.
            const json parsed = json::parse(request, nullptr, false);
            reply(koravo::mcp::compactJSON(commands_.handle(parsed)));
        });
    }
    std::string path() const { return listener_.path(); }
    ~DictionaryServer() {
        // The handler uses this object's members, so the listener is stopped before the folder of
        // its socket is removed.
        listener_.stop();
        std::filesystem::remove_all(folder_);
    }

private:
    static std::string makeFolder() {
        char pattern[] = "/tmp/kvbXXXXXX";
        return mkdtemp(pattern);
    }
    // Declared before listener_, whose initializer builds the socket path from it; members are
    // initialized in declaration order.
    std::string folder_ = makeFolder();
    std::vector<koravo::DictionaryEntry> dictionary_;
    std::mutex mutex_;
    koravo::DictionaryCommands commands_{{
        [this] { return &dictionary_; },
        [this](const std::vector<koravo::DictionaryEntry>& entries) { dictionary_ = entries; },
        [] { return std::optional<koravo::Uuid>(); },
    }};
    koravo::DictionarySocketListener listener_;
};

void BM_ListDictionaryRoundTrip(benchmark::State& state) {
    DictionaryServer server(static_cast<std::size_t>(state.range(0)));
    const std::string request = R"({"name":"list_dictionary","arguments":{"limit":100}})";
    for (auto _ : state) {
        benchmark::DoNotOptimize(koravo::mcp::requestApp(request, server.path()));
    }
    state.SetItemsProcessed(state.iterations());
}
// Real time is measured because waiting on the socket uses no CPU time in the benchmark thread.
BENCHMARK(BM_ListDictionaryRoundTrip)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->UseRealTime();

void BM_AddExistingEntryRoundTrip(benchmark::State& state) {
    DictionaryServer server(1000);
    // The constructor made exactly this pair for i = 500, so the add meets an entry already in the
    // list.
    const std::string request = R"({"name":"add_dictionary_entry","arguments":{"term":"term500","aliases":["alias500"]}})";
    for (auto _ : state) {
        benchmark::DoNotOptimize(koravo::mcp::requestApp(request, server.path()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddExistingEntryRoundTrip)->UseRealTime();

}  // namespace
