// Eight misbehaving peers of the same user against the app's socket, while the real koravo-mcp
// serves an assistant: drip writers, slow readers of the largest page, idle peers that reconnect at
// once. The assistant's calls must still be answered, each well within the helper's own time-out.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/settings/defaults_store.h"
#include "app/mcp/dictionary_mcp_bridge.h"
#include "app/shell/tandel_settings.h"
#include "tests/integration/mcp/mcp_helper_process.h"
#include "tests/support/temp_dir.h"

namespace koravo {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
namespace ds = DictionarySocket;

// One attacker's connection; -1 when the socket is gone.
int connectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Short waits only so the attacker notices the end of the test; they bound nothing of the app's.
    ds::applySocketOptions(fd, 100ms);
    const ds::Address address = ds::address(path);
    if (connect(fd, address.get(), address.length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True while the app keeps the connection: a read that timed out on our side.
bool stillOpen(int fd, char* byte) {
    const ssize_t got = recv(fd, byte, 1, 0);
    return got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

struct Peers {
    std::atomic<bool> stop{false};
    // Connections the peers have made so far, and how many hold a connection right now.
    std::atomic<int> connections{0};
    std::atomic<int> engaged{0};
    std::vector<std::thread> threads;

    // Runs `behave` on a fresh connection again and again until the test ends; it returns when the
    // app drops the connection.
    void run(int count, const std::string& path, std::function<void(int fd, Peers& peers)> behave) {
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([this, path, behave] {
                while (!stop.load()) {
                    const int fd = connectTo(path);
                    if (fd < 0) continue;
                    ++connections;
                    behave(fd, *this);
                    close(fd);
                }
            });
        }
    }
    ~Peers() {
        stop.store(true);
        for (auto& thread : threads) thread.join();
    }
};

class McpLockout : public ::testing::Test {
protected:
    test::TempDir dir{"kvx"};
    std::string path = (dir / "mcp" / "dictionary.sock").string();
    std::shared_ptr<DefaultsStore> defaults = DefaultsStore::forDomain("mcp.lockout", dir.path() / "config");
    TandelSettings settings{*defaults};
    LinkStore links{dir / "links.sqlite"};
    DictionaryMCPBridge bridge{DictionaryMCPBridge::settingsOf(settings), path, [this]() -> LinkStore& { return links; }};

    void SetUp() override {
        // The largest page the app sends: a hundred entries of thirty long aliases each.
        std::vector<DictionaryEntry> entries;
        for (int i = 0; i < 120; ++i) {
            entries.push_back({Uuid::random(), "term" + std::to_string(i), std::vector<std::string>(30, std::string(330, 'a' + i % 26))});
        }
        settings.setDictionary(entries);
        settings.setDictionaryMCPEnabled(true);
        bridge.start();
        QCoreApplication::processEvents();
    }
};

TEST_F(McpLockout, eightMisbehavingPeersNeverKeepTheAssistantWaiting) {
    const std::string pageRequest = R"({"name":"list_dictionary","arguments":{}})" "\n";
    struct Case {
        const char* name;
        std::function<void(int fd, Peers& peers)> behave;
    };
    const Case cases[] = {
        {"drip writers",
         [](int fd, Peers& peers) {
             ++peers.engaged;
             char byte;
             while (!peers.stop.load() && send(fd, "x", 1, MSG_NOSIGNAL) == 1 && stillOpen(fd, &byte)) {
             }
             --peers.engaged;
         }},
        {"readers that stop after the first byte of the largest page",
         [&pageRequest](int fd, Peers& peers) {
             if (send(fd, pageRequest.data(), pageRequest.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(pageRequest.size())) return;
             char byte;
             // Engaged once the page is on its way; then nothing more is read until the app hangs up.
             while (!peers.stop.load() && recv(fd, &byte, 1, 0) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
             }
             ++peers.engaged;
             pollfd hangUp{fd, POLLRDHUP, 0};
             while (!peers.stop.load() && poll(&hangUp, 1, 50) >= 0 &&
                    (hangUp.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) {
             }
             --peers.engaged;
         }},
        {"idle peers that reconnect at once",
         [](int fd, Peers& peers) {
             ++peers.engaged;
             char byte;
             while (!peers.stop.load() && stillOpen(fd, &byte)) {
             }
             --peers.engaged;
         }},
    };
    Helper helper(path);
    helper.handshake();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peers peers;
        peers.run(8, path, c.behave);
        ASSERT_TRUE(QTest::qWaitFor([&] { return peers.engaged.load() == 8; }, 20000)) << peers.engaged.load();
        for (int call = 0; call < 3; ++call) {
            const auto started = std::chrono::steady_clock::now();
            auto [listed, isError] = helper.call("list_dictionary", {{"limit", 1}});
            const auto took = std::chrono::steady_clock::now() - started;
            EXPECT_FALSE(isError) << listed;
            EXPECT_EQ(listed["total"], 120);
            EXPECT_LT(took, 6s);
        }
        EXPECT_GE(peers.connections.load(), 8);
    }
    EXPECT_TRUE(helper.process().readAllStandardError().isEmpty());
}

}  // namespace
}  // namespace koravo
