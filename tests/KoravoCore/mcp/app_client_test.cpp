/*
 * Checks the client that sends one request line to the app over a Unix domain socket and returns
 * one reply line. `Server` plays the app's end: a test either accepts connections on a thread or
 * leaves them queued in the listen backlog to provoke a timeout. Failures arrive as exceptions,
 * and the tests compare their texts, because the text tells which stage refused the call. Results
 * the server thread writes are read after it has been joined.
 */
#include "KoravoCore/mcp/app_client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace koravo::mcp {
namespace {

using namespace std::chrono_literals;
namespace ds = DictionarySocket;

// The first text answers a path that is missing or is not a private socket of the user; the second
// answers a proper socket file that nobody listens on.
const std::string kNotRunning = "Open Koravo Voice and enable MCP in Dictionary or Links settings.";
const std::string kUnavailable = "Koravo Voice is unavailable. Open the app and enable MCP.";

// A listening socket at `path`; serve() answers one connection.
struct Server {
    int fd = -1;
    // The socket has to exist with mode 0600 before a request, since the client refuses one open
    // to the group. The path must also fit the small fixed field of a Unix socket address, so long
    // folder names would break the bind.
    explicit Server(const std::string& path) {
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const ds::Address address = ds::address(path);
        EXPECT_EQ(bind(fd, address.get(), address.length), 0);
        EXPECT_EQ(chmod(path.c_str(), 0600), 0);
        EXPECT_EQ(listen(fd, 8), 0);
    }
    // Closing the descriptor leaves the socket file in place, which the stale socket test relies
    // on.
    ~Server() { close(fd); }
};

// A request that succeeds yields a text no test expects, so an unexpected success fails the
// comparison. Exceptions of other types pass through.
std::string failureOf(const std::string& path, std::chrono::milliseconds timeout = 200ms) {
    try {
        requestApp("{}", path, timeout);
    } catch (const ds::Failure& failure) {
        return failure.message();
    }
    return "(no failure)";
}

TEST(AppClient, exchangesOneLineWithTheAppOwnSocket) {
    test::TempDir dir("kvc");
    const std::string path = (dir / "s").string();
    Server server(path);
    std::string received;
    // The server is listening already, so the client can connect before this thread reaches
    // accept. `received` is shared without a lock, and the join below is what makes reading it
    // valid.
    std::thread app([&] {
        const int connection = accept(server.fd, nullptr, nullptr);
        received = ds::receiveLine(connection);
        ds::sendLine(R"({"ok":true})", connection);
        close(connection);
    });
    EXPECT_EQ(requestApp(R"({"name":"list_links","arguments":{}})", path), R"({"ok":true})");
    app.join();
    EXPECT_EQ(received, R"({"name":"list_links","arguments":{}})");
}

TEST(AppClient, refusesAnythingButTheUsersPrivateSocket) {
    test::TempDir dir("kvc");
    const std::string socketPath = (dir / "s").string();
    Server server(socketPath);
    const std::string loose = (dir / "loose").string();
    Server looseServer(loose);
    // Done after the constructor, which set 0600; the group bits are the sole difference from a
    // socket that would be accepted.
    chmod(loose.c_str(), 0660);
    const std::string file = (dir / "file").string();
    std::ofstream(file) << "x";
    chmod(file.c_str(), 0600);
    const std::string link = (dir / "link").string();
    // The link leads to a socket that is fine in itself, so the refusal must come from the link.
    ASSERT_EQ(symlink(socketPath.c_str(), link.c_str()), 0);

    for (const std::string& path : {loose, file, link, (dir / "missing").string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(failureOf(path), kNotRunning);
    }
    // Giving a file to another user needs root, so the check of a foreign owner runs just then.
    if (geteuid() == 0) {
        const std::string foreign = (dir / "foreign").string();
        Server foreignServer(foreign);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_EQ(failureOf(foreign), kNotRunning);
    }
    // Nothing reached the real server through the link.
    char byte;
    EXPECT_EQ(recv(server.fd, &byte, 1, MSG_DONTWAIT), -1);
}

TEST(AppClient, staleSocketIsUnavailable) {
    test::TempDir dir("kvc");
    const std::string path = (dir / "s").string();
    { Server gone(path); }
    EXPECT_EQ(failureOf(path), kUnavailable);
}

TEST(AppClient, appThatNeverRepliesTimesOut) {
    test::TempDir dir("kvc");
    const std::string path = (dir / "s").string();
    Server server(path);
    // No accept is needed for the client to connect: the kernel queues the connection in the
    // backlog and buffers the request, so the wait for a reply is what runs out after 100 ms.
    EXPECT_EQ(failureOf(path, 100ms), "Connection closed or timed out");
    // The client closed its end: the accepted connection sees the request, then end of file.
    const int connection = accept(server.fd, nullptr, nullptr);
    EXPECT_EQ(ds::receiveLine(connection), "{}");
    char byte;
    EXPECT_EQ(recv(connection, &byte, 1, 0), 0);
    close(connection);
}

// A request that was never read cannot have had an effect, so sending it again is harmless. One
// that was read may have been carried out, and a repeat could do it twice, so the client reports
// the failure instead.
TEST(AppClient, aRequestTheAppClosedUnreadIsSentAgainAndOneItTookIsNot) {
    enum class App { closesUnread, readsAndCloses, answers };
    struct Case {
        const char* name;
        std::vector<App> connections;
        std::string outcome;  // the reply, or the failure text
    };
    const Case cases[] = {
        {"closed unread twice, then answered", {App::closesUnread, App::closesUnread, App::answers}, R"({"ok":true})"},
        {"read, then closed without a reply", {App::readsAndCloses}, "Connection closed or timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir("kvc");
        const std::string path = (dir / "s").string();
        Server server(path);
        int requestsRead = 0;
        std::thread app([&] {
            for (const App step : c.connections) {
                // Bounded, so a client that never comes back fails the test instead of hanging it.
                pollfd incoming{server.fd, POLLIN, 0};
                if (poll(&incoming, 1, 10000) != 1) return;
                const int connection = accept(server.fd, nullptr, nullptr);
                if (step != App::closesUnread) {
                    ds::receiveLine(connection);
                    ++requestsRead;
                }
                if (step == App::answers) ds::sendLine(R"({"ok":true})", connection);
                close(connection);
            }
        });
        std::string outcome;
        try {
            outcome = requestApp("{}", path);
        } catch (const ds::Failure& failure) {
            outcome = failure.message();
        }
        app.join();
        EXPECT_EQ(outcome, c.outcome);
        // One in both cases: the first two connections of the first case are closed before any
        // read, and the second case has a single connection.
        EXPECT_EQ(requestsRead, 1);
        // Nothing came after the call ended.
        pollfd incoming{server.fd, POLLIN, 0};
        // A further attempt would wait in the backlog and make the listening socket readable, so
        // poll would return 1.
        EXPECT_EQ(poll(&incoming, 1, 0), 0);
    }
}

TEST(AppClient, oversizeRequestIsRefusedBeforeSending) {
    test::TempDir dir("kvc");
    const std::string path = (dir / "s").string();
    Server server(path);
    // EXPECT_THROW looks at the type alone, so the inner handler checks the text and throws again.
    // Nobody answers here, so a request that was sent would end with the timeout text instead.
    EXPECT_THROW(
        {
            try {
                requestApp(std::string(ds::kMaxMessageBytes + 1, 'x'), path, 100ms);
            } catch (const ds::Failure& failure) {
                EXPECT_EQ(failure.message(), "Message exceeds size limit");
                throw;
            }
        },
        ds::Failure);
}

}  // namespace
}  // namespace koravo::mcp
