// Another program holding the link database in an exclusive transaction: the app's link calls are
// answered at once while the main thread keeps turning, the dictionary is served meanwhile, and the
// links serve again once the lock is gone.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <sqlite3.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KoravoCore/mcp/app_client.h"
#include "KoravoCore/settings/defaults_store.h"
#include "app/mcp/dictionary_mcp_bridge.h"
#include "app/shell/tandel_settings.h"
#include "tests/support/main_thread_heartbeat.h"
#include "tests/support/temp_dir.h"

namespace koravo {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// A statement that waited on the lock would keep the main thread for as long as SQLite's wait lasts (a
// second or more, per statement); a refusal is a few milliseconds. The bound leaves a loaded machine
// room enough and still tells the two apart.
constexpr auto kAnsweredAtOnce = 700ms;

const json kUnavailable = {{"error", "The link database is unavailable. Close other editors and retry."}};

struct Answer {
    json reply;
    std::chrono::milliseconds took{};
};

// Sends one tool call through the socket from a thread of its own, as another process would.
std::future<Answer> send(const json& request, const std::string& path) {
    return std::async(std::launch::async, [line = request.dump(), path] {
        const auto sent = std::chrono::steady_clock::now();
        json reply = json::parse(mcp::requestApp(line, path));
        return Answer{std::move(reply), std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - sent)};
    });
}

// Turns the main loop until every call is answered.
std::vector<Answer> answers(std::vector<std::future<Answer>> calls) {
    const bool done = QTest::qWaitFor(
        [&] {
            for (auto& call : calls) {
                if (call.wait_for(0s) != std::future_status::ready) return false;
            }
            return true;
        },
        20'000);
    EXPECT_TRUE(done) << "a call was not answered";
    std::vector<Answer> out;
    if (!done) return out;
    for (auto& call : calls) out.push_back(call.get());
    return out;
}

Answer answer(const json& request, const std::string& path) {
    std::vector<std::future<Answer>> calls;
    calls.push_back(send(request, path));
    auto out = answers(std::move(calls));
    return out.empty() ? Answer{} : std::move(out.front());
}

json listLinks() { return {{"name", "list_links"}, {"arguments", json::object()}}; }
json addLink(const std::string& name) {
    return {{"name", "add_link"}, {"arguments", {{"name", name}, {"url", "https://" + name + ".example"}}}};
}

TEST(LockedLinkDatabase, linkCallsAreRefusedAtOnceWithoutStallingTheMainThreadAndServeOnceFree) {
    test::TempDir dir("kvlock");
    const auto location = dir / "links.sqlite";
    {
        LinkStore before(location);
        ASSERT_TRUE(before.save("Kept", *WebAddress::parse("https://kept.example"), std::nullopt));
    }
    auto defaults = DefaultsStore::forDomain("mcp.locked.test", dir / "config");
    TandelSettings model(*defaults);
    model.setDictionary({DictionaryEntry{Uuid::random(), "Kubernetes", {}}});
    model.setDictionaryMCPEnabled(true);
    model.setLinkMCPEnabled(true);
    // Opened by the first link call, as the app's store is: under the lock, so the open is on the road.
    std::optional<LinkStore> store;
    const std::string path = (dir / "mcp" / "dictionary.sock").string();
    DictionaryMCPBridge bridge(DictionaryMCPBridge::settingsOf(model), path, [&]() -> LinkStore& {
        if (!store) store.emplace(location);
        return *store;
    });
    bridge.start();
    QCoreApplication::processEvents();
    ASSERT_TRUE(bridge.isListening());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(location.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        test::MainThreadHeartbeat heartbeat;
        const Answer first = answer(listLinks(), path);
        EXPECT_EQ(first.reply, kUnavailable);
        EXPECT_LT(first.took, kAnsweredAtOnce) << "the first call, which opens the database";
        ASSERT_TRUE(store.has_value());

        // A link write and another process's dictionary list at the same time, then each link tool.
        std::vector<std::future<Answer>> together;
        together.push_back(send(addLink("New"), path));
        together.push_back(send({{"name", "list_dictionary"}, {"arguments", json::object()}}, path));
        const auto both = answers(std::move(together));
        ASSERT_EQ(both.size(), 2u);
        EXPECT_EQ(both[0].reply, kUnavailable);
        EXPECT_EQ(both[1].reply["total"], 1) << both[1].reply.dump();
        for (const Answer& each : both) EXPECT_LT(each.took, kAnsweredAtOnce) << each.reply.dump();
        for (const json& request :
             {listLinks(), json{{"name", "update_link"}, {"arguments", {{"id", "1"}, {"name", "Renamed"}}}}}) {
            const Answer refused = answer(request, path);
            EXPECT_EQ(refused.reply, kUnavailable) << request.dump();
            EXPECT_LT(refused.took, kAnsweredAtOnce) << request.dump();
        }
        EXPECT_GT(heartbeat.answered(), 0);
        EXPECT_LT(heartbeat.longest(), kAnsweredAtOnce) << "the main thread stood still";
    }
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    const Answer added = answer(addLink("New"), path);
    EXPECT_EQ(added.reply["created"], true) << added.reply.dump();
    const Answer listed = answer(listLinks(), path);
    EXPECT_EQ(listed.reply["total"], 2) << listed.reply.dump();
    EXPECT_EQ(store->links().size(), 2u);
}

}  // namespace
}  // namespace koravo
