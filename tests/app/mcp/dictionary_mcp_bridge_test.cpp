#include "app/mcp/dictionary_mcp_bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <future>
#include <map>

#include "KoravoCore/mcp/app_client.h"
#include "tests/support/temp_dir.h"

namespace koravo {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The settings model as the bridge sees it: two switches, the dictionary and the editing id.
struct FakeSettings {
    bool dictionaryOn = false;
    bool linksOn = false;
    std::vector<DictionaryEntry> dictionary;
    int stores = 0;
    std::optional<Uuid> editing;
    std::map<int, std::function<void()>> observers;
    int nextObserver = 0;

    DictionaryMCPBridge::Settings access() {
        return {
            [this] { return dictionaryOn; },
            [this] { return linksOn; },
            [this] { return dictionary; },
            [this](const std::vector<DictionaryEntry>& entries) {
                dictionary = entries;
                ++stores;
            },
            [this] { return editing; },
            [this](std::function<void()> changed) {
                const int id = nextObserver++;
                observers[id] = std::move(changed);
                return std::function<void()>([this, id] { observers.erase(id); });
            },
        };
    }
    void set(bool dictionaryValue, bool linksValue) {
        dictionaryOn = dictionaryValue;
        linksOn = linksValue;
        for (auto& [id, observer] : observers) observer();
    }
};

bool socketExists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

void settle() { QCoreApplication::processEvents(); }

class BridgeTest : public ::testing::Test {
protected:
    test::TempDir dir{"kvg"};
    std::string path = (dir / "mcp" / "dictionary.sock").string();
    FakeSettings settings;
    LinkStore store{dir / "links.sqlite"};
    DictionaryMCPBridge bridge{settings.access(), path, [this]() -> LinkStore& { return store; }, 500ms};

    json handle(const json& request) { return json::parse(bridge.handle(request.dump(), bridge.generation())); }
    // Runs one tool call through the real socket while the main loop serves it.
    json callThroughSocket(const json& request) {
        auto reply = std::async(std::launch::async, [&] { return mcp::requestApp(request.dump(), path); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply.wait_for(0s) == std::future_status::ready; }, 10000));
        return json::parse(reply.get());
    }
};

TEST_F(BridgeTest, socketFileFollowsTheTwoSettings) {
    bridge.start();
    settle();
    EXPECT_FALSE(socketExists(path));
    struct Step {
        bool dictionary;
        bool links;
        bool listening;
    };
    const Step steps[] = {{true, false, true}, {true, true, true}, {false, true, true}, {false, false, false}, {false, true, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.dictionary) + "/" + std::to_string(step.links));
        settings.set(step.dictionary, step.links);
        settle();
        EXPECT_EQ(socketExists(path), step.listening);
        EXPECT_EQ(bridge.isListening(), step.listening);
    }
    bridge.stop();
    EXPECT_FALSE(socketExists(path));
    EXPECT_FALSE(bridge.isFollowing());
    EXPECT_TRUE(settings.observers.empty());
}

TEST_F(BridgeTest, startOpensTheSocketWhenASettingIsAlreadyOnAndFollowsOnce) {
    settings.dictionaryOn = true;
    bridge.start();
    bridge.start();
    EXPECT_EQ(settings.observers.size(), 1u);
    settle();
    EXPECT_TRUE(socketExists(path));
    EXPECT_EQ(callThroughSocket({{"name", "add_dictionary_entry"}, {"arguments", {{"term", "Kubernetes"}}}})["created"], true);
    ASSERT_EQ(settings.dictionary.size(), 1u);
    EXPECT_EQ(settings.dictionary[0].term, "Kubernetes");
    EXPECT_EQ(settings.stores, 1);
}

TEST_F(BridgeTest, dispatchFollowsTheSettingsAtHandlingTime) {
    struct Case {
        bool dictionary;
        bool links;
        json request;
        json expected;
    };
    const json dispatch = {{"error", "MCP is disabled or the request is invalid"}};
    const json emptyList = {{"entries", json::array()}, {"nextOffset", nullptr}, {"total", 0}};
    const Case cases[] = {
        {false, true, {{"name", "list_dictionary"}, {"arguments", json::object()}},
         {{"error", "Dictionary MCP is disabled. Enable it in Dictionary settings."}}},
        {true, false, {{"name", "add_link"}, {"arguments", json::object()}},
         {{"error", "Link MCP is disabled. Enable it in Links settings."}}},
        {true, false, {{"name", "ping"}, {"arguments", json::object()}}, {{"error", "Unknown tool"}}},
        {true, true, json::array({1}), dispatch},
        {true, true, {{"arguments", json::object()}}, dispatch},
        {true, true, {{"name", 5}}, dispatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.dump());
        settings.dictionaryOn = c.dictionary;
        settings.linksOn = c.links;
        EXPECT_EQ(handle(c.request), c.expected);
    }
    settings.linksOn = true;
    json listed = handle({{"name", "list_links"}, {"arguments", json::object()}});
    listed.erase("revision");
    EXPECT_EQ(listed, emptyList);
    EXPECT_EQ(bridge.handle("not json", bridge.generation()), R"({"error":"MCP is disabled or the request is invalid"})");
}

TEST_F(BridgeTest, requestsOfAReplacedConfigurationAreRefused) {
    settings.dictionaryOn = true;
    bridge.reconfigure();
    const Uuid accepted = bridge.generation();
    settings.set(true, true);
    bridge.reconfigure();
    const std::string request = R"({"name":"add_dictionary_entry","arguments":{"term":"late"}})";
    EXPECT_EQ(bridge.handle(request, accepted), R"({"error":"MCP is disabled or the request is invalid"})");
    const Uuid current = bridge.generation();
    bridge.stop();
    EXPECT_EQ(bridge.handle(request, current), R"({"error":"MCP is disabled or the request is invalid"})");
    EXPECT_TRUE(settings.dictionary.empty());
}

TEST_F(BridgeTest, listenFailureIsPublishedAndTogglingRetries) {
    DictionarySocketListener other(path);
    other.start([](std::string, DictionarySocketListener::Reply reply) { reply("{}"); });
    bridge.start();
    settle();
    QSignalSpy changed(&bridge, &DictionaryMCPBridge::errorChanged);
    settings.set(false, true);
    settle();
    EXPECT_EQ(bridge.error(), std::optional<std::string>(DictionaryMCPBridge::kStartFailureText));
    EXPECT_FALSE(bridge.isListening());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(socketExists(path));  // the other instance's socket is left alone

    other.stop();
    settings.set(false, false);
    settle();
    EXPECT_EQ(bridge.error(), std::nullopt);
    settings.set(false, true);
    settle();
    EXPECT_TRUE(bridge.isListening());
    json listed = callThroughSocket({{"name", "list_links"}, {"arguments", json::object()}});
    EXPECT_EQ(listed["total"], 0);
}

}  // namespace
}  // namespace koravo
