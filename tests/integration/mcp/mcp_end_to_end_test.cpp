// The real koravo-mcp binary, started as an MCP client would, talking to the app's bridge in this
// test host over a socket under /tmp.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <filesystem>
#include <fstream>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KoravoCore/links/launch_matching.h"
#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/settings/settings_values.h"
#include "app/mcp/dictionary_mcp_bridge.h"
#include "app/shell/tandel_settings.h"
#include "tests/integration/mcp/mcp_helper_process.h"
#include "tests/support/temp_dir.h"

namespace koravo {
namespace {

using json = nlohmann::json;
namespace ds = DictionarySocket;

// The helper's own answer when it finds no socket at the path or one it refuses to use. It arrives
// as plain text, unlike the app's refusals, which are objects with an "error" key.
const std::string kNotRunning = "Open Koravo Voice and enable MCP in Dictionary or Links settings.";

// Runs the app's side of the connection inside the test process, with settings, links and socket
// all under one temporary folder. The bridge refers to settings and links, so it is declared after
// them and destroyed before them.
class McpEndToEnd : public ::testing::Test {
protected:
    // A Unix socket address on Linux has room for about 108 bytes of path, so this folder and the
    // names below it must stay short.
    test::TempDir dir{"kve"};
    std::string path = (dir / "mcp" / "dictionary.sock").string();
    std::shared_ptr<DefaultsStore> defaults = DefaultsStore::forDomain("mcp.end.to.end", dir.path() / "config");
    TandelSettings settings{*defaults};
    LinkStore links{dir / "links.sqlite"};
    DictionaryMCPBridge bridge{DictionaryMCPBridge::settingsOf(settings), path, [this]() -> LinkStore& { return links; }};

    void SetUp() override { bridge.start(); }
    // Handles the events now pending. The tests call it after changing an MCP setting and before
    // relying on the socket having appeared or gone.
    void settle() { QCoreApplication::processEvents(); }
    // Looks at the path itself without following a symbolic link, so a link whose target is
    // missing would still count as present.
    bool socketExists() const { return std::filesystem::exists(std::filesystem::symlink_status(path)); }
};

// Follows one session from adding entries to switching MCP off. The order matters: the updates use
// ids and revisions returned by earlier calls, and the checks on stored data expect the results of
// those updates.
TEST_F(McpEndToEnd, assistantManagesDictionaryAndLinksThroughTheHelper) {
    settings.setDictionaryMCPEnabled(true);
    settings.setLinkMCPEnabled(true);
    settle();
    ASSERT_TRUE(socketExists());

    Helper helper(path);
    helper.handshake();
    const json tools = helper.request(2, "tools/list", json::object());
    // Three dictionary tools and three link tools, the same six that are called by name below.
    ASSERT_EQ(tools["result"]["tools"].size(), 6u);

    auto [added, addError] = helper.call("add_dictionary_entry", {{"term", "Kubernetes"}, {"aliases", {"くばねてす"}}});
    EXPECT_FALSE(addError);
    EXPECT_EQ(added["created"], true);
    auto [listed, listError] = helper.call("list_dictionary", json::object());
    EXPECT_FALSE(listError);
    EXPECT_EQ(listed["total"], 1);
    // An update names the revision its caller last saw. The listing comes after the add, so its
    // revision already includes the new entry.
    auto [updated, updateError] = helper.call("update_dictionary_entry", {{"id", added["entry"]["id"]},
                                                                         {"expectedRevision", listed["revision"]},
                                                                         {"term", "Kubernetes"},
                                                                         {"aliases", {"くばねてす", "k8s"}}});
    EXPECT_FALSE(updateError);

    // The address is given without a scheme, and the add is expected to succeed anyway.
    auto [link, linkError] = helper.call("add_link", {{"name", "Team Docs"}, {"url", "docs.example.com/team"}, {"aliases", {"ドキュメント"}}});
    EXPECT_FALSE(linkError);
    auto [linkList, linkListError] = helper.call("list_links", json::object());
    EXPECT_FALSE(linkListError);
    auto [linkUpdate, linkUpdateError] = helper.call("update_link", {{"id", link["entry"]["id"]},
                                                                    {"expectedRevision", linkList["revision"]},
                                                                    {"name", "Team Docs"},
                                                                    {"url", "https://docs.example.com/v2"},
                                                                    {"aliases", {"ドキュメント"}},
                                                                    {"profile", "Work"}});
    EXPECT_FALSE(linkUpdateError);
    // Sends the revision from linkList a second time. The update just above has already moved the
    // links past it, so this one must be refused; the database check further down then still finds
    // the v2 address, not x.example.
    auto [stale, staleIsError] = helper.call("update_link", {{"id", link["entry"]["id"]},
                                                            {"expectedRevision", linkList["revision"]},
                                                            {"name", "Other"},
                                                            {"url", "https://x.example"},
                                                            {"aliases", json::array()}});
    EXPECT_TRUE(staleIsError);
    EXPECT_EQ(stale, (json{{"error", "Revision conflict. List links again before updating."}}));

    // What the app keeps afterwards: the settings model, its stored form, and the link database.
    ASSERT_EQ(settings.dictionary().size(), 1u);
    EXPECT_EQ(settings.dictionary()[0].aliases, (std::vector<std::string>{"くばねてす", "k8s"}));
    // Reads the saved bytes back through the decoder and compares entries, so the test does not
    // depend on how the stored text is laid out.
    const auto data = defaults->dataValue("dictionary");
    ASSERT_TRUE(data);
    EXPECT_EQ(decodeDictionaryEntries(std::string(data->begin(), data->end())), settings.dictionary());
    const auto stored = links.query(LinkStore::kSelectAll);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].url.absoluteString(), "https://docs.example.com/v2");
    EXPECT_EQ(stored[0].profile, std::optional<std::string>("Work"));
    EXPECT_EQ(stored[0].aliases, (std::vector<std::string>{"ドキュメント"}));

    // Links off: the link tools answer with the app's refusal; both off: the socket is gone.
    settings.setLinkMCPEnabled(false);
    settle();
    auto [refused, refusedIsError] = helper.call("list_links", json::object());
    EXPECT_TRUE(refusedIsError);
    EXPECT_EQ(refused, (json{{"error", "Link MCP is disabled. Enable it in Links settings."}}));
    settings.setDictionaryMCPEnabled(false);
    settle();
    EXPECT_FALSE(socketExists());
    auto [gone, goneIsError] = helper.call("list_dictionary", json::object());
    EXPECT_TRUE(goneIsError);
    // With the socket gone there is no app to answer, so the text comes from the helper and is
    // compared as a bare JSON string.
    EXPECT_EQ(gone, json(kNotRunning));
    // Switching back on must create the socket again at the same path, within the same run of the
    // bridge.
    settings.setDictionaryMCPEnabled(true);
    settle();
    EXPECT_TRUE(socketExists());
    // Checked last so that it covers the whole session: refused calls and a missing socket are
    // reported as tool results, not as output on standard error.
    EXPECT_TRUE(helper.process().readAllStandardError().isEmpty());
}

// Puts something different at the socket path for each case and expects an error result with the
// matching text. One helper serves them all, so it has to judge the path anew on each call.
TEST_F(McpEndToEnd, helperRefusesSocketsThatAreNotTheAppsOwn) {
    const std::string other = (dir / "other").string();
    // The regular file and the stale socket are created by the test while MCP is off, so the
    // folder has to exist beforehand.
    std::filesystem::create_directories(dir / "mcp");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string text;
    };
    const Case cases[] = {
        {"socket of mode 0660",
         [&] {
             settings.setDictionaryMCPEnabled(true);
             settle();
             // The socket is live and belongs to the app; its mode, now open to the group, is the
             // one thing that differs from a usable one.
             chmod(path.c_str(), 0660);
         },
         kNotRunning},
        {"regular file", [&] { std::ofstream(path) << "x"; }, kNotRunning},
        {"symbolic link to a live socket",
         [&] {
             settings.setDictionaryMCPEnabled(true);
             settle();
             // A listening socket keeps working after a rename, so a helper that followed the link
             // would reach the app. The refusal is thus due to the link itself.
             std::filesystem::rename(path, other);
             std::filesystem::create_symlink(other, path);
         },
         kNotRunning},
        {"stale socket",
         [&] {
             // Binding creates the socket file and closing the descriptor leaves it behind with
             // nobody listening. With mode 0600 it passes the checks the earlier cases fail, and
             // the connection attempt fails instead, hence the different text.
             const int gone = socket(AF_UNIX, SOCK_STREAM, 0);
             const ds::Address address = ds::address(path);
             bind(gone, address.get(), address.length);
             chmod(path.c_str(), 0600);
             close(gone);
         },
         "Koravo Voice is unavailable. Open the app and enable MCP."},
    };
    Helper helper(path);
    helper.handshake();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto [text, isError] = helper.call("list_dictionary", json::object());
        EXPECT_TRUE(isError);
        EXPECT_EQ(text, json(c.text));
        // Returns to an empty path for the next case. MCP goes off first, while the remaining
        // files are removed afterwards; removing a path that does not exist is not an error.
        settings.setDictionaryMCPEnabled(false);
        settle();
        std::filesystem::remove(path);
        std::filesystem::remove(other);
    }
}

TEST_F(McpEndToEnd, appThatNeverRepliesTimesTheHelperOut) {
    // A server that accepts and then stays silent.
    std::filesystem::create_directories(dir / "mcp");
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    const ds::Address address = ds::address(path);
    ASSERT_EQ(bind(server, address.get(), address.length), 0);
    // Needed to get as far as connecting: the test above shows that a socket with mode 0660 is
    // turned down beforehand.
    chmod(path.c_str(), 0600);
    // Listening is enough for a client to connect, since the kernel completes the connection from
    // the backlog. The request is then left unanswered, and the call returns when the helper gives
    // up by itself.
    ASSERT_EQ(listen(server, 8), 0);
    Helper helper(path);
    helper.handshake();
    auto [text, isError] = helper.call("list_links", json::object());
    EXPECT_TRUE(isError);
    EXPECT_EQ(text, json("Connection closed or timed out"));
    close(server);
}

// Odd lines on the real helper's input, with its replies read as the bytes it wrote.
TEST_F(McpEndToEnd, helperTakesALineWithANulForAFaultAndSendsIdsBackAsWritten) {
    using namespace std::string_literals;
    // MCP stays off in this test: a ping is answered by the helper without the app's socket.
    Helper helper(path);
    // The id is inserted as text, so the exact digits reach the helper without passing through a
    // number type here.
    const auto ping = [](const std::string& id) { return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})"; };
    // Replies are compared byte for byte, so the order of the keys, alphabetical here, and the
    // closing newline are part of the expectation.
    const auto pong = [](const std::string& id) { return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{}})" + "\n"s; };
    const std::string parseError = R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})" "\n";
    const std::string invalidID = R"({"error":{"code":-32600,"message":"Invalid request ID"},"id":null,"jsonrpc":"2.0"})" "\n";
    struct Case {
        const char* name;
        std::string line;
        std::string reply;
    };
    // The s suffix keeps the NUL in the string; a plain literal would end there. 2^64 is one more
    // than a 64-bit unsigned integer can hold, and 1.5e-400 is too small for a double and would
    // turn into zero, so neither could be sent back as written. The largest unsigned value and 2.5
    // both survive unchanged.
    const Case cases[] = {
        {"a second message after a NUL", ping("1") + "\0"s + ping("2"), parseError},
        {"2^64", ping("18446744073709551616"), invalidID},
        {"1.5e-400", ping("1.5e-400"), invalidID},
        {"the largest unsigned integer", ping("18446744073709551615"), pong("18446744073709551615")},
        {"a fraction", ping("2.5"), pong("2.5")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        helper.write(c.line);
        // One line is read per case, so a line that produced two replies would leave the second to
        // be read, and to fail, in the next case.
        ASSERT_TRUE(QTest::qWaitFor([&] { return helper.process().canReadLine(); }, 15000));
        EXPECT_EQ(helper.process().readLine().toStdString(), c.reply);
    }
}

TEST_F(McpEndToEnd, idlePeersAndOversizeLinesNeitherBlockNorBreakTheSession) {
    settings.setDictionaryMCPEnabled(true);
    settle();
    Helper helper(path);
    helper.handshake();

    // Eight connections that say nothing leave room for the helper's call.
    std::vector<int> idle;
    // The connections stay open until the helper's call has been answered; closing them sooner
    // would no longer show that silent peers leave it room.
    for (int i = 0; i < 8; ++i) {
        idle.push_back(socket(AF_UNIX, SOCK_STREAM, 0));
        const ds::Address address = ds::address(path);
        ASSERT_EQ(connect(idle.back(), address.get(), address.length), 0);
    }
    auto [served, servedIsError] = helper.call("list_dictionary", json::object());
    EXPECT_FALSE(servedIsError) << served;
    for (const int fd : idle) close(fd);

    // A request line over 1 MiB straight to the socket: closed without a reply.
    const int raw = socket(AF_UNIX, SOCK_STREAM, 0);
    ds::applySocketOptions(raw);
    const ds::Address address = ds::address(path);
    ASSERT_EQ(connect(raw, address.get(), address.length), 0);
    // The text holds no newline, so the receiver has to give up on size alone, without waiting for
    // the line to end.
    const std::string huge(ds::kMaxMessageBytes + 8192, 'x');
    // The peer may close while data is still being sent. MSG_NOSIGNAL turns that into an error
    // return instead of a SIGPIPE that would end the test process.
    send(raw, huge.data(), huge.size(), MSG_NOSIGNAL);
    char byte;
    // Zero means the peer closed in order and a negative value that the connection was reset; a
    // result of 1 would mean a reply had been sent.
    EXPECT_LE(recv(raw, &byte, 1, 0), 0);
    close(raw);

    // And over 1 MiB on the helper's input: one error, then the next line is served.
    helper.write(std::string(ds::kMaxMessageBytes + 1, ' '));
    EXPECT_EQ(helper.read(), (json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32600}, {"message", "Message exceeds size limit"}}}}));
    // Getting the answer to id 7 next shows that the rest of the long line was dropped, not taken
    // for further requests.
    EXPECT_EQ(helper.request(7, "ping", json::object()), (json{{"jsonrpc", "2.0"}, {"id", 7}, {"result", json::object()}}));
}

}  // namespace
}  // namespace koravo
