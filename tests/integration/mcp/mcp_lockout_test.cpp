// Many peers of the same user against the app's socket, while the real koravo-mcp serves an
// assistant: drip writers, slow readers of the largest page, idle peers that reconnect at once, and
// well-behaved clients that fetch the largest page without pause. The assistant's calls must still
// be answered, each well within the helper's own time-out.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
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
    // Connections the peers have made so far, and how many peers have made one.
    std::atomic<int> connections{0};
    std::atomic<int> started{0};
    std::vector<std::thread> threads;

    // Runs `behave` on a fresh connection again and again until the test ends; it returns when the
    // app drops the connection, true once the peer did what it is there to do. `shown` counts the
    // peers that have done it at least once.
    void run(int count, const std::string& path, std::function<bool(int fd, Peers& peers)> behave,
             std::atomic<int>& shown) {
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([this, path, behave, &shown] {
                bool connected = false;
                bool counted = false;
                while (!stop.load()) {
                    const int fd = connectTo(path);
                    if (fd < 0) continue;
                    ++connections;
                    if (!std::exchange(connected, true)) ++started;
                    if (behave(fd, *this) && !counted) {
                        counted = true;
                        ++shown;
                    }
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

TEST_F(McpLockout, misbehavingAndGreedyPeersNeverKeepTheAssistantWaiting) {
    const std::string pageRequest = R"({"name":"list_dictionary","arguments":{}})" "\n";
    using Behaviour = std::function<bool(int fd, Peers& peers)>;
    const Behaviour dripWriter = [](int fd, Peers& peers) {
        char byte;
        bool sent = false;
        while (!peers.stop.load() && send(fd, "x", 1, MSG_NOSIGNAL) == 1 && stillOpen(fd, &byte)) {
            sent = true;
        }
        return sent;
    };
    // Waits for the first byte of the largest page, then reads nothing more until the app hangs up.
    const Behaviour stalledReader = [&pageRequest](int fd, Peers& peers) {
        if (send(fd, pageRequest.data(), pageRequest.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(pageRequest.size())) {
            return false;
        }
        char byte;
        ssize_t got = -1;
        while (!peers.stop.load() && (got = recv(fd, &byte, 1, 0)) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        }
        if (got != 1) return false;
        pollfd hangUp{fd, POLLRDHUP, 0};
        while (!peers.stop.load() && poll(&hangUp, 1, 50) >= 0 && (hangUp.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) {
        }
        return true;
    };
    const Behaviour idlePeer = [](int fd, Peers& peers) {
        char byte;
        while (!peers.stop.load() && stillOpen(fd, &byte)) {
        }
        return true;
    };
    // A well-behaved but greedy client: the largest page, read whole as fast as it comes, again and again.
    const Behaviour heavyClient = [&pageRequest](int fd, Peers& peers) {
        if (send(fd, pageRequest.data(), pageRequest.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(pageRequest.size())) {
            return false;
        }
        std::array<char, 65536> chunk{};
        while (!peers.stop.load()) {
            const ssize_t got = recv(fd, chunk.data(), chunk.size(), 0);
            if (got > 0 && std::memchr(chunk.data(), '\n', static_cast<std::size_t>(got)) != nullptr) return true;
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        }
        return false;
    };
    struct Group {
        int count;
        Behaviour behave;
    };
    struct Case {
        const char* name;
        std::vector<Group> groups;
    };
    const Case cases[] = {
        {"drip writers", {{24, dripWriter}}},
        {"readers that stop after the first byte of the largest page", {{24, stalledReader}}},
        {"idle peers that reconnect at once", {{24, idlePeer}}},
        {"clients that read the largest page whole, over and over", {{16, heavyClient}}},
        {"all of them at once", {{24, dripWriter}, {24, stalledReader}, {24, idlePeer}, {16, heavyClient}}},
    };
    Helper helper(path);
    helper.handshake();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Outlives the peers' threads, which count into it.
        std::deque<std::atomic<int>> shown(c.groups.size());
        Peers peers;
        int count = 0;
        for (std::size_t g = 0; g < c.groups.size(); ++g) {
            peers.run(c.groups[g].count, path, c.groups[g].behave, shown[g]);
            count += c.groups[g].count;
        }
        // Every peer at work, and each kind seen doing what it does: all of a kind on its own, half of
        // it in the crowd, where the app takes the greedy ones' pages in turn.
        const auto atWork = [&] {
            if (peers.started.load() < count) return false;
            for (std::size_t g = 0; g < c.groups.size(); ++g) {
                const int needed = c.groups.size() == 1 ? c.groups[g].count : (c.groups[g].count + 1) / 2;
                if (shown[g].load() < needed) return false;
            }
            return true;
        };
        ASSERT_TRUE(QTest::qWaitFor(atWork, 60000)) << peers.started.load() << " started, " << shown[0].load() << " shown";
        for (int call = 0; call < 3; ++call) {
            const auto started = std::chrono::steady_clock::now();
            auto [listed, isError] = helper.call("list_dictionary", {{"limit", 1}});
            const auto took = std::chrono::steady_clock::now() - started;
            EXPECT_FALSE(isError) << listed;
            EXPECT_EQ(listed["total"], 120);
            EXPECT_LT(took, 6s);
        }
        EXPECT_GE(peers.connections.load(), count);
    }
    EXPECT_TRUE(helper.process().readAllStandardError().isEmpty());
}

}  // namespace
}  // namespace koravo
