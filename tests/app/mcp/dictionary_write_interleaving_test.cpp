// Dictionary changes whose settings writes overlap, some failing: the MCP replies, the model and the
// settings file must agree however the writes interleave.

#include "app/mcp/dictionary_mcp_bridge.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "KoravoCore/mcp/app_client.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/settings/dictionary_rules.h"
#include "app/settings/dictionary_tab_model.h"
#include "app/shell/tandel_settings.h"
#include "tests/support/file_contents.h"
#include "tests/support/gated_file_writer.h"
#include "tests/support/temp_dir.h"

namespace koravo {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr int kWait = 10'000;

// Words whose folded forms differ from their spelling (case, width), beside the one the updates rename.
std::vector<DictionaryEntry> seed() {
    return {{*Uuid::fromString("11111111-1111-4111-8111-111111111111"), "dup", {}},
            {*Uuid::fromString("22222222-2222-4222-8222-222222222222"), "Straße", {}},
            {*Uuid::fromString("33333333-3333-4333-8333-333333333333"), "ｶﾞ", {}},
            {*Uuid::fromString("44444444-4444-4444-8444-444444444444"), "other", {}}};
}

// "[dup] [other: y]": the terms in order, with their aliases.
std::string described(const std::vector<DictionaryEntry>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        text += (text.empty() ? "[" : " [") + entry.term;
        for (std::size_t i = 0; i < entry.aliases.size(); ++i) {
            text += (i == 0 ? ": " : ", ") + entry.aliases[i];
        }
        text += "]";
    }
    return text;
}

// Terms that the MCP tools take for one word (case and width folded) stored more than once.
std::vector<std::string> twins(const std::vector<DictionaryEntry>& entries) {
    std::set<std::string> seen;
    std::vector<std::string> found;
    for (const auto& entry : entries) {
        if (!seen.insert(DictionaryRules::termKey(entry.term)).second) {
            found.push_back(entry.term);
        }
    }
    return found;
}

// The real settings model and MCP bridge over a settings store whose writes wait at a gate.
class Interleaving {
public:
    // The seed on disk and in the model, the socket served, and the gate closed.
    void start() {
        store->setFileWriter(gate.writer());
        model.setDictionaryMCPEnabled(true);
        model.setDictionary(seed());
        bridge.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.isListening(); }, kWait));
        ASSERT_TRUE(allWritten());
        gate.close();
    }
    ~Interleaving() { gate.open(); }

    bool allWritten() {
        auto done = std::make_shared<std::atomic<bool>>(false);
        store->whenSaved([done](bool) { *done = true; });
        return QTest::qWaitFor([&] { return done->load(); }, kWait);
    }

    std::vector<DictionaryEntry> onDisk() const {
        const json document = json::parse(test::readFile(store->filePath()));
        const auto bytes = base64Decode(document["dictionary"]["data"].get<std::string>());
        if (!bytes) {
            ADD_FAILURE() << "no dictionary on disk";
            return {};
        }
        return decodeDictionaryEntries(std::string(bytes->begin(), bytes->end())).value_or(std::vector<DictionaryEntry>{});
    }
    const DictionaryEntry* entryWithTerm(const std::string& term) const {
        for (const auto& entry : model.dictionary()) {
            if (entry.term == term) {
                return &entry;
            }
        }
        return nullptr;
    }

    // Sends one tool call through the socket and returns once the app has run it; its reply comes later.
    void send(const json& request) {
        const int before = handled;
        replies.push_back(std::async(std::launch::async, [this, line = request.dump()] {
            return mcp::requestApp(line, path);
        }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled > before; }, kWait)) << request.dump();
    }
    void awaitWrite() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.waiting().has_value(); }, kWait)) << "no write came";
    }
    // Passes or fails the next write and returns once it has ended.
    void decideNextWrite(bool passes) {
        awaitWrite();
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        const std::size_t ended = gate.ended();
        ASSERT_TRUE(passes ? gate.pass() : gate.fail());
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.ended() > ended; }, kWait));
    }

    test::TempDir dir{"kvw"};
    std::string path = (dir / "mcp" / "dictionary.sock").string();
    test::GatedFileWriter gate;
    std::shared_ptr<DefaultsStore> store = DefaultsStore::forDomain("mcp.interleaving.test", dir.path() / "config");
    TandelSettings model{*store};
    DictionaryTabModel tab{model, {}};
    LinkStore links{dir / "links.sqlite"};
    // Every request the bridge runs waits for the settings once; counting those tells it has run.
    int handled = 0;
    DictionaryMCPBridge bridge{[this] {
                                   auto settings = DictionaryMCPBridge::settingsOf(model);
                                   settings.whenStored = [this, whenStored = settings.whenStored](auto done) {
                                       ++handled;
                                       whenStored(std::move(done));
                                   };
                                   return settings;
                               }(),
                               path, [this]() -> LinkStore& { return links; }};
    std::vector<std::future<std::string>> replies;
};

using Step = std::function<void(Interleaving&)>;

Step add(std::string term) {
    return [term](Interleaving& t) {
        t.send({{"name", "add_dictionary_entry"}, {"arguments", {{"term", term}}}});
    };
}
// An update of the entry now holding `from`, sent with the revision of the dictionary as it is now, as by a
// client that has just listed it.
Step rename(std::string from, std::string to, std::vector<std::string> aliases = {}) {
    return [=](Interleaving& t) {
        const DictionaryEntry* entry = t.entryWithTerm(from);
        ASSERT_NE(entry, nullptr) << from;
        t.send({{"name", "update_dictionary_entry"},
                {"arguments",
                 {{"id", entry->id.toString()},
                  {"expectedRevision", DictionaryCommands::dictionaryRevision(t.model.dictionary())},
                  {"term", to},
                  {"aliases", aliases}}}});
    };
}
Step tabAdd(std::string term) {
    return [term](Interleaving& t) {
        t.tab.newTerm = term;
        t.tab.addTerm();
    };
}
Step tabDelete(std::string term) {
    return [term](Interleaving& t) {
        const DictionaryEntry* entry = t.entryWithTerm(term);
        ASSERT_NE(entry, nullptr) << term;
        t.tab.deleteEntries({static_cast<std::size_t>(entry - t.model.dictionary().data())});
    };
}
Step tabAliases(std::string term, std::string aliases) {
    return [=](Interleaving& t) {
        const DictionaryEntry* entry = t.entryWithTerm(term);
        ASSERT_NE(entry, nullptr) << term;
        t.tab.aliasDraft = aliases;
        t.tab.commitAliases(static_cast<std::size_t>(entry - t.model.dictionary().data()));
    };
}
// The write that the last change started waits at the gate, so the changes after it overlap it.
Step waitsAtTheGate() {
    return [](Interleaving& t) { t.awaitWrite(); };
}
// A write of another setting waits at the gate, so the changes after it are written together.
Step anotherSettingWaits() {
    return [](Interleaving& t) {
        t.model.setPlaySounds(!t.model.playSounds());
        t.awaitWrite();
    };
}
Step passes() {
    return [](Interleaving& t) { t.decideNextWrite(true); };
}
Step fails() {
    return [](Interleaving& t) { t.decideNextWrite(false); };
}

constexpr const char* kDone = "done";
constexpr const char* kNotSaved = "not saved";

std::string outcome(const json& reply) {
    if (!reply.contains("error")) {
        return kDone;
    }
    return reply["error"] == DictionaryCommands::kNotSavedText ? kNotSaved : reply["error"].get<std::string>();
}

// Each row: the changes in order, with the settings writes they overlap passed or failed; then the MCP
// replies in the order sent and the dictionary once every write is through. After the row's writes and
// again after one more write that succeeds: every change answered done is on disk as answered, the file
// holds what the model holds, and no word is stored twice.
TEST(DictionaryWriteInterleaving, repliesModelAndFileAgreeHoweverFailedAndSavedWritesInterleave) {
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> replies;
        std::string dictionary;
    };
    const std::string initial = "[dup] [Straße] [ｶﾞ] [other]";
    const Row rows[] = {
        {"an update fails, then an add of the word it freed is written",
         {rename("other", "bar"), waitsAtTheGate(), add("other"), fails(), passes()},
         {kNotSaved, kNotSaved},
         initial},
        {"an update fails, then an add of another word is written",
         {rename("other", "bar"), waitsAtTheGate(), add("zzz"), fails(), passes()},
         {kNotSaved, kDone},
         "[dup] [Straße] [ｶﾞ] [other] [zzz]"},
        {"an update fails, then an add of another word fails too",
         {rename("other", "bar"), waitsAtTheGate(), add("zzz"), fails(), fails()},
         {kNotSaved, kNotSaved},
         initial},
        {"an update is written, then an add of the word it freed fails",
         {rename("other", "bar"), waitsAtTheGate(), add("other"), passes(), fails()},
         {kDone, kNotSaved},
         "[dup] [Straße] [ｶﾞ] [bar]"},
        {"an update is written, then an add of the word it freed is written",
         {rename("other", "bar"), waitsAtTheGate(), add("OTHER"), passes(), passes()},
         {kDone, kDone},
         "[dup] [Straße] [ｶﾞ] [bar] [OTHER]"},
        {"an add fails, then an update of the entry it made is written",
         {add("foo"), waitsAtTheGate(), rename("foo", "fooz"), fails(), passes()},
         {kNotSaved, kNotSaved},
         initial},
        {"an add fails while the same add again finds its entry",
         {add("foo"), waitsAtTheGate(), add("foo"), fails(), passes()},
         {kNotSaved, kNotSaved},
         initial},
        {"an add fails while the same add again, after a change in the tab, finds its entry",
         {add("foo"), waitsAtTheGate(), tabAdd("zzz"), add("foo"), fails(), passes()},
         {kNotSaved, kNotSaved},
         "[dup] [Straße] [ｶﾞ] [other] [zzz]"},
        {"an add is written, then an update fails",
         {add("foo"), waitsAtTheGate(), rename("other", "bar"), passes(), fails()},
         {kDone, kNotSaved},
         "[dup] [Straße] [ｶﾞ] [other] [foo]"},
        {"a delete in the tab fails, then an add is written",
         {tabDelete("Straße"), waitsAtTheGate(), add("zzz"), fails(), passes()},
         {kDone},
         "[dup] [ｶﾞ] [other] [zzz]"},
        {"a delete in the tab is written, then an update fails",
         {tabDelete("Straße"), waitsAtTheGate(), rename("other", "bar"), passes(), fails()},
         {kNotSaved},
         "[dup] [ｶﾞ] [other]"},
        {"an update fails while the tab deletes its entry",
         {rename("other", "bar"), waitsAtTheGate(), tabDelete("bar"), fails(), passes()},
         {kNotSaved},
         "[dup] [Straße] [ｶﾞ]"},
        {"an update fails while the tab adds the word it freed",
         {rename("other", "bar"), waitsAtTheGate(), tabAdd("other"), fails(), passes()},
         {kNotSaved},
         initial},
        {"an update fails while the tab edits its aliases",
         {rename("other", "bar", {"x"}), waitsAtTheGate(), tabAliases("bar", "y"), fails(), passes()},
         {kNotSaved},
         "[dup] [Straße] [ｶﾞ] [other: y]"},
        {"an update and an add of the word it freed fail in one write",
         {anotherSettingWaits(), rename("other", "bar"), add("other"), passes(), fails(), passes()},
         {kNotSaved, kNotSaved},
         initial},
        {"two adds fail in one write",
         {anotherSettingWaits(), add("foo"), add("zzz"), passes(), fails(), passes()},
         {kNotSaved, kNotSaved},
         initial},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Interleaving t;
        t.start();
        for (const auto& step : row.steps) {
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
            step(t);
        }
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        auto& replies = t.replies;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::all_of(replies.begin(), replies.end(),
                                   [](const auto& reply) { return reply.wait_for(0s) == std::future_status::ready; });
            },
            kWait));
        std::vector<json> answers;
        std::vector<std::string> outcomes;
        for (auto& reply : replies) {
            answers.push_back(json::parse(reply.get()));
            outcomes.push_back(outcome(answers.back()));
        }
        EXPECT_EQ(outcomes, row.replies);

        const auto agree = [&](const char* when) {
            SCOPED_TRACE(when);
            const auto disk = t.onDisk();
            const auto& model = t.model.dictionary();
            EXPECT_EQ(described(disk), described(model));
            EXPECT_TRUE(disk == model) << "the same terms under other ids";
            EXPECT_EQ(twins(disk), std::vector<std::string>{});
            EXPECT_EQ(twins(model), std::vector<std::string>{});
            for (const auto& answer : answers) {
                if (outcome(answer) != kDone) {
                    continue;
                }
                const auto stored = DictionaryEntry::fromJson(answer["entry"]);
                ASSERT_TRUE(stored);
                EXPECT_NE(std::find(disk.begin(), disk.end(), *stored), disk.end())
                    << answer.dump() << " is not in " << described(disk);
            }
        };
        agree("once the row's writes are through");
        t.gate.open();
        t.model.setPlaySounds(!t.model.playSounds());
        ASSERT_TRUE(t.allWritten());
        agree("after one more write");
        EXPECT_EQ(described(t.onDisk()), row.dictionary);
    }
}

}  // namespace
}  // namespace koravo
