// Dictionary changes whose settings writes overlap, some failing: the MCP replies, the model, the dictionary
// tab and the settings file must agree however the writes interleave.

#include "app/mcp/dictionary_mcp_bridge.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KoravoCore/mcp/app_client.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/settings/dictionary_rules.h"
#include "app/settings/dictionary_tab_model.h"
#include "app/shell/settings_save_state.h"
#include "app/shell/tandel_settings.h"
#include "tests/support/file_contents.h"
#include "tests/support/gated_file_writer.h"
#include "tests/support/manual_scheduler.h"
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

std::vector<DictionaryEntry> dictionaryOf(const std::string& document) {
    const json parsed = json::parse(document);
    if (!parsed.contains("dictionary")) {
        return {};
    }
    const auto bytes = base64Decode(parsed["dictionary"]["data"].get<std::string>());
    if (!bytes) {
        ADD_FAILURE() << "no dictionary in the document";
        return {};
    }
    return decodeDictionaryEntries(std::string(bytes->begin(), bytes->end())).value_or(std::vector<DictionaryEntry>{});
}

// Terms stored more than once in exactly one spelling, and entries a client made for a word stored before
// them in another letter case or width (the tab compares exactly, so it may add such an entry after one).
std::vector<std::string> twins(const std::vector<DictionaryEntry>& entries, const std::set<Uuid>& madeByClients) {
    std::set<std::string> seen;
    std::set<std::string> folded;
    std::vector<std::string> found;
    for (const auto& entry : entries) {
        if (!seen.insert(entry.term).second) {
            found.push_back(entry.term);
        }
        const std::string key = DictionaryRules::termKey(entry.term);
        if (!folded.insert(key).second && madeByClients.count(entry.id) > 0) {
            found.push_back(entry.term + " (folded)");
        }
    }
    return found;
}

const DictionaryEntry* withID(const std::vector<DictionaryEntry>& entries, const Uuid& id) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const DictionaryEntry& entry) { return entry.id == id; });
    return found == entries.end() ? nullptr : &*found;
}

constexpr const char* kDone = "done";
constexpr const char* kNotSaved = "not saved";

std::string outcome(const json& reply) {
    if (!reply.contains("error")) {
        return kDone;
    }
    return reply["error"] == DictionaryCommands::kNotSavedText ? kNotSaved : reply["error"].get<std::string>();
}

// The real settings model, dictionary tab and MCP bridge over a settings store whose writes wait at a gate.
// It keeps every request with its reply and every change the tab made, and checks after each step that the
// replies, the model and the file agree.
class Interleaving {
public:
    // The seed on disk and in the model, the socket served, and the gate closed.
    void start() {
        store->setFileWriter(gate.writer());
        model.setDictionaryMCPEnabled(true);
        model.setDictionary(seed());
        model.dictionaryPersistence().setSaveWaiter([this](auto done) {
            if (askLate) {
                // The write is decided beforehand and ends on the writer's thread before the waiter asks.
                askLate = false;
                const std::size_t ended = endedBeforeTheLateChange;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
                while (gate.ended() == ended && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::yield();
                }
                EXPECT_GT(gate.ended(), ended) << "the write decided beforehand did not end";
            }
            return store->whenSavedOrHeld(std::move(done));
        });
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
    // No write is under way or waiting, and the app has taken every answer.
    bool idle() {
        auto done = std::make_shared<std::atomic<bool>>(false);
        store->whenSaved([done](bool) { *done = true; });
        const auto& persistence = model.dictionaryPersistence();
        return done->load() && !gate.waiting() && (persistence.isSettled() || persistence.waitsForRetry());
    }
    // Until a write waits at the gate or all is idle.
    void settle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.waiting().has_value() || idle(); }, kWait));
    }

    std::vector<std::string> documents() const { return gate.documents(); }
    std::vector<DictionaryEntry> onDisk() const { return dictionaryOf(test::readFile(store->filePath())); }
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
        const int before = reads;
        requests.push_back({request, documents().size(), std::nullopt, std::async(std::launch::async, [this, line = request.dump()] {
                                return mcp::requestApp(line, path);
                            }), std::nullopt});
        ASSERT_TRUE(QTest::qWaitFor([&] { return reads > before; }, kWait)) << request.dump();
    }
    void decideNextWrite(bool passes) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.waiting().has_value(); }, kWait)) << "no write came";
        const std::size_t ended = gate.ended();
        ASSERT_TRUE(passes ? gate.pass() : gate.fail());
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.ended() > ended; }, kWait));
    }

    // The tab's changes, to be found in the model or named in the tab's message.
    struct TabChange {
        Uuid id;
        std::string term;
        // None for an add.
        std::optional<std::vector<std::string>> aliases;
        bool settled = false;
    };
    void tabChanged(TabChange change) {
        // A later change of the same entry's aliases, or its deletion, stands for an earlier one.
        for (auto& earlier : tabChanges) {
            if (earlier.id == change.id && change.aliases) {
                earlier.settled = earlier.settled || earlier.aliases.has_value();
            }
        }
        tabChanges.push_back(std::move(change));
    }
    void entryGoneByTheUser(const Uuid& id) {
        for (auto& change : tabChanges) {
            change.settled = change.settled || change.id == id;
        }
    }

    // After each step: what has been answered is true of a document the file held since the request, the
    // model and the file hold no term twice, and every change made in the tab is in the model or named by it.
    void check(const char* when) {
        SCOPED_TRACE(when);
        const auto docs = documents();
        std::vector<std::vector<DictionaryEntry>> lists;
        std::vector<std::string> revisions;
        for (const auto& doc : docs) {
            lists.push_back(dictionaryOf(doc));
            revisions.push_back(DictionaryCommands::dictionaryRevision(lists.back()));
        }
        for (auto& sent : requests) {
            if (!sent.answer && sent.reply.wait_for(0s) == std::future_status::ready) {
                try {
                    sent.answer = json::parse(sent.reply.get());
                } catch (const std::exception& failure) {
                    ADD_FAILURE() << sent.request.dump() << " got no reply: " << failure.what();
                    sent.answer = json{{"error", failure.what()}};
                    continue;
                }
                checkAnswer(sent, lists, revisions);
            }
        }
        EXPECT_EQ(twins(model.dictionary(), madeByClients), std::vector<std::string>{});
        if (!lists.empty()) {
            EXPECT_EQ(twins(lists.back(), madeByClients), std::vector<std::string>{});
        }
        const auto message = tab.message().value_or("");
        for (auto& change : tabChanges) {
            if (change.settled) {
                continue;
            }
            const auto* entry = withID(model.dictionary(), change.id);
            if (entry && (!change.aliases || entry->aliases == *change.aliases)) {
                continue;
            }
            EXPECT_NE(message.find(change.term), std::string::npos)
                << "the tab's change of \"" << change.term << "\" is gone untold; the tab says: " << message;
            change.settled = true;
        }
    }

    struct Sent {
        json request;
        // Documents the file had held when it was sent.
        std::size_t documentsBefore = 0;
        // The change the app made for it.
        std::optional<DictionaryEdit> edit;
        std::future<std::string> reply;
        std::optional<json> answer;
    };
    void checkAnswer(const Sent& sent, const std::vector<std::vector<DictionaryEntry>>& lists,
                     const std::vector<std::string>& revisions) {
        const json& answer = *sent.answer;
        SCOPED_TRACE(sent.request.dump() + " -> " + answer.dump());
        const std::size_t from = sent.documentsBefore == 0 ? 0 : sent.documentsBefore - 1;
        const auto& arguments = sent.request["arguments"];
        const std::string term = DictionaryRules::termKey(arguments.value("term", std::string()));
        const auto heldSince = [&](const std::function<bool(const std::vector<DictionaryEntry>&)>& holds) {
            for (std::size_t i = from; i < lists.size(); ++i) {
                if (holds(lists[i])) {
                    return true;
                }
            }
            return false;
        };
        if (outcome(answer) == kDone && answer.contains("entries")) {
            bool held = false;
            for (std::size_t i = from; i < lists.size() && !held; ++i) {
                json entries = json::array();
                for (const auto& stored : lists[i]) {
                    entries.push_back(DictionaryCommands::entryObject(stored));
                }
                held = revisions[i] == answer["revision"] && entries == answer["entries"];
            }
            EXPECT_TRUE(held) << "the file never held this list under this revision";
        } else if (outcome(answer) == kDone) {
            const auto entry = DictionaryEntry::fromJson(answer["entry"]);
            ASSERT_TRUE(entry);
            // Only an add that made its entry created it; one that found it stored, and every update, did not.
            const bool made = sent.request["name"] == "add_dictionary_entry" && sent.edit.has_value();
            EXPECT_EQ(answer.value("created", json()), json(made)) << "\"created\" is not what the request did";
            bool held = false;
            for (std::size_t i = from; i < lists.size() && !held; ++i) {
                held = revisions[i] == answer["revision"] &&
                       std::find(lists[i].begin(), lists[i].end(), *entry) != lists[i].end();
            }
            EXPECT_TRUE(held) << "the file never held this entry under this revision";
        } else if (outcome(answer) == DictionaryCommands::kExistsText) {
            EXPECT_TRUE(heldSince([&](const auto& list) {
                return std::any_of(list.begin(), list.end(), [&](const auto& e) { return DictionaryRules::termKey(e.term) == term; });
            })) << "the file never held that word";
        } else if (outcome(answer) == DictionaryCommands::kTakenText) {
            const auto id = Uuid::fromString(arguments.value("id", std::string()));
            EXPECT_TRUE(heldSince([&](const auto& list) {
                return std::any_of(list.begin(), list.end(),
                                   [&](const auto& e) { return e.id != id && DictionaryRules::termKey(e.term) == term; });
            })) << "no other entry of the file held that word";
        } else if (outcome(answer) == kNotSaved) {
            if (sent.edit && sent.edit->kind == DictionaryEdit::Kind::append) {
                const Uuid id = sent.edit->entries.front().id;
                EXPECT_FALSE(heldSince([&](const auto& list) { return withID(list, id) != nullptr; }))
                    << "answered not saved, but the file held it";
            } else if (sent.edit) {
                const DictionaryEntry& changed = sent.edit->entries.front();
                const auto* before = withID(lists[from], changed.id);
                if (!before || !(*before == changed)) {
                    for (std::size_t i = from; i < lists.size(); ++i) {
                        const auto* stored = withID(lists[i], changed.id);
                        EXPECT_FALSE(stored && *stored == changed) << "answered not saved, but the file held it";
                    }
                }
            } else if (sent.request["name"] == "add_dictionary_entry") {
                // Nothing to write: not saved only when the file never held the entry asked for.
                const std::vector<std::string> aliases = arguments.value("aliases", std::vector<std::string>{});
                bool everyListHeldIt = true;
                for (std::size_t i = from; i < lists.size(); ++i) {
                    everyListHeldIt = everyListHeldIt && std::any_of(lists[i].begin(), lists[i].end(), [&](const auto& e) {
                                          return e.term == arguments["term"] && e.aliases == aliases;
                                      });
                }
                EXPECT_FALSE(everyListHeldIt) << "answered not saved, but the file held it all along";
            }
        }
    }

    // Lets every write through, waits for every reply, and checks that the file holds what the model holds:
    // after one more change, or after a quit that writes only what failed writes left.
    void finish(bool byQuit = false) {
        gate.open();
        if (byQuit) {
            test::ManualScheduler scheduler;
            SettingsSaveState state(*store, scheduler);
            EXPECT_EQ(state.saveBeforeQuit(std::chrono::milliseconds(kWait)), std::nullopt);
            EXPECT_FALSE(store->hasUnsavedChanges());
        } else {
            model.setPlaySounds(!model.playSounds());
        }
        ASSERT_TRUE(allWritten());
        QCoreApplication::processEvents();
        ASSERT_TRUE(allWritten());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::all_of(requests.begin(), requests.end(), [](const Sent& sent) {
                    return sent.answer || sent.reply.wait_for(0s) == std::future_status::ready;
                });
            },
            kWait));
        check("once every write is through");
        const auto disk = onDisk();
        EXPECT_EQ(described(disk), described(model.dictionary()));
        EXPECT_TRUE(disk == model.dictionary()) << "the same terms under other ids";
    }
    std::vector<std::string> outcomes() const {
        std::vector<std::string> found;
        for (const auto& sent : requests) {
            found.push_back(sent.answer ? outcome(*sent.answer) : "none");
        }
        return found;
    }

    test::TempDir dir{"kvw"};
    std::string path = (dir / "mcp" / "dictionary.sock").string();
    test::GatedFileWriter gate;
    std::shared_ptr<DefaultsStore> store = DefaultsStore::forDomain("mcp.interleaving.test", dir.path() / "config");
    TandelSettings model{*store};
    DictionaryTabModel tab{model, {}};
    LinkStore links{dir / "links.sqlite"};
    bool askLate = false;
    std::size_t endedBeforeTheLateChange = 0;
    // Every dictionary request reads the dictionary as it starts: counting the reads tells it has run.
    int reads = 0;
    std::vector<Sent> requests;
    std::vector<TabChange> tabChanges;
    std::set<Uuid> madeByClients;
    DictionaryMCPBridge bridge{[this] {
                                   auto settings = DictionaryMCPBridge::settingsOf(model);
                                   settings.dictionary = [this, read = settings.dictionary] {
                                       ++reads;
                                       return read();
                                   };
                                   settings.editDictionary = [this, edit = settings.editDictionary](DictionaryEdit change, auto known) {
                                       requests.back().edit = change;
                                       if (change.kind == DictionaryEdit::Kind::append) {
                                           for (const auto& entry : change.entries) {
                                               madeByClients.insert(entry.id);
                                           }
                                       }
                                       if (change.kind == DictionaryEdit::Kind::update) {
                                           // A client's update stands for the tab's earlier alias change.
                                           for (auto& earlier : tabChanges) {
                                               earlier.settled = earlier.settled || (earlier.id == change.entries.front().id && earlier.aliases);
                                           }
                                       }
                                       edit(std::move(change), std::move(known));
                                   };
                                   return settings;
                               }(),
                               path, [this]() -> LinkStore& { return links; }};
};

using Step = std::function<void(Interleaving&)>;

Step add(std::string term, std::vector<std::string> aliases = {}) {
    return [=](Interleaving& t) {
        t.send({{"name", "add_dictionary_entry"}, {"arguments", {{"term", term}, {"aliases", aliases}}}});
    };
}
Step list() {
    return [](Interleaving& t) { t.send({{"name", "list_dictionary"}, {"arguments", json::object()}}); };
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
        const auto before = t.model.dictionary().size();
        t.tab.newTerm = term;
        t.tab.addTerm();
        if (t.model.dictionary().size() > before) {
            t.tabChanged({t.model.dictionary().back().id, term, std::nullopt});
        }
    };
}
Step tabDelete(std::string term) {
    return [term](Interleaving& t) {
        const DictionaryEntry* entry = t.entryWithTerm(term);
        ASSERT_NE(entry, nullptr) << term;
        const Uuid id = entry->id;
        t.tab.deleteEntries({static_cast<std::size_t>(entry - t.model.dictionary().data())});
        t.entryGoneByTheUser(id);
    };
}
Step tabAliases(std::string term, std::string aliases) {
    return [=](Interleaving& t) {
        const DictionaryEntry* entry = t.entryWithTerm(term);
        ASSERT_NE(entry, nullptr) << term;
        const Uuid id = entry->id;
        t.tab.aliasDraft = aliases;
        t.tab.commitAliases(static_cast<std::size_t>(entry - t.model.dictionary().data()));
        t.tabChanged({id, term, withID(t.model.dictionary(), id)->aliases});
    };
}
// The write that the last change started waits at the gate, so the changes after it overlap it.
Step waitsAtTheGate() {
    return [](Interleaving& t) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.gate.waiting().has_value(); }, kWait)) << "no write came";
    };
}
// A write of another setting waits at the gate, so the changes after it are written after it.
Step anotherSettingWaits() {
    return [](Interleaving& t) {
        t.model.setPlaySounds(!t.model.playSounds());
        waitsAtTheGate()(t);
    };
}
Step passes() {
    return [](Interleaving& t) { t.decideNextWrite(true); };
}
Step fails() {
    return [](Interleaving& t) { t.decideNextWrite(false); };
}
// The last request is answered while no write waits at the gate: its reply rests on no write.
Step answeredWithoutAWrite() {
    return [](Interleaving& t) {
        ASSERT_FALSE(t.gate.waiting().has_value()) << "a write came for it";
        const auto& sent = t.requests.back();
        ASSERT_TRUE(sent.answer || sent.reply.wait_for(std::chrono::milliseconds(kWait)) == std::future_status::ready)
            << "no reply came without a write";
        EXPECT_FALSE(t.gate.waiting().has_value()) << "a write came for it";
    };
}
// The settings store's retry, as its scheduler would run it.
Step retried() {
    return [](Interleaving& t) { t.store->retryUnsavedChanges(); };
}
// The next change's write is decided beforehand and has ended before the app asks how it went.
Step decidedBeforeItsWaiterAsks(bool passes, Step change) {
    return [=](Interleaving& t) {
        t.endedBeforeTheLateChange = t.gate.ended();
        t.gate.decideNext(passes);
        t.askLate = true;
        change(t);
        t.askLate = false;
    };
}

// Each row: the changes in order, with the settings writes they overlap passed or failed; then the MCP
// replies in the order sent, the dictionary once every write is through, and the terms the tab names as
// taken back. After every step the replies, the model and the file are checked to agree (Interleaving::check).
// A list taken back after a failed write makes no write of its own: the store's retry (or a later change)
// carries it.
TEST(DictionaryWriteInterleaving, repliesModelAndFileAgreeHoweverFailedAndSavedWritesInterleave) {
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> replies;
        std::string dictionary;
        std::vector<std::string> takenBack = {};
        bool quits = false;
    };
    const std::string initial = "[dup] [Straße] [ｶﾞ] [other]";
    const Row rows[] = {
        // What was found to go wrong.
        {"an update fails while the tab adds the word it freed and a client updates the tab's entry",
         {rename("other", "bar"), waitsAtTheGate(), tabAdd("other"), rename("other", "other", {"x"}), fails(), passes()},
         {kNotSaved, kNotSaved},
         initial,
         {"other"}},
        {"an update fails while the tab adds the word it freed, with an alias",
         {rename("other", "bar"), waitsAtTheGate(), tabAdd("other"), tabAliases("other", "y"), fails(), passes()},
         {kNotSaved},
         initial,
         {"other"}},
        {"an add fails after a second spelling of it was refused",
         {add("foo"), waitsAtTheGate(), add("FOO"), fails(), retried(), passes()},
         {kNotSaved, kNotSaved},
         initial},
        {"an update fails, then an add of another word is written",
         {rename("other", "bar"), waitsAtTheGate(), add("zzz"), fails(), passes()},
         {kNotSaved, kDone},
         "[dup] [Straße] [ｶﾞ] [other] [zzz]"},
        {"an exact add again while a write of another setting fails",
         {anotherSettingWaits(), add("dup"), fails()},
         {kDone},
         initial},
        {"an add fails while the tab edits the aliases of its entry",
         {add("foo"), waitsAtTheGate(), tabAliases("foo", "y"), fails(), passes()},
         {kNotSaved},
         initial,
         {"foo"}},
        {"an add whose write failed before its waiter asked",
         {decidedBeforeItsWaiterAsks(false, add("foo")), retried(), passes()},
         {kNotSaved},
         initial},
        {"an add whose write was saved before its waiter asked",
         {decidedBeforeItsWaiterAsks(true, add("foo"))},
         {kDone},
         "[dup] [Straße] [ｶﾞ] [other] [foo]"},
        // The shapes around them.
        {"an update fails, then an add of the word it freed is written",
         {rename("other", "bar"), waitsAtTheGate(), add("other"), fails(), passes()},
         {kNotSaved, kNotSaved},
         initial},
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
         {add("foo"), waitsAtTheGate(), add("foo"), fails(), retried(), passes()},
         {kNotSaved, kNotSaved},
         initial},
        {"an add is written while the same add again finds its entry",
         {add("foo"), waitsAtTheGate(), add("foo"), passes()},
         {kDone, kDone},
         "[dup] [Straße] [ｶﾞ] [other] [foo]"},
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
        {"an update fails while the tab edits its aliases",
         {rename("other", "bar", {"x"}), waitsAtTheGate(), tabAliases("bar", "y"), fails(), passes()},
         {kNotSaved},
         "[dup] [Straße] [ｶﾞ] [other: y]"},
        {"an update and an add of the word it freed fail in one write",
         {tabAdd("qux"), waitsAtTheGate(), rename("other", "bar"), add("other"), passes(), fails(), retried(), passes()},
         {kNotSaved, kNotSaved},
         "[dup] [Straße] [ｶﾞ] [other] [qux]"},
        {"two adds fail in one write",
         {tabAdd("qux"), waitsAtTheGate(), add("foo"), add("zzz"), passes(), fails(), retried(), passes()},
         {kNotSaved, kNotSaved},
         "[dup] [Straße] [ｶﾞ] [other] [qux]"},
        {"a write of another setting fails before an add's write",
         {anotherSettingWaits(), add("foo"), fails(), passes()},
         {kDone},
         "[dup] [Straße] [ｶﾞ] [other] [foo]"},
        {"an update, then the tab's alias edit of its entry, in one write behind another setting's write",
         {anotherSettingWaits(), rename("other", "bar"), tabAliases("bar", "y"), passes(), passes()},
         {kDone},
         "[dup] [Straße] [ｶﾞ] [bar: y]"},
        {"an update fails, then an add of OTHER",
         {rename("other", "bar"), waitsAtTheGate(), add("OTHER"), fails(), passes()},
         {kNotSaved, kNotSaved},
         initial},
        // A change of the tab kept after a failed write waits for the retry: what a client is told meanwhile
        // is answered at once over the list on disk, which lacks it, and hastens no write.
        {"the tab's add fails, then a client adds the same word before the retry lands",
         {tabAdd("qux"), fails(), add("qux"), answeredWithoutAWrite(), retried(), passes()},
         {kNotSaved},
         "[dup] [Straße] [ｶﾞ] [other] [qux]"},
        {"the tab's add fails, then a client adds another spelling before the retry fails again",
         {tabAdd("qux"), fails(), add("QUX"), answeredWithoutAWrite(), retried(), fails()},
         {kNotSaved},
         "[dup] [Straße] [ｶﾞ] [other] [qux]"},
        {"the tab's delete fails, then a client lists before the retry lands",
         {tabDelete("dup"), fails(), list(), answeredWithoutAWrite(), retried(), passes()},
         {kDone},
         "[Straße] [ｶﾞ] [other]"},
        {"the tab's alias edit fails, then a client adds the entry as the disk holds it",
         {tabAliases("dup", "x"), fails(), add("dup"), answeredWithoutAWrite(), retried(), passes()},
         {kDone},
         "[dup: x] [Straße] [ｶﾞ] [other]"},
        {"the tab's alias edit fails, then a client adds another spelling of it",
         {tabAliases("dup", "x"), fails(), add("DUP"), answeredWithoutAWrite(), retried(), passes()},
         {DictionaryCommands::kExistsText},
         "[dup: x] [Straße] [ｶﾞ] [other]"},
        {"the tab's add fails, then a client lists after the retry landed",
         {tabAdd("qux"), fails(), retried(), passes(), list()},
         {kDone},
         "[dup] [Straße] [ｶﾞ] [other] [qux]"},
        {"a list while an add's write waits, then the add fails",
         {add("foo"), waitsAtTheGate(), list(), fails(), retried(), passes()},
         {kNotSaved, kDone},
         initial},
        {"the tab's changes fail twice and are written at quit",
         {tabAdd("qux"), fails(), tabAliases("qux", "q"), fails(), tabDelete("dup"), fails()},
         {},
         "[Straße] [ｶﾞ] [other] [qux: q]",
         {},
         true},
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
            t.settle();
            t.check("after a step");
        }
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        EXPECT_EQ(t.model.dictionaryTermsTakenBack(), row.takenBack);
        t.finish(row.quits);
        EXPECT_EQ(t.outcomes(), row.replies);
        EXPECT_EQ(described(t.onDisk()), row.dictionary);
    }
}

// Random runs of the same steps: MCP adds and updates, the tab's adds, alias changes and deletes, writes of
// another setting, and writes that wait and then pass or fail, or are decided before their waiter asks.
TEST(DictionaryWriteInterleaving, generatedInterleavingsKeepRepliesModelAndFileInAgreement) {
    const std::vector<std::string> clientWords = {"foo", "FOO", "zzz", "other", "Other", "dup", "bar", "ｶﾞ"};
    const std::vector<std::string> tabWords = {"foo", "zzz", "other", "bar", "qux"};
    constexpr int kRuns = 24;
    constexpr int kSteps = 14;
    for (int run = 0; run < kRuns; ++run) {
        std::mt19937 random(static_cast<std::mt19937::result_type>(9'000 + run));
        const auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
        std::string trace = "seed " + std::to_string(9'000 + run) + ":";
        SCOPED_TRACE(trace);
        Interleaving t;
        t.start();
        int tag = 0;
        int waited = 0;
        for (int i = 0; i < kSteps && !::testing::Test::HasFatalFailure(); ++i) {
            const auto& entries = t.model.dictionary();
            std::string step;
            Step change;
            switch (pick(entries.empty() ? 4 : 8)) {
                case 0:
                    step = "add";
                    change = add(clientWords[pick(clientWords.size())], pick(2) == 0 ? std::vector<std::string>{} : std::vector<std::string>{"a"});
                    break;
                case 1:
                    step = "tab add";
                    change = tabAdd(tabWords[pick(tabWords.size())]);
                    break;
                case 2:
                    if (pick(3) == 0) {
                        step = "list";
                        change = list();
                        break;
                    }
                    step = "another setting";
                    change = [](Interleaving& t) { t.model.setPlaySounds(!t.model.playSounds()); };
                    break;
                case 3:
                    step = "decide";
                    change = [passes = pick(2) == 0](Interleaving& t) {
                        if (t.gate.waiting()) {
                            t.decideNextWrite(passes);
                        }
                    };
                    break;
                case 4: {
                    const auto& entry = entries[pick(entries.size())];
                    step = "update " + entry.term;
                    change = rename(entry.term, pick(2) == 0 ? entry.term : clientWords[pick(clientWords.size())],
                                    {"u" + std::to_string(++tag)});
                    break;
                }
                case 5: {
                    const auto& entry = entries[pick(entries.size())];
                    step = "tab aliases " + entry.term;
                    change = tabAliases(entry.term, "t" + std::to_string(++tag));
                    break;
                }
                case 6: {
                    const auto& entry = entries[pick(entries.size())];
                    step = "tab delete " + entry.term;
                    change = tabDelete(entry.term);
                    break;
                }
                default:
                    step = "decide";
                    change = [](Interleaving& t) {
                        if (t.gate.waiting()) {
                            t.decideNextWrite(false);
                        }
                    };
                    break;
            }
            // A change whose write is decided before its waiter asks, when no other write is under way.
            if (step.rfind("decide", 0) != 0 && step != "another setting" && t.idle() && pick(4) == 0) {
                const bool passes = pick(2) == 0;
                step += passes ? " (saved before asked)" : " (failed before asked)";
                change = decidedBeforeItsWaiterAsks(passes, change);
            }
            // A write is not left waiting longer than a client waits for its reply.
            waited = t.gate.waiting() ? waited + 1 : 0;
            if (waited > 3) {
                step = "decide";
                change = passes();
            }
            trace += " " + step + ";";
            SCOPED_TRACE(trace);
            change(t);
            t.settle();
            t.check("after a step");
        }
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        // Half the runs end with a quit: what failed writes left, and nothing retried, is written then.
        t.finish(run % 2 == 1);
    }
}

}  // namespace
}  // namespace koravo
