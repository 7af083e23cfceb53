/*
 * Drives the dictionary tools with JSON requests against a real settings store in a temporary
 * folder. A request goes through `handle`, which reads the list through one callback, asks another
 * which entry is being edited and saves through a third. The tests then compare the JSON reply
 * with what the store holds. Updates must carry the revision, a digest of the whole list, so tests
 * take it from the stored list right before a call or keep an old one to provoke a conflict.
 */
#include "KoravoCore/mcp/dictionary_commands.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "KoravoCore/mcp/mcp_json.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/settings/settings_values.h"
#include "tests/support/repeated_text.h"
#include "tests/support/temp_dir.h"

namespace koravo {
namespace {

using json = nlohmann::json;

const Uuid kFirst = *Uuid::fromString("11111111-1111-4111-8111-111111111111");
const Uuid kSecond = *Uuid::fromString("22222222-2222-4222-8222-222222222222");

class DictionaryCommandsTest : public ::testing::Test {
protected:
    // The real stored settings: the dictionary is read and written under "dictionary".
    test::TempDir dir{"kvd"};
    std::shared_ptr<DefaultsStore> store = DefaultsStore::forDomain("mcp.dictionary.test", dir.path());
    // Counts saves made by the commands alone; `put` and `seed` go to the store directly, so a
    // test can fill the list and still expect zero.
    int writes = 0;
    // The entry the third callback reports as open in an editor; empty when there is none.
    std::optional<Uuid> editing;
    std::vector<DictionaryEntry> read;  // what the commands last read from the store
    // The read callback hands out a pointer into this fixture, so `read` has to outlive the
    // commands' use of it, and each read replaces what the pointer shows. The callbacks use the
    // members above, which are therefore declared first.
    DictionaryCommands commands{{
        [this] {
            read = readSettingsValues(*store).dictionary;
            return &read;
        },
        [this](const std::vector<DictionaryEntry>& entries) {
            saveJSON(*store, entries, "dictionary");
            ++writes;
        },
        [this] { return editing; },
    }};

    // Reads the store again instead of using `read`, so a test sees what was really saved and not
    // what the commands last looked at.
    std::vector<DictionaryEntry> stored() const { return readSettingsValues(*store).dictionary; }
    void put(const std::vector<DictionaryEntry>& entries) { saveJSON(*store, entries, "dictionary"); }

    json call(const std::string& tool, json arguments) {
        return commands.handle(json{{"name", tool}, {"arguments", std::move(arguments)}});
    }
    std::string revision() const { return DictionaryCommands::dictionaryRevision(stored()); }
    // Terms run from "term0" upward without aliases, so tests can name a seeded entry by its
    // number.
    void seed(std::size_t count) {
        std::vector<DictionaryEntry> entries;
        for (std::size_t i = 0; i < count; ++i) entries.push_back({Uuid::random(), "term" + std::to_string(i), {}});
        put(entries);
    }
};

// Replies are compared as a whole, so an error must carry this one key and nothing else.
json errorReply(const std::string& text) { return json{{"error", text}}; }

TEST(DictionaryRevision, isTheDigestOfTheSortedCompactListWithEscapedSlashes) {
    EXPECT_EQ(mcp::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(DictionaryCommands::dictionaryRevision({}), mcp::sha256Hex("[]"));
    const DictionaryEntry entry{kFirst, "TCP/IP", {"てぃーしーぴー", "a/b"}};
    // The hashed text has its keys in alphabetical order, no spaces, slashes written as \/ and
    // Japanese left as plain UTF-8. Any change in this form changes the revisions of lists it
    // touches, and clients holding an earlier one would get a conflict.
    EXPECT_EQ(DictionaryCommands::dictionaryRevision({entry}),
              mcp::sha256Hex("[{\"aliases\":[\"てぃーしーぴー\",\"a\\/b\"],\"id\":\"11111111-1111-4111-8111-111111111111\","
                             "\"term\":\"TCP\\/IP\"}]"));
}

// The tools keep what they read between calls; a change made anywhere must show in the next answer.
TEST_F(DictionaryCommandsTest, answersFollowChangesMadeBetweenCalls) {
    seed(3);
    // The reply is not used; the call gives the commands a chance to keep the list before it is
    // changed behind them.
    call("list_dictionary", json::object());
    auto entries = stored();
    entries[1].term = "Kotlin";
    put(entries);
    EXPECT_EQ(call("list_dictionary", json::object())["revision"], revision());
    EXPECT_EQ(call("add_dictionary_entry", json{{"term", "KOTLIN"}}),
              errorReply("This word already exists. List the dictionary and explicitly update its entry."));
    // The first entry is "term0", so its word becomes free. The add after it must succeed, and
    // "Term0" must then collide with the entry just added.
    entries.erase(entries.begin());
    put(entries);
    const json added = call("add_dictionary_entry", json{{"term", "term0"}});
    EXPECT_EQ(added["created"], true);
    EXPECT_EQ(added["revision"], revision());
    EXPECT_EQ(call("add_dictionary_entry", json{{"term", "Term0"}}),
              errorReply("This word already exists. List the dictionary and explicitly update its entry."));
}

TEST_F(DictionaryCommandsTest, emptyDictionaryListsNothing) {
    // The inner parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the macro argument at the commas.
    EXPECT_EQ(call("list_dictionary", json::object()),
              (json{{"entries", json::array()}, {"nextOffset", nullptr}, {"revision", mcp::sha256Hex("[]")}, {"total", 0}}));
}

TEST_F(DictionaryCommandsTest, listReturnsEntryObjectsInStoredOrder) {
    // The order here follows neither id nor term, so a listing that sorted would fail.
    put({{kSecond, "Kubernetes", {"くばねてす"}}, {kFirst, "gRPC", {}}});
    EXPECT_EQ(call("list_dictionary", json{{"limit", 1}}),
              (json{{"entries", json::array({json{{"aliases", {"くばねてす"}},
                                                  {"id", "22222222-2222-4222-8222-222222222222"},
                                                  {"term", "Kubernetes"}}})},
                    {"nextOffset", 1},
                    {"revision", revision()},
                    {"total", 2}}));
}

TEST_F(DictionaryCommandsTest, pagesWalkTheWholeList) {
    seed(250);
    struct Case {
        json arguments;
        std::size_t count;
        json next;
    };
    // `nextOffset` is the offset plus the number of entries returned, or null once the end is
    // reached: 5 + 10 gives 15, while 200 + 50 is the end of 250. Whole numbers written as 5.0 are
    // accepted. An offset at or past the end is an empty page, not an error, up to 2147483647.
    const Case cases[] = {
        {json::object(), 100, 100},
        {json{{"offset", 200}}, 50, nullptr},
        {json{{"offset", 5.0}, {"limit", 10.0}}, 10, 15},
        {json{{"offset", 250}}, 0, nullptr},
        {json{{"offset", 2147483647}}, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        const json reply = call("list_dictionary", c.arguments);
        EXPECT_EQ(reply["entries"].size(), c.count);
        EXPECT_EQ(reply["nextOffset"], c.next);
        EXPECT_EQ(reply["total"], 250);
    }
}

TEST_F(DictionaryCommandsTest, refusesBadRequestsAndPagination) {
    struct Case {
        json request;
        const char* error;
    };
    // The types of both numbers are checked before the range of the limit, so an array as offset
    // with a limit of 0 gives "Invalid pagination". An explicit null is not taken as a missing
    // value, and a request without "arguments" is refused rather than treated as empty.
    const Case cases[] = {
        {json{{"arguments", json::object()}}, "Invalid request"},
        {json{{"name", 3}, {"arguments", json::object()}}, "Invalid request"},
        {json{{"name", "list_dictionary"}, {"arguments", json::array()}}, "Invalid request"},
        {json{{"name", "list_dictionary"}}, "Invalid request"},
        {json::array(), "Invalid request"},
        {json{{"name", "ping"}, {"arguments", json::object()}}, "Unknown tool"},
        {json{{"name", "list_dictionary"}, {"arguments", {{"id", "x"}}}}, "Unknown argument"},
        {json{{"name", "list_dictionary"}, {"arguments", {{"limit", 0}}}}, "limit must be 1...100"},
        {json{{"name", "list_dictionary"}, {"arguments", {{"limit", 101}}}}, "limit must be 1...100"},
        {json{{"name", "list_dictionary"}, {"arguments", {{"limit", true}}}}, "Invalid pagination"},
        {json{{"name", "list_dictionary"}, {"arguments", {{"limit", "10"}}}}, "Invalid pagination"},
        {json{{"name", "list_dictionary"}, {"arguments", {{"limit", nullptr}}}}, "Invalid pagination"},
        {json{{"name", "list_dictionary"}, {"arguments", {{"offset", 2.5}}}}, "Invalid pagination"},
        {json{{"name", "list_dictionary"}, {"arguments", {{"offset", -1}}}}, "Invalid pagination"},
        {json{{"name", "list_dictionary"}, {"arguments", {{"offset", 2147483648LL}}}}, "Invalid pagination"},
        {json{{"name", "list_dictionary"}, {"arguments", {{"offset", json::array()}, {"limit", 0}}}}, "Invalid pagination"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.dump());
        // Goes to `handle` directly, because `call` could not build the malformed requests.
        EXPECT_EQ(commands.handle(c.request), errorReply(c.error));
    }
}

TEST_F(DictionaryCommandsTest, pageStopsAtTheByteBudget) {
    // Two entries of about 400,000 bytes fit in a page and a third does not, so the page ends at 2
    // although the default limit is 100. The second page takes up the remaining two and reaches
    // the end.
    const std::string alias(400'000, 'a');
    std::vector<DictionaryEntry> entries;
    for (int i = 0; i < 4; ++i) entries.push_back({Uuid::random(), "big" + std::to_string(i), {alias}});
    put(entries);
    const json first = call("list_dictionary", json::object());
    EXPECT_EQ(first["entries"].size(), 2u);
    EXPECT_EQ(first["nextOffset"], 2);
    const json second = call("list_dictionary", json{{"offset", 2}});
    EXPECT_EQ(second["entries"].size(), 2u);
    EXPECT_EQ(second["nextOffset"], nullptr);
}

TEST_F(DictionaryCommandsTest, entryLargerThanAPageIsAnErrorNotAnEndlessEmptyPage) {
    // The alias alone fills the whole page budget, so this entry cannot fit even on an empty page.
    // Without an error the reply would be an empty page pointing to the same offset, and a client
    // following it would loop forever.
    put({{kFirst, "small", {}}, {kSecond, "huge", {std::string(DictionaryCommands::kPageBudget, 'h')}}});
    EXPECT_EQ(call("list_dictionary", json{{"limit", 1}})["nextOffset"], 1);
    EXPECT_EQ(call("list_dictionary", json{{"offset", 1}}),
              errorReply("A dictionary entry is too large. Edit it in Koravo Voice before listing."));
}

TEST_F(DictionaryCommandsTest, addStoresATrimmedEntryWithDistinctAliases) {
    // Trimming covers the ideographic space U+3000 as well as tabs and newlines. Aliases are
    // trimmed before repeats are dropped, so the first two become one, while "K8s" and "k8s"
    // differ in case and both stay.
    const json reply = call("add_dictionary_entry",
                            json{{"term", "\u3000 Kubernetes\t\n"}, {"aliases", {" くばねてす ", "くばねてす", "K8s", "k8s"}}});
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(stored()[0].term, "Kubernetes");
    EXPECT_EQ(stored()[0].aliases, (std::vector<std::string>{"くばねてす", "K8s", "k8s"}));
    EXPECT_EQ(reply, (json{{"created", true}, {"entry", DictionaryCommands::entryObject(stored()[0])}, {"revision", revision()}}));
    EXPECT_EQ(reply["entry"]["id"], stored()[0].id.toString());
}

TEST_F(DictionaryCommandsTest, addMatchesExistingTermsBlindToCaseAndWidth) {
    put({{kFirst, "Swift", {"すいふと"}}, {kSecond, "ＡＢＣ", {}}});
    const std::string before = revision();
    struct Case {
        json arguments;
        json expected;
    };
    const std::string exists = "This word already exists. List the dictionary and explicitly update its entry.";
    // An add that repeats an entry exactly, after trimming and dropping repeated aliases, succeeds
    // without writing and returns that entry, so a client may retry it. A term that matches only
    // across case or width, or comes with other aliases, is an error. Missing aliases count as
    // none, which differs from the stored one.
    const Case cases[] = {
        {json{{"term", "Swift"}, {"aliases", {"すいふと"}}},
         json{{"created", false}, {"entry", DictionaryCommands::entryObject(stored()[0])}, {"revision", before}}},
        {json{{"term", " Swift "}, {"aliases", {"すいふと", "すいふと"}}},
         json{{"created", false}, {"entry", DictionaryCommands::entryObject(stored()[0])}, {"revision", before}}},
        {json{{"term", "swift"}, {"aliases", {"すいふと"}}}, errorReply(exists)},
        {json{{"term", "Swift"}}, errorReply(exists)},
        {json{{"term", "Swift"}, {"aliases", {"スイフト"}}}, errorReply(exists)},
        {json{{"term", "Ｓｗｉｆｔ"}, {"aliases", {"すいふと"}}}, errorReply(exists)},
        {json{{"term", "abc"}}, errorReply(exists)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        EXPECT_EQ(call("add_dictionary_entry", c.arguments), c.expected);
    }
    EXPECT_EQ(writes, 0);
}

TEST_F(DictionaryCommandsTest, refusesBadWordsAndAliasesBeforeLookingAnythingUp) {
    const std::string words = "Words must be 1...200 characters without control characters";
    // Few user-perceived characters, many bytes: each thumb is 8 bytes, each accent 2.
    std::string thumbs;
    // 124 times 8 is 992 bytes, and the nine letters added below make 1001. That is 133
    // characters, well under 200, so the refusal comes from the limit of 1000 bytes.
    for (int i = 0; i < 124; ++i) thumbs += "👍🏽";
    // Two characters to a reader, but 900,002 bytes.
    const std::string accented = "b0" + test::repeated("\u0301", 450'000);
    json thirtyOne = json::array();
    // All the same word, which would shrink to one alias; the refusal shows that the count is
    // checked before repeats are dropped.
    for (int i = 0; i < 31; ++i) thirtyOne.push_back("same");
    struct Case {
        json arguments;
        std::string error;
    };
    // The single "e" with 500 accents is one character of 1001 bytes and so just over the byte
    // limit. The zero width space U+200B is refused with the same text as a control character.
    // Several cases share one text, so a client cannot tell from it which limit was met.
    const Case cases[] = {
        {json{{"aliases", json::array()}}, "Invalid arguments"},
        {json{{"term", 5}}, "Invalid arguments"},
        {json{{"term", "x"}, {"id", "y"}}, "Invalid arguments"},
        {json{{"term", "   "}}, words},
        {json{{"term", "\u3000\n"}}, words},
        {json{{"term", std::string(201, 'a')}}, words},
        {json{{"term", thumbs + "aaaaaaaaa"}}, words},
        {json{{"term", accented}}, words},
        {json{{"term", "e" + test::repeated("\u0301", 500)}}, words},
        {json{{"term", "bell\u0007"}}, words},
        {json{{"term", "zero\u200bwidth"}}, words},
        {json{{"term", "ok"}, {"aliases", "one"}}, "aliases must be a string array"},
        {json{{"term", "ok"}, {"aliases", {"one", 2}}}, "aliases must be a string array"},
        {json{{"term", "ok"}, {"aliases", thirtyOne}}, "At most 30 aliases"},
        {json{{"term", "ok"}, {"aliases", {"fine", " "}}}, words},
        {json{{"term", "ok"}, {"aliases", {"fine", accented}}}, words},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        EXPECT_EQ(call("add_dictionary_entry", c.arguments), errorReply(c.error));
    }
    EXPECT_EQ(writes, 0);
}

TEST_F(DictionaryCommandsTest, acceptsTheLongestWordsAndThirtyAliases) {
    // 125 characters of 8 bytes: the byte limit exactly.
    std::string thumbs;
    for (int i = 0; i < 125; ++i) thumbs += "👍🏽";
    json thirty = json::array();
    // Thirty aliases but two different words: the count is allowed, and the stored list keeps each
    // word once in order of first appearance.
    for (int i = 0; i < 30; ++i) thirty.push_back(i % 2 == 0 ? "even" : "odd");
    EXPECT_EQ(call("add_dictionary_entry", json{{"term", thumbs}, {"aliases", thirty}})["created"], true);
    EXPECT_EQ(stored().back().aliases, (std::vector<std::string>{"even", "odd"}));
    EXPECT_EQ(call("add_dictionary_entry", json{{"term", std::string(200, 'a')}})["created"], true);
    // 200 characters of 3 bytes each, 600 bytes, so the character limit is the one reached here.
    EXPECT_EQ(call("add_dictionary_entry", json{{"term", test::repeated("語", 200)}})["created"], true);
}

TEST_F(DictionaryCommandsTest, fullDictionaryRefusesOnlyNewTerms) {
    seed(DictionaryCommands::kMaxEntries);
    EXPECT_EQ(call("add_dictionary_entry", json{{"term", "brand new"}}), errorReply("Dictionary is full"));
    // The search for an existing term comes before the check for a full list, so repeating a
    // stored word still gets its normal answer. The seeded entry has no aliases and neither has
    // the request, so they match exactly.
    EXPECT_EQ(call("add_dictionary_entry", json{{"term", "term7"}})["created"], false);
    EXPECT_EQ(writes, 0);
}

TEST_F(DictionaryCommandsTest, updateReplacesTheEntryInPlace) {
    put({{kFirst, "swift", {"old"}}, {kSecond, "Rust", {}}});
    // The new term differs from the old one in case alone. An entry does not collide with itself,
    // so this is allowed, and it keeps its id and its place in the list.
    const json reply = call("update_dictionary_entry", json{{"id", "11111111-1111-4111-8111-111111111111"},
                                                            {"expectedRevision", revision()},
                                                            {"term", "Swift"},
                                                            {"aliases", {"すいふと"}}});
    const DictionaryEntry updated{kFirst, "Swift", {"すいふと"}};
    EXPECT_EQ(stored().front(), updated);
    EXPECT_EQ(reply, (json{{"created", false}, {"entry", DictionaryCommands::entryObject(updated)}, {"revision", revision()}}));
    // Lower-case ids name the same entry; an unchanged entry is still written.
    const json again = call("update_dictionary_entry", json{{"id", "22222222-2222-4222-8222-222222222222"},
                                                            {"expectedRevision", revision()},
                                                            {"term", "Rust"},
                                                            {"aliases", json::array()}});
    EXPECT_EQ(again["entry"]["term"], "Rust");
    EXPECT_EQ(writes, 2);
}

TEST_F(DictionaryCommandsTest, updateChecksIdRevisionEditingAndDuplicatesInThatOrder) {
    put({{kFirst, "Swift", {}}, {kSecond, "Rust", {}}});
    const std::string current = revision();
    // The digest of an empty list: well formed, but it cannot match the two entries stored here.
    const std::string stale = DictionaryCommands::dictionaryRevision({});
    const std::string first = kFirst.toString();
    const std::string notFound = "Entry not found";
    const std::string conflict = "Revision conflict. List the dictionary again before updating.";
    const std::string edited = "This entry is being edited in Koravo Voice. Finish editing before retrying.";
    struct Case {
        json arguments;
        std::optional<Uuid> editing;
        std::string error;
    };
    // Several cases break two rules at once, and the expected text shows which is checked first.
    // An empty term beats an unknown id, an unknown id beats a stale revision, a stale revision
    // beats an entry being edited, and that beats a duplicate word. A missing revision counts as a
    // conflict. Aliases must be given, unlike in an add, where they may be left out.
    const Case cases[] = {
        {json{{"expectedRevision", stale}, {"term", "x"}, {"aliases", json::array()}}, std::nullopt, notFound},
        {json{{"id", 7}, {"expectedRevision", stale}, {"term", "x"}, {"aliases", json::array()}}, std::nullopt, notFound},
        {json{{"id", "not-a-uuid"}, {"expectedRevision", current}, {"term", "x"}, {"aliases", json::array()}}, std::nullopt, notFound},
        {json{{"id", Uuid::random().toString()}, {"expectedRevision", current}, {"term", "x"}, {"aliases", json::array()}},
         std::nullopt, notFound},
        {json{{"id", first}, {"term", "x"}, {"aliases", json::array()}}, std::nullopt, conflict},
        {json{{"id", first}, {"expectedRevision", stale}, {"term", "x"}, {"aliases", json::array()}}, kFirst, conflict},
        {json{{"id", first}, {"expectedRevision", current}, {"term", "rust"}, {"aliases", json::array()}}, kFirst, edited},
        {json{{"id", first}, {"expectedRevision", current}, {"term", "ＲＵＳＴ"}, {"aliases", json::array()}}, kSecond,
         "This word already exists"},
        {json{{"id", first}, {"expectedRevision", current}, {"term", "x"}}, std::nullopt, "aliases must be a string array"},
        {json{{"id", "nope"}, {"term", ""}, {"aliases", json::array()}}, std::nullopt,
         "Words must be 1...200 characters without control characters"},
        {json{{"id", first}, {"expectedRevision", current}, {"term", "x"}, {"aliases", json::array()}, {"extra", 1}},
         std::nullopt, "Invalid arguments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        // The commands ask for this during the call, so it must be set first. In one case the open
        // entry is the second while the first is updated, which does not block the update.
        editing = c.editing;
        EXPECT_EQ(call("update_dictionary_entry", c.arguments), errorReply(c.error));
    }
    EXPECT_EQ(writes, 0);
}

// The tab stores other spellings of one word as entries of their own; MCP answers for the first of them
// and never makes a second entry of the same term.
TEST_F(DictionaryCommandsTest, spellingsTheTabStoredTieBreakOnTheFirstAndNeverBecomeTwins) {
    const Uuid third = *Uuid::fromString("33333333-3333-4333-8333-333333333333");
    const std::string exists = "This word already exists";
    const std::string addExists = "This word already exists. List the dictionary and explicitly update its entry.";
    struct Case {
        const char* name;
        std::string tool;
        std::optional<Uuid> target;  // an update's entry
        std::string term;
        std::vector<std::string> termsAfter;
        std::optional<std::string> error;
        std::optional<Uuid> answeredBy;  // the entry in a successful reply
    };
    // A lookup blind to case finds "dup" first. An update may keep the entry's own exact spelling,
    // so the second entry stays "DUP", but it may not move to "dup" or "Dup". An add of "dup"
    // equals the first match and is answered by it, while an add of "DUP" is compared with that
    // same first match, differs in spelling and is refused, although an entry "DUP" exists.
    const Case cases[] = {
        {"update to the other spelling", "update_dictionary_entry", kSecond, "dup", {"dup", "DUP", "x"}, exists, {}},
        {"update to a third spelling", "update_dictionary_entry", kSecond, "Dup", {"dup", "DUP", "x"}, exists, {}},
        {"update of the first to the second's spelling", "update_dictionary_entry", kFirst, "DUP", {"dup", "DUP", "x"}, exists, {}},
        {"update keeping its own spelling", "update_dictionary_entry", kSecond, "DUP", {"dup", "DUP", "x"}, {}, kSecond},
        {"update of the first keeping its own", "update_dictionary_entry", kFirst, "dup", {"dup", "DUP", "x"}, {}, kFirst},
        {"update of another entry to either spelling", "update_dictionary_entry", third, "DUP", {"dup", "DUP", "x"}, exists, {}},
        {"add of the first spelling", "add_dictionary_entry", {}, "dup", {"dup", "DUP", "x"}, {}, kFirst},
        {"add of the second spelling", "add_dictionary_entry", {}, "DUP", {"dup", "DUP", "x"}, addExists, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored again for each case, since a successful update writes; the revision below is
        // taken from this list.
        put({{kFirst, "dup", {}}, {kSecond, "DUP", {}}, {third, "x", {}}});
        json arguments{{"term", c.term}, {"aliases", json::array()}};
        if (c.target) {
            arguments["id"] = c.target->toString();
            arguments["expectedRevision"] = revision();
        }
        const json reply = call(c.tool, arguments);
        if (c.error) {
            EXPECT_EQ(reply, errorReply(*c.error));
        } else {
            EXPECT_EQ(reply["entry"]["id"], c.answeredBy->toString()) << reply.dump();
        }
        std::vector<std::string> terms;
        for (const auto& entry : stored()) terms.push_back(entry.term);
        EXPECT_EQ(terms, c.termsAfter);
    }
}

// Any run of adds and updates, over a list that starts with two spellings of one word, leaves no two
// entries with the same term.
TEST_F(DictionaryCommandsTest, noRunOfAddsAndUpdatesStoresOneTermTwice) {
    put({{kFirst, "dup", {}}, {kSecond, "DUP", {}}});
    const std::vector<std::string> words{"dup", "DUP", "Dup", "ｄｕｐ", "ＤＵＰ", "other", "OTHER", "third"};
    // A fixed seed makes a failing run repeat with the same standard library, and the step number
    // in the message then leads back to the same state.
    std::mt19937 random(20261218);
    // `count` must be at least 1, as the subtraction would wrap around at 0. The list starts with
    // two entries and nothing here deletes any, so picking from it is valid.
    const auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
    int updated = 0;
    for (int step = 0; step < 400; ++step) {
        const auto before = stored();
        const std::string& term = words[pick(words.size())];
        json reply;
        // About one step in three adds and the others update.
        if (pick(3) == 0) {
            reply = call("add_dictionary_entry", json{{"term", term}});
        } else {
            // The revision is taken fresh at each step; an old one would end in a conflict before
            // the duplicate check under test.
            reply = call("update_dictionary_entry", json{{"id", before[pick(before.size())].id.toString()},
                                                         {"expectedRevision", revision()},
                                                         {"term", term},
                                                         {"aliases", json::array()}});
            updated += reply.contains("error") ? 0 : 1;
        }
        std::set<std::string> terms;
        for (const auto& entry : stored()) {
            // The set compares exact bytes, so "dup" and "DUP" from the starting list may stand
            // side by side while a second "dup" fails.
            EXPECT_TRUE(terms.insert(entry.term).second) << "step " << step << ": " << term << " made a second " << entry.term;
        }
        // One duplicate stays in the list and would be reported again at each later step, so the
        // run ends at the first.
        if (testing::Test::HasFailure()) {
            break;
        }
    }
    // If every update were refused, the list would hold no duplicates for the wrong reason and the
    // loop would prove nothing.
    EXPECT_GT(updated, 0) << "the run never got past the duplicate check";
}

TEST_F(DictionaryCommandsTest, updateAfterAnotherClientsAddNeedsAFreshRevision) {
    put({{kFirst, "Swift", {}}});
    // Taken before the add, so it describes a list without "Rust". The revision covers the whole
    // list, and adding another entry is enough to make it stale even though "Swift" has not
    // changed.
    const std::string seen = call("list_dictionary", json::object())["revision"];
    call("add_dictionary_entry", json{{"term", "Rust"}});
    const json update = {{"id", kFirst.toString()}, {"expectedRevision", seen}, {"term", "SwiftUI"}, {"aliases", json::array()}};
    EXPECT_EQ(call("update_dictionary_entry", update),
              errorReply("Revision conflict. List the dictionary again before updating."));
    // Nothing but the revision is replaced, which shows that the refusal came from it and that
    // listing again is enough to recover.
    json retry = update;
    retry["expectedRevision"] = call("list_dictionary", json::object())["revision"];
    EXPECT_EQ(call("update_dictionary_entry", retry)["entry"]["term"], "SwiftUI");
}

}  // namespace
}  // namespace koravo
