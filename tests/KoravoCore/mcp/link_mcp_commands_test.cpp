/*
 * Drives the link tools list_links, add_link and update_link through handle() and compares whole
 * JSON replies, with the links held in a SQLite file in a temporary folder. Two plain tests pin
 * the bytes that the revision digest is made from. The fixture tests share one store between the
 * test and the tools, so rows can be put in behind the tools' back and the reply checked against a
 * new query. The damage tests prepare the file, its lock or the disk before the store opens it,
 * then check what the tools answer and whether the old file was set aside. An update needs the
 * revision of the latest list or write, so tests that update read it first.
 */
#include "KoravoCore/mcp/link_mcp_commands.h"

#include <gtest/gtest.h>

#include "KoravoCore/links/saved_link_url.h"
#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/mcp/mcp_json.h"
#include "tests/KoravoCore/links/captured_debug_log.h"
#include "tests/KoravoCore/links/full_disk.h"
#include "tests/support/debug_log_lines.h"
#include "tests/support/repeated_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unreadable_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace koravo {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// A refusal is an object with this one key, so comparing the whole reply also proves that no
// entry, revision or page came along with the error.
json errorReply(const std::string& text) { return json{{"error", text}}; }

// The members depend on each other in the order they are declared: the folder must exist before
// the store opens its file, and the commands hold on to the store. Destruction runs the other way,
// so the store lets go of the file before the folder goes.
class LinkMCPCommandsTest : public ::testing::Test {
protected:
    test::TempDir dir{"kvk"};
    LinkStore store{dir / "links.sqlite"};
    LinkMCPCommands commands{store};

    // Builds a well-formed request around the arguments. Tests of malformed requests call
    // commands.handle directly, because this wrapper cannot leave out the name or the arguments.
    json call(const std::string& tool, json arguments) {
        return commands.handle(json{{"name", tool}, {"arguments", std::move(arguments)}});
    }
    // Digests a new query and not the list the store keeps. Comparing a reply's revision with this
    // one therefore shows whether the tools answered from rows that had gone stale.
    std::string revision() { return LinkMCPCommands::revision(store.query(LinkStore::kSelectAll)); }
    // Writes through the store and so passes by the checks of add_link, which lets tests plant
    // links that the tool would refuse. The URL must be one that normalize accepts, since its
    // result is dereferenced unchecked. The id comes back as text because the tools carry ids as
    // JSON strings, and an empty string means the insert failed.
    std::string add(const std::string& name, const std::string& url, std::vector<std::string> aliases = {},
                    std::optional<std::string> profile = std::nullopt) {
        // The check below is an EXPECT because an ASSERT returns without a value and cannot stand
        // in a function that returns a string.
        const auto link = store.insert(name, aliases, *SavedLinkURL::normalize(url), profile);
        EXPECT_TRUE(link);
        return link ? std::to_string(link->id) : "";
    }
};

TEST(LinkRevision, isTheDigestOfAllLinksInIdOrderWithSortedKeys) {
    test::TempDir dir("kvk");
    LinkStore store(dir / "links.sqlite");
    store.insert("Docs", {"ドキュメント"}, *SavedLinkURL::normalize("https://example.com/a"), std::nullopt);
    store.insert("Mail", {}, *SavedLinkURL::normalize("mail.example.com"), "Work");
    store.recordUse(2);  // most used first in the store, but the digest goes by id
    // The expected text is spelled out by hand, so a change in the writer cannot hide in both
    // sides. It fixes the key order, the escaped slashes, the raw UTF-8, null for a missing
    // profile and an empty array for no aliases. Any change to these bytes alters the revision of
    // every stored table that holds links.
    EXPECT_EQ(LinkMCPCommands::revision(store.query(LinkStore::kSelectAll)),
              mcp::sha256Hex(R"([{"aliases":["ドキュメント"],"id":"1","name":"Docs","profile":null,"url":"https:\/\/example.com\/a"},)"
                             R"({"aliases":[],"id":"2","name":"Mail","profile":"Work","url":"https:\/\/mail.example.com"}])"));
}

// The revision digests each link as the JSON writer writes it; the direct writing must give the same bytes.
TEST(LinkEncoding, isTheCompactJsonOfTheLinkObject) {
    // The URL goes through WebAddress::parse and is dereferenced, so each address in the table
    // below must parse. The id and the last number are the same for all, which leaves the strings
    // as the only thing that varies.
    const auto link = [](std::string name, std::vector<std::string> aliases, const char* url, std::optional<std::string> profile) {
        return LinkStore::Link{42, std::move(name), std::move(aliases), *WebAddress::parse(url), std::move(profile), 3};
    };
    // The rows cover what an escaping routine can get wrong: quotes, backslashes, slashes, named
    // and numbered control characters, DEL, characters of up to four bytes, and a profile that is
    // empty as opposed to absent. The length 21 is passed because the text has a NUL inside, where
    // a plain C string would end; it counts the 20 characters and the literal's closing NUL.
    const LinkStore::Link links[] = {
        link("Docs", {}, "https://example.com/a/b?c=d#e", std::nullopt),
        link("\"quoted\" \\ back/slash", {"ドキュメント", "a\nb\tc\rd"}, "https://example.com", "Profile 1"),
        link(std::string("bell\x07 nul\x00 esc\x1b del\x7f", 21), {"\b\f", "\x1f"}, "https://xn--wgv71a.example/%E3%81%82",
             std::string("\x01")),
        link("絵文字 😀 é\u0301", {}, "http://localhost:8080/", ""),
    };
    for (const auto& l : links) {
        // The name goes into the trace because all rows have the same id, which would not tell a
        // failing one from the others.
        SCOPED_TRACE(l.name);
        EXPECT_EQ(LinkMCPCommands::encodedLink(l), mcp::compactJSON(LinkMCPCommands::linkObject(l)));
    }
}

TEST_F(LinkMCPCommandsTest, listsLinksInIdOrderWithPaging) {
    add("Docs", "https://example.com/docs", {"ドキュメント"});
    add("Mail", "https://mail.example.com", {}, "Work");
    // Use moves Mail ahead in the store's own order. The reply below still has id 1 first, so
    // paging does not shift when a link is opened between two pages.
    store.recordUse(2);
    EXPECT_EQ(call("list_links", json::object()),
              (json{{"entries",
                     {json{{"aliases", {"ドキュメント"}}, {"id", "1"}, {"name", "Docs"}, {"profile", nullptr}, {"url", "https://example.com/docs"}},
                      json{{"aliases", json::array()}, {"id", "2"}, {"name", "Mail"}, {"profile", "Work"}, {"url", "https://mail.example.com"}}}},
                    {"nextOffset", nullptr},
                    {"revision", revision()},
                    {"total", 2}}));
    // A whole number written as 1.0 is taken as an offset, while 5.5 is refused in the next test.
    // With two links, offset 1 and limit 1 give the second link, and as 1 + 1 reaches the total
    // there is no next offset. From offset 0 the same limit leaves one link over, so nextOffset is
    // 1. An offset past the end gives an empty page and no error.
    const json page = call("list_links", json{{"offset", 1.0}, {"limit", 1}});
    EXPECT_EQ(page["entries"].size(), 1u);
    EXPECT_EQ(page["entries"][0]["id"], "2");
    EXPECT_EQ(page["nextOffset"], nullptr);
    EXPECT_EQ(call("list_links", json{{"limit", 1}})["nextOffset"], 1);
    EXPECT_EQ(call("list_links", json{{"offset", 9}})["entries"], json::array());
}

TEST_F(LinkMCPCommandsTest, refusesBadRequestsAndPagination) {
    struct Case {
        json request;
        const char* error;
    };
    // The cases go from the outside in: the shape of the request, the tool's name, the argument
    // names, then the values. A boolean and a numeric string are both refused as offsets, so
    // neither is converted silently. The limit has an error of its own that states its range.
    const Case cases[] = {
        {json{{"arguments", json::object()}}, "Invalid request"},
        {json{{"name", "list_links"}, {"arguments", nullptr}}, "Invalid request"},
        {json{{"name", "open_link"}, {"arguments", json::object()}}, "Unknown tool"},
        {json{{"name", "list_links"}, {"arguments", {{"cursor", 1}}}}, "Unknown argument"},
        {json{{"name", "list_links"}, {"arguments", {{"offset", 5.5}}}}, "Invalid pagination"},
        {json{{"name", "list_links"}, {"arguments", {{"offset", true}}}}, "Invalid pagination"},
        {json{{"name", "list_links"}, {"arguments", {{"offset", "5"}}}}, "Invalid pagination"},
        {json{{"name", "list_links"}, {"arguments", {{"offset", -1}}}}, "Invalid pagination"},
        {json{{"name", "list_links"}, {"arguments", {{"limit", 0}}}}, "limit must be 1...100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.dump());
        EXPECT_EQ(commands.handle(c.request), errorReply(c.error));
    }
}

TEST_F(LinkMCPCommandsTest, pagesOfSlashHeavyLinksFitTheFrameAsSent) {
    // Each slash is sent as two bytes, so these links are half as large again on the wire.
    std::string slashes;
    // Gives 8,000 characters, 4,000 of them slashes, which become 12,000 bytes when sent. A
    // hundred such links come to about 1.2 MB, while each URL stays under 8,192 characters.
    for (int i = 0; i < 4000; ++i) slashes += "a/";
    // One transaction around the hundred inserts saves a commit for each.
    store.transaction([&] {
        for (int i = 0; i < 100; ++i) add("Link " + std::to_string(i), "https://example.com/" + std::to_string(i) + "/" + slashes);
        return 0;
    });
    std::size_t listed = 0;
    json next = 0;
    while (!next.is_null()) {
        // Each round asks from the offset the last reply gave, as a client would, and sets no
        // limit so that the tool itself decides where the page must end.
        const json page = call("list_links", json{{"offset", next}});
        ASSERT_TRUE(page.contains("entries")) << page.dump().substr(0, 200);
        EXPECT_LE(mcp::compactJSON(page).size(), DictionarySocket::kMaxMessageBytes);
        // An empty page with a next offset would keep this loop going without progress, so it ends
        // the test here.
        ASSERT_FALSE(page["entries"].empty());
        listed += page["entries"].size();
        next = page["nextOffset"];
        if (!next.is_null()) {
            // The next offset must equal the number of links received so far. A smaller one would
            // repeat links and a larger one would skip some.
            EXPECT_EQ(next, listed);
        }
    }
    EXPECT_EQ(listed, 100u);
    EXPECT_LT(call("list_links", json::object())["entries"].size(), 100u) << "one page cannot hold them all";
}

// A row too large for any page (written before the limits held, or by another program) is left out
// like an unreadable one: the others still list, and its name stays taken.
TEST_F(LinkMCPCommandsTest, aRowTooLargeForAPageHidesOnlyItself) {
    const std::string before = add("Before", "https://before.example");
    std::vector<std::string> aliases;
    // Thirty aliases of 40,000 letters make about 1.2 MB. The letters start again at 'a' for i =
    // 26, so the number at the end is what keeps those aliases distinct from the earlier ones.
    for (int i = 0; i < 30; ++i) aliases.push_back(std::string(40'000, static_cast<char>('a' + i % 26)) + std::to_string(i));
    const std::string huge = add("Huge", "https://example.com", aliases);
    // Each combining mark is two bytes in UTF-8 and six characters once percent-encoded, so the
    // stored address is about 1.8 million characters long.
    const std::string marks = add("Marks", "https://u.example/u" + test::repeated("\u0301", 300'000));
    const std::string after = add("After", "https://after.example");

    test::CapturedDebugLog log;
    // The limit of 1 matters as well as the full list: an oversized row must be gone before the
    // total is counted and the page is cut, whatever the page size.
    for (const json& arguments : {json::object(), json{{"limit", 1}}}) {
        SCOPED_TRACE(arguments.dump());
        const json listed = call("list_links", arguments);
        ASSERT_TRUE(listed.contains("entries")) << listed.dump().substr(0, 200);
        EXPECT_EQ(listed["total"], 2);
        EXPECT_EQ(listed["entries"][0]["id"], before);
    }
    // Offset 1 is the last link although two hidden rows lie between it and the first, so offsets
    // count listed links and not rows of the table.
    EXPECT_EQ(call("list_links", json{{"offset", 1}})["entries"][0]["id"], after);
    for (const auto& id : {huge, marks}) {
        // At least one line is asked for and no exact number, since the calls above may each read
        // the table.
        EXPECT_GE(log.count("[Links] 読めない行を飛ばした: id " + id), 1) << log.text().substr(0, 500);
    }
    EXPECT_EQ(call("add_link", json{{"name", "Marks"}, {"url", "https://n.example"}}),
              errorReply("This name already exists. List links and explicitly update its ID."));
}

// Each skipped row's line names the place that left it out: the store for a row it cannot read, the
// snapshot for one too large for a page.
TEST_F(LinkMCPCommandsTest, skippedRowLinesNameTheirWriter) {
    const std::string bad = add("Bad", "https://bad.example");
    const std::string huge = add("Marks", "https://u.example/u" + test::repeated("\u0301", 300'000));
    // SQLite stores the bytes of a blob cast to TEXT without checking them, and the byte FF cannot
    // occur in UTF-8. This makes a name that the store cannot read while the row itself stays in
    // place.
    ASSERT_TRUE(store.execute("UPDATE links SET name = CAST(X'4261FF64' AS TEXT) WHERE name = 'Bad'"));
    const test::TempDir logs("kvlog");
    // The log reader has to exist before the list call, because that call is what writes the
    // lines.
    const test::DebugLogLines log(logs.path());
    ASSERT_EQ(call("list_links", json::object())["total"], 0);
    std::map<std::string, std::string> sources;
    for (const std::string& line : log.lines()) {
        for (const std::string& id : {bad, huge}) {
            // Matching the end of the line keeps ids apart: a line for id 12 does not end in "id
            // 1". A row reported more than once keeps the source of its last line.
            if (line.ends_with("[Links] 読めない行を飛ばした: id " + id)) sources[id] = test::loggedSource(line);
        }
    }
    EXPECT_EQ(sources, (std::map<std::string, std::string>{{bad, "link_store"}, {huge, "link_snapshot"}}));
}

// The limits count the address as it is stored and listed: each character that is not ASCII is
// percent-encoded byte by byte, so an emoji counts 12 and the typed length says little.
TEST_F(LinkMCPCommandsTest, urlLimitsCountTheStoredForm) {
    const std::string head = "https://u.example/";
    // Fills up to an exact total length. The head has 18 characters, so 8,192 takes 8,174 copies.
    // This holds for a filler that is stored as one character, which is why the accented cases
    // below give their counts themselves.
    const auto url = [&](std::size_t characters, const std::string& each) {
        return head + test::repeated(each, static_cast<int>(characters - head.size()));
    };
    struct Case {
        const char* name;
        std::string url;
        bool accepted;
    };
    // An accented e is two bytes and so six characters once encoded: 18 + 1,362 * 6 = 8,190, and
    // two more letters reach 8,192 exactly while three go one over. The emoji address is 8,192
    // characters as typed, but 18 + 8,174 * 12 = 98,106 as stored.
    const Case cases[] = {
        {"8,192 characters", url(8192, "a"), true},
        {"8,193 characters", url(8193, "a"), false},
        {"8,192 characters once encoded", head + test::repeated("\u00E9", 1362) + "aa", true},
        {"8,193 characters once encoded", head + test::repeated("\u00E9", 1362) + "aaa", false},
        {"8,192 typed emoji, 98,106 characters once encoded", head + test::repeated("\U0001F600", 8174), false},
        {"300,000 combining marks in a 600 KB request", "https://u.example/u" + test::repeated("\u0301", 300'000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name serves as the link's name too, so the names must differ and keep to the
        // rules for names; otherwise a refusal could come from the name and not from the URL.
        const json reply = call("add_link", json{{"name", c.name}, {"url", c.url}});
        if (!c.accepted) {
            EXPECT_EQ(reply, errorReply("Supply a name and a valid http/https URL (up to 8192 characters)"));
            continue;
        }
        ASSERT_TRUE(reply.contains("entry")) << reply.dump().substr(0, 200);
        EXPECT_LE(reply["entry"]["url"].get<std::string>().size(), 8192u);
    }
    const json listed = call("list_links", json::object());
    // Two of the six cases are accepted, so a total of 2 also shows that the refused ones left no
    // row behind.
    ASSERT_EQ(listed["total"], 2);
    for (const json& entry : listed["entries"]) EXPECT_LE(entry["url"].get<std::string>().size(), 8192u);
}

// Whatever the list shows is taken back as it is: a link at the limit once encoded, and one stored
// before the limits counted the encoded form.
TEST_F(LinkMCPCommandsTest, aListedUrlSentBackUnchangedIsAccepted) {
    const std::string atLimit = add("At the limit", "https://u.example/" + test::repeated("\u00E9", 1362) + "aa");
    // This goes in through the store, where the limit of the tools does not apply. Its address is
    // 98,106 characters long once encoded.
    const std::string older = add("Older", "https://e.example/" + test::repeated("\U0001F600", 8174));
    for (const std::string& id : {atLimit, older}) {
        SCOPED_TRACE(id);
        // Listed anew in each round because the first update changes the revision, and the second
        // would be refused as a conflict with the old one.
        const json listed = call("list_links", json::object());
        ASSERT_EQ(listed["total"], 2) << listed.dump().substr(0, 200);
        json entry;
        for (const json& e : listed["entries"]) {
            if (e["id"] == id) entry = e;
        }
        ASSERT_TRUE(entry.is_object());
        // The name and the aliases change while the URL goes back just as listed, so the update
        // has real work to do and the address is still checked on the way.
        const json updated = call("update_link", json{{"id", id}, {"expectedRevision", listed["revision"]},
                                                      {"name", entry["name"].get<std::string>() + " renamed"},
                                                      {"url", entry["url"]}, {"aliases", {"kept " + id}}});
        ASSERT_TRUE(updated.contains("entry")) << updated.dump().substr(0, 200);
        EXPECT_EQ(updated["entry"]["url"], entry["url"]);
        EXPECT_EQ(updated["entry"]["aliases"], json::array({"kept " + id}));
    }
    const json listed = call("list_links", json::object());
    // Older has the higher id and so stands second in the list. The same address that its own
    // update accepted is refused for a new link.
    EXPECT_EQ(call("add_link", json{{"name", "Copy"}, {"url", listed["entries"][1]["url"]}}),
              errorReply("Supply a name and a valid http/https URL (up to 8192 characters)"))
        << "only the link's own address passes over the limits";
}

// The largest link the rules take still goes out in one reply and one page.
TEST_F(LinkMCPCommandsTest, theLargestAcceptedLinkFitsAReplyAndAPage) {
    // An accented e of two bytes and 499 marks of two bytes each make the 1,000. A similar text of
    // 1,001 bytes is refused in addRefusesInvalidAndConflictingLinks, so names have a byte limit
    // besides the one in characters.
    const std::string heavy = "\u00E9" + test::repeated("\u0301", 499);  // one character of 1,000 bytes
    const json aliases = [&] {
        json list = json::array();
        // 998 bytes and two letters that set the aliases apart.
        const std::string base = "\u00E9" + test::repeated("\u0301", 498);
        // The two letters run from "aa" to "az" for the first 26 aliases and from "ba" to "bd" for
        // the last four. Without them all thirty would be duplicates and fold into one.
        for (int i = 0; i < 30; ++i) {
            list.push_back(base + static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26));
        }
        return list;
    }();
    // Each slash goes out escaped, as two bytes.
    const std::string url = "https://u.example/" + test::repeated("/", 8174);
    const json reply = call("add_link", json{{"name", heavy}, {"url", url}, {"aliases", aliases}, {"profile", heavy}});
    ASSERT_TRUE(reply.contains("entry")) << reply.dump().substr(0, 300);
    // Name, profile, thirty aliases and the address add up to 1,000 + 1,000 + 30,000 + 16,369
    // bytes, about 48 KB before keys and punctuation. Raising any of the limits for links makes
    // this sum grow against the frame size.
    EXPECT_LE(mcp::compactJSON(reply).size(), DictionarySocket::kMaxMessageBytes);
    const json listed = call("list_links", json::object());
    ASSERT_EQ(listed["total"], 1) << listed.dump().substr(0, 300);
    EXPECT_EQ(listed["entries"][0], reply["entry"]);
}

TEST_F(LinkMCPCommandsTest, addStoresANormalisedLinkOnceAndRetriesAreAnswered) {
    // Each value needs tidying: the name has blanks around it, the URL has no scheme, and "DOCS"
    // repeats "Docs" in other letters. Of two such aliases the first spelling is kept.
    const json arguments = {{"name", " Team Docs "}, {"url", "docs.example.com/team"}, {"aliases", {"Docs", "DOCS", "てぃーむ"}}};
    const json first = call("add_link", arguments);
    const auto links = store.query(LinkStore::kSelectAll);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(first, (json{{"created", true}, {"entry", LinkMCPCommands::linkObject(links[0])}, {"revision", revision()}}));
    EXPECT_EQ(first["entry"]["url"], "https://docs.example.com/team");
    EXPECT_EQ(first["entry"]["name"], "Team Docs");
    EXPECT_EQ(first["entry"]["aliases"], json::array({"Docs", "てぃーむ"}));

    // The raw arguments are sent again, not the tidied ones, so the tool has to normalise them
    // before it can see that the link is already there. A client that lost the first reply gets
    // the same entry and revision and no second row.
    const json again = call("add_link", arguments);
    EXPECT_EQ(again, (json{{"created", false}, {"entry", first["entry"]}, {"revision", first["revision"]}}));
    EXPECT_EQ(store.query(LinkStore::kSelectAll).size(), 1u);
}

// The tools keep what they read between calls; every way the table can change must show in the next one.
TEST_F(LinkMCPCommandsTest, answersFollowEveryWriteToTheTable) {
    add("Docs", "https://example.com/docs");
    // Use is no part of the digest, so recording it must leave the revision as it was even though
    // the row has changed.
    store.recordUse(1);
    EXPECT_EQ(call("list_links", json::object())["revision"], revision());

    const json added = call("add_link", json{{"name", "Mail"}, {"url", "https://mail.example.com"}});
    EXPECT_EQ(added["revision"], revision());
    // Compares the store's kept list with a new query, order included.
    EXPECT_EQ(store.links(), store.query(LinkStore::kSelectAll)) << "the added row stands where a full read puts it";

    add("Wiki", "https://wiki.example.com");  // the app's own write outside the tools
    EXPECT_EQ(call("list_links", json::object())["total"], 3);

    {
        // The inner scope closes the second connection before the next call, so the tools have to
        // notice the change in the file itself and cannot learn of it from this store.
        LinkStore other(dir / "links.sqlite");  // another program's connection
        other.insert("Chat", {"talk"}, *SavedLinkURL::normalize("https://chat.example.com"), std::nullopt);
    }
    const json listed = call("list_links", json::object());
    EXPECT_EQ(listed["total"], 4);
    EXPECT_EQ(listed["revision"], revision());
    // The conflict exists only with the row written by the other connection, which proves that the
    // check for taken names reads current rows just as the list does.
    EXPECT_EQ(call("add_link", json{{"name", "Talk"}, {"url", "https://talk.example.com"}, {"aliases", {"talk"}}}),
              errorReply("A name or alias belongs to another saved link. Choose a distinct name or alias."));
    const json fifth = call("add_link", json{{"name", "News"}, {"url", "https://news.example.com"}});
    EXPECT_EQ(fifth["revision"], revision());
    EXPECT_EQ(store.links(), store.query(LinkStore::kSelectAll)) << "another writer's row is read, not missed";
}

// The tools read through the store's own list while it holds the table, so each time the store reads
// it again (the links tab opening) or puts in an added row, the tools must find their links anew.
TEST_F(LinkMCPCommandsTest, theToolsFollowTheStoresListWhenItIsReadAgainOrGrows) {
    const std::string docs = add("Docs", "https://example.com/docs", {"manual"});
    add("Mail", "https://mail.example.com");
    const json first = call("list_links", json::object());
    ASSERT_EQ(first["total"], 2);

    // Nothing in the table has changed, so the whole reply must be the same as before, revision
    // included. That revision is then used for the update below.
    store.reload();
    EXPECT_EQ(call("list_links", json::object()), first);
    // This finds a link by its id right after the list was read again, when anything the tools
    // remembered from the former list would be out of date.
    const json updated = call("update_link", json{{"id", docs}, {"expectedRevision", first["revision"]}, {"name", "Docs"},
                                                  {"url", "https://example.com/v2"}, {"aliases", {"manual"}}});
    EXPECT_EQ(updated["entry"]["url"], "https://example.com/v2");
    EXPECT_EQ(updated["revision"], revision());

    // Each add grows the store's list past the room it had, and the next call reads the names it holds.
    for (const char* name : {"Wiki", "Chat", "News"}) {
        SCOPED_TRACE(name);
        const json added = call("add_link", json{{"name", name}, {"url", std::string("https://") + name + ".example.com"}});
        EXPECT_EQ(added["created"], true);
        EXPECT_EQ(added["revision"], revision());
        // The repeated add looks up the name that was just put in. It must find the new row and
        // return the same entry instead of adding another or reporting a conflict.
        const json again = call("add_link", json{{"name", name}, {"url", std::string("https://") + name + ".example.com"}});
        EXPECT_EQ(again, (json{{"created", false}, {"entry", added["entry"]}, {"revision", added["revision"]}}));
    }
    // The alias belongs to the first link and differs in case, so names held since before the list
    // grew must still be found too.
    EXPECT_EQ(call("add_link", json{{"name", "Other"}, {"url", "https://other.example.com"}, {"aliases", {"MANUAL"}}}),
              errorReply("A name or alias belongs to another saved link. Choose a distinct name or alias."));
    const json listed = call("list_links", json::object());
    EXPECT_EQ(listed["total"], 5);
    EXPECT_EQ(listed["revision"], revision());
    EXPECT_EQ(listed["entries"][0]["url"], "https://example.com/v2");
    EXPECT_EQ(listed["entries"][4]["name"], "News");
}

TEST_F(LinkMCPCommandsTest, addRefusesInvalidAndConflictingLinks) {
    add("Docs", "https://example.com/docs", {"manual"});
    const std::string before = revision();
    const std::string names = "Names and aliases must be 1...200 characters without control characters";
    const std::string url = "Supply a name and a valid http/https URL (up to 8192 characters)";
    const std::string conflict = "A name or alias belongs to another saved link. Choose a distinct name or alias.";
    json tooManyAliases = json::array();
    // Thirty-one short and distinct aliases, one more than allowed, so that the count is the one
    // rule they break.
    for (int i = 0; i < 31; ++i) tooManyAliases.push_back("a" + std::to_string(i));
    struct Case {
        json arguments;
        std::string error;
    };
    // An unexpected id gets the same answer as a bad URL. The alias of one letter and 500 marks is
    // a single character but 1,001 bytes, so it breaks the byte limit and not the 200 characters.
    // Names are compared without regard to case, width or spaces: "ＤＯＣＳ" and "D O C S" both meet
    // "Docs". A name that equals another link's name is told to update that link, while a clash
    // that involves an alias gets the conflict text. "docs" with the same URL and aliases is no
    // retry, because its spelling differs.
    const Case cases[] = {
        {json{{"url", "https://a.example"}}, url},
        {json{{"name", "A"}}, url},
        {json{{"name", "A"}, {"url", "ftp://a.example"}}, url},
        {json{{"name", "A"}, {"url", "https://exa\\mpl\u200Be.com"}}, url},
        {json{{"name", "A"}, {"url", "https://ex`ampleü.com"}}, url},
        {json{{"name", "A"}, {"url", "https://a.example/" + std::string(8200, 'x')}}, url},
        {json{{"name", "A"}, {"url", "https://a.example"}, {"id", "1"}}, url},
        {json{{"name", "  "}, {"url", "https://a.example"}}, names},
        {json{{"name", "A\u0001"}, {"url", "https://a.example"}}, names},
        {json{{"name", "b0" + test::repeated("\u0301", 450'000)}, {"url", "https://a.example"}}, names},
        {json{{"name", "A"}, {"url", "https://a.example"}, {"aliases", {"e" + test::repeated("\u0301", 500)}}}, names},
        {json{{"name", "!!"}, {"url", "https://a.example"}}, "Names must contain a letter or digit"},
        {json{{"name", "A"}, {"url", "https://a.example"}, {"aliases", "b"}}, "aliases must be a string array"},
        {json{{"name", "A"}, {"url", "https://a.example"}, {"aliases", tooManyAliases}}, "At most 30 aliases"},
        {json{{"name", "A"}, {"url", "https://a.example"}, {"aliases", {"b,c"}}},
         "Aliases cannot contain commas or consist only of punctuation"},
        {json{{"name", "A"}, {"url", "https://a.example"}, {"aliases", {"・。!"}}},
         "Aliases cannot contain commas or consist only of punctuation"},
        {json{{"name", "A"}, {"url", "https://a.example"}, {"profile", 3}}, "profile must be a string or null"},
        {json{{"name", "A"}, {"url", "https://a.example"}, {"profile", " "}}, names},
        {json{{"name", "ＤＯＣＳ"}, {"url", "https://other.example"}}, "This name already exists. List links and explicitly update its ID."},
        {json{{"name", "docs"}, {"url", "https://example.com/docs"}, {"aliases", {"manual"}}},
         "This name already exists. List links and explicitly update its ID."},
        {json{{"name", "Manual"}, {"url", "https://a.example"}}, conflict},
        {json{{"name", "A"}, {"url", "https://a.example"}, {"aliases", {"D O C S"}}}, conflict},
    };
    for (const auto& c : cases) {
        // Cut short because one of the cases carries a name of 900 KB.
        SCOPED_TRACE(c.arguments.dump().substr(0, 120));
        EXPECT_EQ(call("add_link", c.arguments), errorReply(c.error));
    }
    // One check after the loop is enough: had any refused case written a row, the digest would
    // differ.
    EXPECT_EQ(revision(), before);
}

TEST_F(LinkMCPCommandsTest, fullCatalogRefusesOnlyNewNames) {
    store.transaction([&] {
        for (int i = 0; i < 10'000; ++i) {
            // Plain SQL fills the table without the tools' checks, and the single transaction
            // keeps ten thousand inserts quick.
            store.execute("INSERT INTO links (name, url) VALUES (?, ?)", {"link" + std::to_string(i), "https://e.example"});
        }
    });
    EXPECT_EQ(call("add_link", json{{"name", "fresh"}, {"url", "https://f.example"}}), errorReply("Link catalog is full"));
    // The name and URL match a stored row, so this is answered as a retry. The lookup has to come
    // before the check for a full table, or a client could not repeat its last add once the table
    // is full.
    EXPECT_EQ(call("add_link", json{{"name", "link5"}, {"url", "https://e.example"}})["created"], false);
}

TEST_F(LinkMCPCommandsTest, updateKeepsOrClearsTheProfileAndChecksRevisionAndEditing) {
    const std::string id = add("Docs", "https://example.com/docs", {"manual"}, "Work");
    add("Mail", "https://mail.example.com");
    // Takes the revision at the moment of each call, so one successful update does not make the
    // next one stale.
    auto update = [&](json arguments) {
        arguments["id"] = id;
        arguments["expectedRevision"] = revision();
        return call("update_link", std::move(arguments));
    };
    // Its own aliases are no conflict; an omitted profile stays.
    const json kept = update({{"name", "docs"}, {"url", "https://example.com/v2"}, {"aliases", {"manual", "guide"}}});
    EXPECT_EQ(kept["created"], false);
    EXPECT_EQ(kept["entry"], (json{{"aliases", {"manual", "guide"}}, {"id", id}, {"name", "docs"}, {"profile", "Work"},
                                   {"url", "https://example.com/v2"}}));
    EXPECT_EQ(kept["revision"], revision());
    // A null profile clears the stored one, whereas the update above left the key out and kept
    // "Work". The two must not be treated alike.
    EXPECT_EQ(update({{"name", "docs"}, {"url", "https://example.com/v2"}, {"aliases", json::array()}, {"profile", nullptr}})
                  ["entry"]["profile"],
              nullptr);

    const std::string before = revision();
    struct Case {
        json arguments;
        std::optional<std::int64_t> editing;
        std::string error;
    };
    const json base = {{"name", "Docs"}, {"url", "https://example.com"}, {"aliases", json::array()}};
    // Works on a copy of the base and overwrites keys of the same name, so a case states only what
    // differs; the one with "MAIL" replaces the empty alias list.
    auto with = [&](json extra) {
        json arguments = base;
        arguments.update(extra);
        return arguments;
    };
    // Ids must be strings that are a number from end to end, so the number 1 and "1x" are not
    // found. The case with a stale revision also has the link open for editing and still gets the
    // revision error, which fixes the order of those two checks. Leaving out the aliases is an
    // error, unlike leaving out the profile, so an update cannot drop them by accident.
    const Case cases[] = {
        {with({{"id", 1}, {"expectedRevision", before}}), std::nullopt, "Link not found"},
        {with({{"id", "0"}, {"expectedRevision", before}}), std::nullopt, "Link not found"},
        {with({{"id", "1x"}, {"expectedRevision", before}}), std::nullopt, "Link not found"},
        {with({{"id", "99"}, {"expectedRevision", before}}), std::nullopt, "Link not found"},
        {with({{"id", id}}), std::nullopt, "Revision conflict. List links again before updating."},
        {with({{"id", id}, {"expectedRevision", "stale"}}), std::stoll(id), "Revision conflict. List links again before updating."},
        {with({{"id", id}, {"expectedRevision", before}}), std::stoll(id),
         "This link is being edited in Koravo Voice. Finish editing before retrying."},
        {with({{"id", id}, {"expectedRevision", before}, {"aliases", {"MAIL"}}}), std::nullopt,
         "A name or alias belongs to another saved link. Choose a distinct name or alias."},
        {json{{"id", id}, {"expectedRevision", before}, {"name", "Docs"}, {"url", "https://example.com"}}, std::nullopt,
         "aliases must be a string array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        // Set for every case, also when empty, because the store keeps the value and a link left
        // marked as edited would change the answer of the cases after it.
        store.setEditingID(c.editing);
        EXPECT_EQ(call("update_link", c.arguments), errorReply(c.error));
    }
    EXPECT_EQ(revision(), before);
}

TEST_F(LinkMCPCommandsTest, aRowThatIsNotUtf8HidesOnlyItselfAndKeepsItsName) {
    const std::string docs = add("Docs", "https://example.com/docs");
    const std::string badName = add("Bad", "https://bad.example");
    const std::string badURL = add("Bad URL", "https://bad-url.example");
    // A connection of its own is used, so the bad bytes arrive as another program would write them
    // and the store has to find the change on its next read.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "links.sqlite").c_str(), &raw), SQLITE_OK);
    // One row gets an unreadable name and the other an unreadable URL, since either one is enough
    // to hide a row. The casts keep the bytes as they are.
    EXPECT_EQ(sqlite3_exec(raw,
                           "UPDATE links SET name = CAST(X'4261FF64' AS TEXT) WHERE name = 'Bad';"
                           "UPDATE links SET url = CAST(X'68747470733A2F2F782EFF2F' AS TEXT) WHERE name = 'Bad URL'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    test::CapturedDebugLog log;
    const json listed = call("list_links", json::object());
    ASSERT_EQ(listed["total"], 1) << listed.dump();
    EXPECT_EQ(listed["entries"][0]["name"], "Docs");
    for (const auto& id : {badName, badURL}) {
        EXPECT_GE(log.count("[Links] 読めない行を飛ばした: id " + id), 1) << log.text();
    }

    // Taken before the refused add and still valid for the update after it, because a refusal
    // writes nothing. With a stale revision the update would fail for that reason and not show the
    // name conflict.
    const std::string revisionNow = revision();
    // The hidden row's name can still be read and stays reserved, both for a new link here and for
    // a rename below. Otherwise a second link could take a name that the table already holds.
    EXPECT_EQ(call("add_link", json{{"name", "Bad URL"}, {"url", "https://n.example"}}),
              errorReply("This name already exists. List links and explicitly update its ID."));
    EXPECT_EQ(call("update_link", json{{"id", docs}, {"expectedRevision", revisionNow}, {"name", "Bad URL"},
                                       {"url", "https://example.com/docs"}, {"aliases", json::array()}}),
              errorReply("A name or alias belongs to another saved link. Choose a distinct name or alias."));
    EXPECT_EQ(call("add_link", json{{"name", "New"}, {"url", "https://n.example"}})["created"], true);
}

TEST_F(LinkMCPCommandsTest, lockedDatabaseMakesEveryToolUnavailable) {
    add("Docs", "https://example.com/docs");
    LinkStore other(dir / "links.sqlite");
    const std::string unavailable = "The link database is unavailable. Close other editors and retry.";
    // The calls run inside the other store's transaction, so its lock is held all the while.
    // Listing is refused as well as adding, and the same commands object serves again once the
    // transaction has ended.
    other.transaction([&] {
        EXPECT_EQ(call("list_links", json::object()), errorReply(unavailable));
        EXPECT_EQ(call("add_link", json{{"name", "New"}, {"url", "https://n.example"}}), errorReply(unavailable));
    });
    EXPECT_EQ(call("list_links", json::object())["total"], 1);
}

// What stands where the link database goes, made before the store opens it.
struct DamagedForm {
    const char* name;
    std::function<void(const std::filesystem::path& location)> make;
    bool locked = false;  // held by another connection instead of damaged
};

// A file that cannot be opened gives an empty string. Binary mode keeps the bytes unchanged, which
// the comparisons before and after depend on.
std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file when the function returns.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A database of ours with a few pages of links.
void makeGoodDatabase(const std::filesystem::path& location) {
    // The store is local and closes its file on return, so callers may cut, overwrite or lock the
    // file afterwards.
    LinkStore store(location);
    store.transaction([&] {
        for (int i = 0; i < 60; ++i) {
            store.insert("Link " + std::to_string(i), {},
                         *SavedLinkURL::normalize("https://example.com/" + std::string(100, 'a' + i % 26)), std::nullopt);
        }
    });
}

void execute(const std::filesystem::path& location, const char* sql) {
    sqlite3* db = nullptr;
    // Opening creates the file when it does not exist, which is how the database with the foreign
    // schema comes about.
    sqlite3_open(location.c_str(), &db);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

TEST(LinkDatabaseDamage, aDatabaseThatIsNotOursIsSetAsideAndANewOneServesTheTools) {
    // The forms differ in what gives them away: content that is no database, a database with
    // missing or overwritten pages, a table named links with other columns, and things that are
    // not plain files or may not be read. Opening a fifo for reading waits for a writer, so a
    // store that simply opened it would hang. The ASSERTs within these functions leave just the
    // function itself, and the caller checks for that.
    const DamagedForm forms[] = {
        {"garbage", [](const auto& at) { writeBytes(at, test::repeated("not a database\n", 400)); }},
        {"truncated",
         [](const auto& at) {
             makeGoodDatabase(at);
             // Leaves 4,196 bytes, which is one page of 4,096 and a stump of the next, while the
             // header still describes a longer file.
             std::filesystem::resize_file(at, 4096 + 100);
         }},
        {"garbled page",
         [](const auto& at) {
             makeGoodDatabase(at);
             std::string bytes = bytesOf(at);
             ASSERT_GT(bytes.size(), 3u * 4096);
             // Overwrites bytes 4,096 to 8,191, the second page. The first page with the file
             // header stays whole, so the file still looks like a database at first sight. The
             // pattern is fixed, which makes a failure repeatable.
             for (std::size_t i = 4096; i < 2 * 4096; ++i) bytes[i] = static_cast<char>(i * 131 % 251);
             writeBytes(at, bytes);
         }},
        {"other schema",
         [](const auto& at) {
             execute(at, "CREATE TABLE links (title TEXT, href TEXT); INSERT INTO links VALUES ('a', 'b');");
         }},
        {"directory",
         [](const auto& at) {
             // The inner folder makes the directory non-empty, so it cannot be removed by a plain
             // rmdir and has to be moved with its content.
             std::filesystem::create_directories(at / "inside");
             // SQLite uses this name for the journal of the database, so the file lies where a new
             // database would look for its own. The test checks further down that it moved along
             // with the folder.
             writeBytes(std::filesystem::path(at) += "-journal", "left by the one who made the folder");
         }},
        {"fifo", [](const auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"dangling link", [](const auto& at) { ASSERT_EQ(test::plantUnreadable(at, test::Unreadable::danglingLink), std::nullopt); }},
        {"file without read permission",
         [](const auto& at) {
             makeGoodDatabase(at);
             std::filesystem::permissions(at, std::filesystem::perms::none);
             // Tries the permission out first. If the file can be opened all the same, the case
             // would test nothing, so it fails with a clear message.
             if (const int fd = ::open(at.c_str(), O_RDONLY); fd >= 0) {
                 ::close(fd);
                 FAIL() << "the permission bits do not hold here";
             }
         }},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        test::TempDir dir("kvdamage");
        // As root, this thread meets the permission bits as a user does.
        test::PermissionBitsHold bits;
        const auto location = dir / "links.sqlite";
        // A fatal failure in the function ends just that function, so it is checked here; the
        // store would otherwise be tested on a half-made form.
        ASSERT_NO_FATAL_FAILURE(form.make(location));
        // symlink_status looks at the link itself. Following it would report a dangling link as
        // not found, and the check that the same kind of thing was set aside would mean nothing.
        const auto type = std::filesystem::symlink_status(location).type();
        // Content is read from regular files alone, because reading the fifo would block and a
        // directory has no bytes to compare.
        const std::string before = type == std::filesystem::file_type::regular ? bytesOf(location) : "";
        // Appending to the path with += adds no separator, so the result is
        // links.sqlite.unreadable in the same folder.
        auto aside = location;
        aside += ".unreadable";
        // Must stand before the store, whose constructor writes the line looked for below.
        test::CapturedDebugLog log;
        {
            LinkStore store(location);
            LinkMCPCommands commands(store);
            EXPECT_EQ(log.count("[Links] 読めないデータベースを退避して新しく始めた: " + aside.string()), 1);
            // Taking the notice also clears it, so the second call gives nothing and a user is not
            // told twice.
            EXPECT_EQ(store.takeSetAsideNotice(), aside);
            EXPECT_EQ(store.takeSetAsideNotice(), std::nullopt) << "told once";
            // The old file is kept as it was.
            EXPECT_EQ(std::filesystem::symlink_status(aside).type(), type);
            if (type == std::filesystem::file_type::regular) {
                EXPECT_EQ(bytesOf(aside), before);
            }
            // An empty list and a successful add prove that a new and usable database now stands
            // at the old place, in the same session that met the damage.
            EXPECT_EQ(commands.handle({{"name", "list_links"}, {"arguments", json::object()}})["total"], 0);
            EXPECT_EQ(commands.handle({{"name", "add_link"}, {"arguments", {{"name", "New"}, {"url", "https://n.example"}}}})
                          ["created"],
                      true);
        }
        if (type == std::filesystem::file_type::directory) {
            // The companion file follows its folder under the new name,
            // links.sqlite.unreadable-journal, with its content intact.
            EXPECT_EQ(bytesOf(std::filesystem::path(aside) += "-journal"), "left by the one who made the folder");
        }
        // The next start finds the new database whole and sets nothing aside.
        LinkStore reopened(location);
        EXPECT_EQ(reopened.takeSetAsideNotice(), std::nullopt);
        // One link is the one added through the tool above, so it was written to disk and outlived
        // the first store.
        ASSERT_EQ(reopened.links().size(), 1u);
        EXPECT_EQ(reopened.links()[0].name, "New");
    }
}

// A full disk is no damage either: nothing is set aside, reads go on, writes say that the folder
// cannot be written (not that another editor holds the file), and the tools serve once space is free.
TEST(LinkDatabaseDamage, aFullDiskSaysTheFolderCannotBeWrittenAndServesOnceFreed) {
    struct Case {
        const char* name;
        bool fullAtOpen;  // else it fills while the store is open
    };
    for (const Case c : {Case{"a disk that fills while open", false}, Case{"a new database on a full disk", true}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir("kvfull");
        const auto location = dir / "links.sqlite";
        // The sixty links have to be written before the disk is made full. The other case starts
        // without a file, so the store itself must create one where there is no space.
        if (!c.fullAtOpen) {
            makeGoodDatabase(location);
        }
        const std::string cannotWrite = "The link database cannot be written in " + dir.path().string() +
                                        " (the disk is full or the folder is read-only). Free some space and retry.";
        const json add = {{"name", "add_link"}, {"arguments", {{"name", "New"}, {"url", "https://n.example"}}}};
        const json list = {{"name", "list_links"}, {"arguments", json::object()}};
        test::FullDisk disk;
        // Set before the store opens, since opening a new database already needs to write.
        disk.full = c.fullAtOpen;
        LinkStore store(location);
        LinkMCPCommands commands(store);
        // From here on both cases have a full disk; they differ in whether the store could open
        // its file before that.
        disk.full = true;
        EXPECT_EQ(commands.handle(add), errorReply(cannotWrite));
        // Reading is checked where there are rows on disk to read. In the other case no database
        // could be made yet.
        if (!c.fullAtOpen) {
            EXPECT_EQ(commands.handle(list)["total"], 60);
        }
        EXPECT_EQ(store.takeSetAsideNotice(), std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(location) += ".unreadable"));

        disk.full = false;
        // The same store and commands carry on without being opened again. The totals are 60 + 1 =
        // 61 for the filled database and 0 + 1 = 1 for the new one.
        EXPECT_EQ(commands.handle(add)["created"], true);
        EXPECT_EQ(commands.handle(list)["total"], c.fullAtOpen ? 1 : 61);
    }
}

// Another program holding the database is no damage: the tools ask to retry and the file stays.
TEST(LinkDatabaseDamage, aLockedDatabaseIsLeftAloneAndServesOnceFree) {
    // IMMEDIATE takes the write lock at once, and EXCLUSIVE asks for the strongest one SQLite has.
    // The store must answer alike under both.
    const char* locks[] = {"BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"};
    const std::string unavailable = "The link database is unavailable. Close other editors and retry.";
    for (const char* lock : locks) {
        SCOPED_TRACE(lock);
        test::TempDir dir("kvlocked");
        const auto location = dir / "links.sqlite";
        makeGoodDatabase(location);
        const std::string before = bytesOf(location);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(location.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, lock, nullptr, nullptr, nullptr), SQLITE_OK);

        // The store is opened while the lock is held, so its first look at the file fails. It must
        // tell this from damage, or it would move away a sound database that another program is
        // using.
        LinkStore store(location);
        LinkMCPCommands commands(store);
        EXPECT_EQ(commands.handle({{"name", "list_links"}, {"arguments", json::object()}}), errorReply(unavailable));
        EXPECT_EQ(commands.handle({{"name", "add_link"}, {"arguments", {{"name", "New"}, {"url", "https://n.example"}}}}),
                  errorReply(unavailable));
        EXPECT_EQ(store.takeSetAsideNotice(), std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(location) += ".unreadable"));
        // Compared byte by byte, so an attempt to repair or set up the file under the other
        // program's lock would show as well.
        EXPECT_EQ(bytesOf(location), before);

        ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        // The add goes through the store that was opened under the lock, so it has to try the file
        // again on each call and not keep to its first failure.
        EXPECT_EQ(commands.handle({{"name", "add_link"}, {"arguments", {{"name", "New"}, {"url", "https://n.example"}}}})
                      ["created"],
                  true);
        // Sixty old links and the new one: the links from before the lock are all still there.
        EXPECT_EQ(store.links().size(), 61u);
    }
}

}  // namespace
}  // namespace koravo
