/*
 * Runs the bridge that answers dictionary and link tool calls on a socket file against real
 * settings, a real link store and a temporary folder. A test flips the two settings, lets the main
 * event loop run, then looks at the socket, the published error, the replies and what reached the
 * disk. Requests go in either directly through the bridge's handle call, with a generation id, or
 * through the socket from a second thread while the main loop turns. The write failure tests put a
 * folder in the settings file's place or swap the store's file writer, and a hand-driven scheduler
 * decides when retries run.
 */
#include "app/mcp/dictionary_mcp_bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>

#include "KoravoCore/mcp/app_client.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/support/atomic_file.h"
#include "app/settings/dictionary_tab_model.h"
#include "app/shell/settings_save_state.h"
#include "app/shell/tandel_settings.h"
#include "tests/support/debug_log_lines.h"
#include "tests/support/file_contents.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"

namespace koravo {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The real settings model over a defaults store in the test folder; counts the bridge's
// subscriptions so a second start can be seen to add none.
struct RealSettings {
    explicit RealSettings(const std::filesystem::path& folder)
        : store(DefaultsStore::forDomain("mcp.bridge.test", folder)), model(*store) {}

    // Hands out the model's own settings access with only the observe function wrapped. The
    // wrapper captures this, so the object must stay in place and outlive the bridge that uses the
    // result.
    DictionaryMCPBridge::Settings access() {
        auto settings = DictionaryMCPBridge::settingsOf(model);
        // The original function is copied out first because the next statement replaces it; the
        // wrapper calls this copy to make the real subscription.
        auto observe = settings.observeMCPSettings;
        settings.observeMCPSettings = [this, observe](std::function<void()> changed) {
            ++subscriptions;
            auto cancel = observe(std::move(changed));
            // Cancelling lowers the count again, so subscriptions holds the live ones rather than
            // the total ever made, and 0 means that each one was cancelled.
            return std::function<void()>([this, cancel] {
                --subscriptions;
                cancel();
            });
        };
        return settings;
    }
    // The switches change one after the other, dictionary first, so a move from on/off to off/on
    // passes through off/off on the way.
    void set(bool dictionary, bool links) {
        model.setDictionaryMCPEnabled(dictionary);
        model.setLinkMCPEnabled(links);
    }
    // Reads what the store holds rather than what the model holds, so the two can be compared. A
    // missing value and one that cannot be decoded both come back as an empty list.
    std::vector<DictionaryEntry> storedDictionary() const {
        const auto data = store->dataValue("dictionary");
        if (!data) return {};
        return decodeDictionaryEntries(std::string(data->begin(), data->end())).value_or(std::vector<DictionaryEntry>{});
    }

    // Declared before model because members are built in declaration order and model is
    // constructed from *store.
    std::shared_ptr<DefaultsStore> store;
    TandelSettings model;
    int subscriptions = 0;
};

// Looks at the path itself without following a link, so a link counts as present even when its
// target is gone.
bool socketExists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

// Runs the events pending on the main thread. It does not wait for work still going on in other
// threads; tests that depend on such work use qWaitFor instead.
void settle() { QCoreApplication::processEvents(); }

class BridgeTest : public ::testing::Test {
protected:
    // Member order matters throughout the fixture: the folder is destroyed last, after the stores
    // that keep files in it, and the bridge first, while the settings and link store it refers to
    // still exist.
    test::TempDir dir{"kvg"};
    // The fixture does not create the mcp folder itself, which leaves a test free to put a file, a
    // folder or a link in its place.
    std::string path = (dir / "mcp" / "dictionary.sock").string();
    RealSettings settings{dir.path() / "config"};
    LinkStore store{dir / "links.sqlite"};
    DictionaryMCPBridge bridge{settings.access(), path, [this]() -> LinkStore& { return store; }};

    // Skips the socket and reads the generation just before the call, so the request counts as
    // belonging to the current configuration. It works without start(), as the dispatch tests
    // show.
    json handle(const json& request) { return json::parse(bridge.handle(request.dump(), bridge.generation())); }
    // Runs one tool call through the real socket while the main loop serves it.
    json callThroughSocket(const json& request) {
        // The client call blocks until its reply comes, so it runs on another thread; on the main
        // thread it would hold up the very loop that has to serve it. Capturing by reference works
        // because get() ends the call before this function returns.
        auto reply = std::async(std::launch::async, [&] { return mcp::requestApp(request.dump(), path); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply.wait_for(0s) == std::future_status::ready; }, 10000));
        return json::parse(reply.get());
    }
};

TEST_F(BridgeTest, socketFileFollowsTheTwoSettings) {
    bridge.stop();  // harmless before any start
    bridge.start();
    settle();
    // Following has begun, but with both settings off there is nothing to serve, so no socket file
    // appears.
    EXPECT_FALSE(socketExists(path));
    struct Step {
        bool dictionary;
        bool links;
        bool listening;
    };
    // One setting is enough to listen. The second and third steps change one switch while the
    // other keeps the socket open, the fourth closes it, and the fifth shows that it can open
    // again after a close.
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
    // Zero shows that stop() called the cancel function handed out by access(), besides removing
    // the socket.
    EXPECT_EQ(settings.subscriptions, 0);
}

TEST_F(BridgeTest, startOpensTheSocketWhenASettingIsAlreadyOnAndFollowsOnce) {
    settings.model.setDictionaryMCPEnabled(true);
    bridge.start();
    bridge.start();
    // Checked before settle(), since the subscription is made inside start() itself, while the
    // socket is looked for only after the events have run.
    EXPECT_EQ(settings.subscriptions, 1);
    settle();
    EXPECT_TRUE(socketExists(path));
    EXPECT_EQ(callThroughSocket({{"name", "add_dictionary_entry"}, {"arguments", {{"term", "Kubernetes"}}}})["created"], true);
    ASSERT_EQ(settings.model.dictionary().size(), 1u);
    EXPECT_EQ(settings.model.dictionary()[0].term, "Kubernetes");
    EXPECT_EQ(settings.storedDictionary(), settings.model.dictionary());
    // The reply waited for the write: the file on disk already holds the new entry.
    const json onDisk = json::parse(test::readFile(settings.store->filePath()));
    // The settings file is JSON with the encoded list stored as base64 text, so the bytes are
    // unpacked first and decoded into entries afterwards.
    const auto bytes = base64Decode(onDisk["dictionary"]["data"].get<std::string>());
    ASSERT_TRUE(bytes);
    // The decoder returns an optional, and an empty one never equals a list, so a failed decode
    // fails this check too.
    EXPECT_EQ(decodeDictionaryEntries(std::string(bytes->begin(), bytes->end())), settings.model.dictionary());
}

// The entries the settings file on disk holds, as the next start reads them.
std::vector<std::string> termsOnDisk(const std::filesystem::path& file) {
    const json onDisk = json::parse(test::readFile(file));
    const auto bytes = base64Decode(onDisk["dictionary"]["data"].get<std::string>());
    std::vector<std::string> terms;
    // Text that is not valid base64 yields no terms, which then fails the caller's comparison with
    // the names it expects.
    if (!bytes) {
        return terms;
    }
    for (const auto& entry : decodeDictionaryEntries(std::string(bytes->begin(), bytes->end())).value_or(
             std::vector<DictionaryEntry>{})) {
        terms.push_back(entry.term);
    }
    return terms;
}

TEST_F(BridgeTest, aDictionaryChangeThatCannotBeSavedIsAnsweredAsAFailureAndTakenBack) {
    settings.model.setDictionaryMCPEnabled(true);
    bridge.start();
    settle();
    // Saved while the disk still works, this entry is the baseline: its id is used for the update
    // below, and its full content is compared after each failure.
    const json kept = callThroughSocket({{"name", "add_dictionary_entry"}, {"arguments", {{"term", "Kubernetes"}}}});
    ASSERT_EQ(kept["created"], true);
    const auto before = settings.model.dictionary();

    // A folder where the settings file goes: every write fails, whoever runs the test.
    const auto file = settings.store->filePath();
    // The file has to go first, because a folder cannot be created where a regular file stands.
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "blocker");
    const json notSaved = {{"error", DictionaryCommands::kNotSavedText}};
    // These are functions rather than ready values because the update must carry the list's
    // current revision, which is fetched through the socket just before sending.
    const std::function<json()> requests[] = {
        [] { return json{{"name", "add_dictionary_entry"}, {"arguments", {{"term", "Terraform"}}}}; },
        [&] {
            const json listed = callThroughSocket({{"name", "list_dictionary"}, {"arguments", json::object()}});
            return json{{"name", "update_dictionary_entry"},
                        {"arguments",
                         {{"id", kept["entry"]["id"]},
                          {"expectedRevision", listed["revision"]},
                          {"term", "k8s"},
                          {"aliases", {"クバネティス"}}}}};
        },
    };
    for (const auto& request : requests) {
        const json sent = request();
        SCOPED_TRACE(sent.dump());
        EXPECT_EQ(callThroughSocket(sent), notSaved);
        EXPECT_EQ(settings.model.dictionary(), before);
        // Asking again through the socket shows that clients also see the old list: still one
        // entry, with its term and aliases unchanged by the refused update.
        const json listed = callThroughSocket({{"name", "list_dictionary"}, {"arguments", json::object()}});
        ASSERT_EQ(listed["total"], 1);
        EXPECT_EQ(listed["entries"][0], kept["entry"]);
    }

    // Once the folder takes writes again, the next add is saved and the failed ones stay gone.
    std::filesystem::remove_all(file);
    EXPECT_EQ(callThroughSocket({{"name", "add_dictionary_entry"}, {"arguments", {{"term", "Helm"}}}})["created"], true);
    // Neither Terraform nor k8s appears, so the refused changes were not carried along by the
    // later successful write.
    EXPECT_EQ(termsOnDisk(file), (std::vector<std::string>{"Kubernetes", "Helm"}));
}

// While a change made in the tab waits for the store's retry, a client asking back to back makes the store
// try the disk no more often than the retry does: each reply is made at once over the list on disk.
TEST_F(BridgeTest, repliesWhileATabChangeWaitsForItsRetryTryTheDiskOnlyAsOftenAsTheRetry) {
    // Nothing scheduled here runs until advance() is called, so the test alone decides when a
    // retry reaches the disk.
    test::ManualScheduler scheduler;
    SettingsSaveState saveState(*settings.store, scheduler);
    settings.model.setDictionaryMCPEnabled(true);
    bridge.start();
    settle();
    const json kept = callThroughSocket({{"name", "add_dictionary_entry"}, {"arguments", {{"term", "Kubernetes"}}}});
    ASSERT_EQ(kept["created"], true);
    // Taken before the tab changes anything, so it names the list on disk; once the tab has added
    // its term, the model's list has moved on from it.
    const std::string revisionOnDisk = DictionaryCommands::dictionaryRevision(settings.model.dictionary());

    // Atomic fields let the writer run on a different thread from the one that checks the counts.
    struct Disk {
        std::atomic<bool> full{true};
        std::atomic<int> attempts{0};
    };
    // Shared ownership is needed because the store keeps the writer and, as a fixture member,
    // outlives this test body; a reference to a local would dangle.
    auto disk = std::make_shared<Disk>();
    settings.store->setFileWriter([disk](const std::filesystem::path& file, std::string_view bytes) {
        // Counted before the outcome is known, so refused writes are included.
        ++disk->attempts;
        return disk->full ? std::make_error_code(std::errc::no_space_on_device) : AtomicFile::write(file, bytes);
    });
    DictionaryTabModel tab(settings.model, {});
    tab.newTerm = "Terraform";
    tab.addTerm();
    // A waiting retry shows that the tab's write has been tried and refused, which accounts for
    // the 1 in the counts below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() == 1; }, 10000)) << "no retry was asked for";

    const json notSaved = {{"error", DictionaryCommands::kNotSavedText}};
    int retries = 0;
    // Each round sends 20 requests and expects them to add no attempt: 1 attempt is seen in round
    // 0, 2 in round 1, and 4 in round 3 after 80 requests in all.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("after " + std::to_string(retries) + " retries");
        for (int i = 0; i < 10; ++i) {
            const json listed = callThroughSocket({{"name", "list_dictionary"}, {"arguments", json::object()}});
            EXPECT_EQ(listed["revision"], revisionOnDisk);
            EXPECT_EQ(listed["entries"], json::array({kept["entry"]}));
            // It finds the tab's term in the list, which the disk does not hold yet.
            EXPECT_EQ(callThroughSocket({{"name", "add_dictionary_entry"}, {"arguments", {{"term", "Terraform"}}}}), notSaved);
        }
        EXPECT_EQ(disk->attempts, 1 + retries);
        Duration due{};
        ASSERT_TRUE(scheduler.nextDue(due));
        scheduler.advance(due);
        ++retries;
        // The failed retry must have asked for its successor before the next round counts
        // attempts, otherwise the count could be read while the write is still running.
        ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() == 1; }, 10000)) << "the retry asked for none after it";
    }

    disk->full = false;
    Duration due{};
    ASSERT_TRUE(scheduler.nextDue(due));
    scheduler.advance(due);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saveState.unsaved(); }, 10000));
    // The first try, four refused retries and the one that succeeded make 6.
    EXPECT_EQ(disk->attempts, 1 + retries + 1);
    EXPECT_EQ(termsOnDisk(settings.store->filePath()), (std::vector<std::string>{"Kubernetes", "Terraform"}));
    // The same request that was answered as not saved now finds the term on disk, so it is
    // reported as an existing entry.
    EXPECT_EQ(callThroughSocket({{"name", "add_dictionary_entry"}, {"arguments", {{"term", "Terraform"}}}})["created"], false);
}

// While the disk refuses every write, a client adding back to back makes one write attempt per add: the
// list taken back after each failure is written by the store's retry, whose wait keeps growing, and by
// nothing sooner.
TEST_F(BridgeTest, eachAddOnADiskThatRefusesItTriesTheDiskOnceAndWhatIsTakenBackWaitsForTheRetry) {
    test::ManualScheduler scheduler;
    SettingsSaveState saveState(*settings.store, scheduler);
    settings.model.setDictionaryMCPEnabled(true);
    bridge.start();
    settle();
    ASSERT_EQ(callThroughSocket({{"name", "add_dictionary_entry"}, {"arguments", {{"term", "Kubernetes"}}}})["created"], true);
    const auto before = settings.model.dictionary();

    struct Disk {
        std::atomic<bool> full{true};
        std::atomic<int> attempts{0};
    };
    auto disk = std::make_shared<Disk>();
    settings.store->setFileWriter([disk](const std::filesystem::path& file, std::string_view bytes) {
        ++disk->attempts;
        return disk->full ? std::make_error_code(std::errc::no_space_on_device) : AtomicFile::write(file, bytes);
    });
    // Once the store has answered for every change so far, and the app has taken the answers.
    const auto storeIsDone = [&] {
        auto done = std::make_shared<std::atomic<bool>>(false);
        settings.store->whenSaved([done](bool) { *done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done->load(); }, 10000)) << "the store did not answer";
        settle();
    };
    const json notSaved = {{"error", DictionaryCommands::kNotSavedText}};
    constexpr int kAdds = 6;
    for (int i = 1; i <= kAdds; ++i) {
        SCOPED_TRACE("add " + std::to_string(i));
        EXPECT_EQ(callThroughSocket({{"name", "add_dictionary_entry"}, {"arguments", {{"term", "Term" + std::to_string(i)}}}}),
                  notSaved);
        storeIsDone();
        // After add 3 the count must be 3; if taking the entry back wrote at once, it would
        // already be higher.
        EXPECT_EQ(disk->attempts, i);
        EXPECT_EQ(settings.model.dictionary(), before);
    }
    // One retry waits, after the wait of the last failure in a row.
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    // Runs exactly one retry and waits for its result. A failed ASSERT in here leaves only this
    // lambda, not the whole test.
    const auto retry = [&] {
        Duration due{};
        ASSERT_TRUE(scheduler.nextDue(due)) << "no retry waits";
        // Six refusals in a row have brought the wait to its upper limit, and it is still there on
        // the second call, after a seventh.
        EXPECT_EQ(due, DefaultsStore::kLongestRetryDelay);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        // Registered before the clock moves, since a retry that finished first would go unnoticed.
        settings.store->whenWrittenAgain([ended](bool, std::uint64_t) { *ended = true; });
        scheduler.advance(due);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended->load(); }, 10000)) << "the retry wrote nothing";
        storeIsDone();
    };
    // The disk still refuses this one, which makes attempt 7; the retry after the disk is freed
    // makes attempt 8 and is the one that saves.
    retry();
    EXPECT_EQ(disk->attempts, kAdds + 1);
    disk->full = false;
    retry();
    EXPECT_EQ(disk->attempts, kAdds + 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !saveState.unsaved(); }, 10000));
    EXPECT_EQ(termsOnDisk(settings.store->filePath()), std::vector<std::string>{"Kubernetes"});
}

// The socket opens with the dictionary read ahead on another thread, from a copy: a list changed since is
// still the one every reply is made over.
TEST_F(BridgeTest, theDictionaryReadAheadAtTheStartNeverAnswersForAListThatChangedSince) {
    std::vector<DictionaryEntry> entries;
    for (int i = 0; i < 2000; ++i) {
        entries.push_back({Uuid::random(), "term" + std::to_string(i), {"alias" + std::to_string(i)}});
    }
    settings.model.setDictionary(entries);
    settings.model.setDictionaryMCPEnabled(true);
    bridge.start();
    settle();
    ASSERT_TRUE(bridge.isListening());
    // Changed at once, while the copy is being read: one entry edited, one gone, one new.
    entries[7].aliases = {"edited"};
    entries.erase(entries.begin() + 1500);
    entries.push_back({Uuid::random(), "later", {}});
    settings.model.setDictionary(entries);

    // Called directly, with no settle() after the change, so the request comes as early as
    // possible after the list was replaced.
    const json listed = handle({{"name", "list_dictionary"}, {"arguments", {{"limit", 10}}}});
    EXPECT_EQ(listed["revision"], DictionaryCommands::dictionaryRevision(settings.model.dictionary()));
    EXPECT_EQ(listed["total"], 2000);
    EXPECT_EQ(listed["entries"][7]["aliases"], json::array({"edited"}));
    // The term exists only in the changed list; an answer made over the earlier copy would report
    // it as created.
    const json existing = handle({{"name", "add_dictionary_entry"}, {"arguments", {{"term", "later"}}}});
    EXPECT_EQ(existing["created"], false) << existing.dump();
    EXPECT_EQ(existing["revision"], listed["revision"]);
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
    // The first three are well formed and get a specific answer: a switch that is off, or a tool
    // nobody knows. The last three have the wrong shape (not an object, no name, a name that is
    // not text) and get the general refusal even with both switches on.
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
        settings.set(c.dictionary, c.links);
        EXPECT_EQ(handle(c.request), c.expected);
    }
    settings.set(false, true);
    json listed = handle({{"name", "list_links"}, {"arguments", json::object()}});
    // The revision is dropped because its value is not known in advance; the rest of the reply is
    // compared exactly.
    listed.erase("revision");
    EXPECT_EQ(listed, emptyList);
    EXPECT_EQ(bridge.handle("not json", bridge.generation()), R"({"error":"MCP is disabled or the request is invalid"})");
    // Brackets nested 100,000 deep could exhaust the stack of a reader that recurses once per
    // level, so the refusal has to come without such a descent.
    const std::string deep = R"({"name":"add_link","arguments":{"url":)" + std::string(100'000, '[') +
                             std::string(100'000, ']') + "}}";
    EXPECT_EQ(bridge.handle(deep, bridge.generation()), R"({"error":"MCP is disabled or the request is invalid"})");
}

// Odd request lines as another program on the socket may send them: none is taken for what it is not.
TEST_F(BridgeTest, oddRequestLinesAreRefusedAndWriteNothing) {
    using namespace std::string_literals;
    // With both switches on, a refusal can only come from the request line itself.
    settings.set(true, true);
    const std::string dispatch = R"({"error":"MCP is disabled or the request is invalid"})";
    const std::string add = R"({"name":"add_dictionary_entry","arguments":{"term":"Added"}})";
    struct Case {
        const char* name;
        // A std::string carries its own length, so a NUL in the middle does not cut the line
        // short.
        std::string line;
        std::string reply;
    };
    // The s suffix keeps the NUL as a real character; a plain literal would end there and add
    // nothing. The two large offsets fail at different stages: 2^64 still fits a double, so it
    // parses and is refused as pagination, while 1e400 does not fit and the whole line fails to
    // parse.
    const Case cases[] = {
        {"a second message after a NUL", R"({"name":"list_links","arguments":{}})" + "\0"s + add, dispatch},
        {"a NUL inside a string", R"({"name":"add_dictionary_entry","arguments":{"term":"Add)" + "\0"s + R"(ed"}})", dispatch},
        {"bytes that are not UTF-8", R"({"name":"add_dictionary_entry","arguments":{"term":")" + "\xff"s + R"("}})", dispatch},
        {"an empty line", "", dispatch},
        {"an escaped NUL", R"({"name":"add_dictionary_entry","arguments":{"term":"A\u0000B"}})",
         R"({"error":"Words must be 1...200 characters without control characters"})"},
        {"an offset of 2^64", R"({"name":"list_links","arguments":{"offset":18446744073709551616}})",
         R"({"error":"Invalid pagination"})"},
        {"an offset beyond a double's range", R"({"name":"list_links","arguments":{"offset":1e400}})", dispatch},
        {"a limit of -0.5", R"({"name":"list_dictionary","arguments":{"limit":-0.5}})", R"({"error":"Invalid pagination"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bridge.handle(c.line, bridge.generation()), c.reply);
    }
    // Had the valid add placed after the NUL been run, its entry would show up here.
    EXPECT_TRUE(settings.model.dictionary().empty());
}

TEST_F(BridgeTest, requestsOfAReplacedConfigurationAreRefused) {
    settings.model.setDictionaryMCPEnabled(true);
    bridge.reconfigure();
    // Stands for a request accepted under this configuration but handled only after the next one
    // has replaced it.
    const Uuid accepted = bridge.generation();
    settings.set(true, true);
    bridge.reconfigure();
    const std::string request = R"({"name":"add_dictionary_entry","arguments":{"term":"late"}})";
    // The dictionary is switched on both before and after, so the outdated generation id alone
    // causes the refusal.
    EXPECT_EQ(bridge.handle(request, accepted), R"({"error":"MCP is disabled or the request is invalid"})");
    const Uuid current = bridge.generation();
    bridge.stop();
    // Stopping retires the id as well, even though it was the current one a moment earlier.
    EXPECT_EQ(bridge.handle(request, current), R"({"error":"MCP is disabled or the request is invalid"})");
    EXPECT_TRUE(settings.model.dictionary().empty());
}

TEST_F(BridgeTest, listenFailureIsPublishedAndTogglingRetries) {
    DictionarySocketListener other(path);
    // Takes the path first, as another running instance would, so the bridge finds it in use.
    other.start([](std::string, DictionarySocketListener::Reply reply) { reply("{}"); });
    bridge.start();
    settle();
    // Attached only after the bridge has started and settled, so the count covers just the failure
    // that follows.
    QSignalSpy changed(&bridge, &DictionaryMCPBridge::errorChanged);
    settings.model.setLinkMCPEnabled(true);
    settle();
    EXPECT_EQ(bridge.error(), std::optional<std::string>(DictionaryMCPBridge::kStartFailureText));
    EXPECT_FALSE(bridge.isListening());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(socketExists(path));  // the other instance's socket is left alone

    other.stop();
    // Turning both settings off clears the published error; the socket is tried again only when
    // one is turned back on.
    settings.set(false, false);
    settle();
    EXPECT_EQ(bridge.error(), std::nullopt);
    settings.set(false, true);
    settle();
    EXPECT_TRUE(bridge.isListening());
    json listed = callThroughSocket({{"name", "list_links"}, {"arguments", json::object()}});
    EXPECT_EQ(listed["total"], 0);
}

TEST_F(BridgeTest, somethingInThePlaceOfTheSocketIsLoggedOnce) {
    test::DebugLogLines log(dir / "logs");
    const std::string folder = (dir / "mcp").string();
    const std::string elsewhere = (dir / "elsewhere").string();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string cause;
    };
    // The first two cases share a cause, yet each must log its own line: switching both settings
    // off in between ends the silence about a repeated cause.
    const Case cases[] = {
        {"a file", [&] { std::filesystem::create_directory(folder); std::ofstream(path) << "x"; }, "Unsafe socket path"},
        {"a folder", [&] { std::filesystem::create_directories(path); }, "Unsafe socket path"},
        {"a linked mcp folder",
         [&] {
             // A real folder is made first so that the link leads somewhere, and the refusal is
             // about the link rather than a missing target.
             std::filesystem::create_directory(elsewhere);
             std::filesystem::create_directory_symlink(elsewhere, folder);
         },
         "Unsafe MCP directory"},
    };
    // Both settings are off here, so the bridge only follows them and leaves the path alone until
    // each case has arranged it.
    bridge.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Counted afresh in each case, because the lines of earlier cases stay in the log.
        const std::size_t before = log.lines().size();
        settings.set(true, false);
        settle();
        // A second try for the same cause, as when the other switch is turned on too, adds no line.
        settings.set(true, true);
        settle();
        EXPECT_FALSE(bridge.isListening());
        EXPECT_EQ(bridge.error(), std::optional<std::string>(DictionaryMCPBridge::kStartFailureText));
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_NE(lines.back().find("[MCP] the socket " + path + " is not served: " + c.cause), std::string::npos)
            << lines.back();
        EXPECT_EQ(test::loggedSource(lines.back()), "dictionary_mcp_bridge");
        settings.set(false, false);
        settle();
        // Removing a link does not touch its target, so the linked folder needs its own removal;
        // for the other cases that path does not exist, which is no error.
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(elsewhere);
    }
    // With the place cleared the socket is served, and nothing more is logged.
    const std::size_t before = log.lines().size();
    settings.set(false, true);
    settle();
    EXPECT_TRUE(bridge.isListening());
    EXPECT_EQ(log.lines().size(), before);
}

}  // namespace
}  // namespace koravo
