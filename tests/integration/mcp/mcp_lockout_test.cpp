// Many peers of the same user against the app's socket, while the real koravo-mcp serves an
// assistant: drip writers, slow readers of the largest page, idle peers that reconnect at once,
// well-behaved clients that fetch the largest page or add words without pause, one process holding a
// thousand connections and more, and hundreds of processes holding one each. The assistant's calls
// must still be answered, each well within the helper's own time-out.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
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
int connectTo(const ds::Address& address) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Short waits only so the attacker notices the end of the test; they bound nothing of the app's.
    ds::applySocketOptions(fd, 100ms);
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

// What the peer processes tell the test, in memory they share with it.
struct Progress {
    std::atomic<bool> stop{false};
    // Connections the peers have made so far, and how many peers have made one.
    std::atomic<int> connections{0};
    std::atomic<int> started{0};
    // By group: the peers that have done what they are there to do at least once.
    std::array<std::atomic<int>, 8> shown{};
};

// The attackers, each a process of its own as separate programs would be, so the app tells them apart
// by their credentials. A child makes only system calls and touches no memory it did not get ready
// before the fork.
class Peers {
public:
    Peers() {
        void* memory = mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        progress_ = memory == MAP_FAILED ? nullptr : new (memory) Progress;
    }
    ~Peers() {
        progress_->stop.store(true);
        // The attackers have nothing to finish: ended at once and reaped.
        for (const pid_t child : children_) {
            int status = 0;
            if (kill(child, SIGKILL) == 0) waitpid(child, &status, 0);
        }
        munmap(progress_, sizeof(Progress));
    }
    Peers(const Peers&) = delete;
    Peers& operator=(const Peers&) = delete;

    Progress& progress() { return *progress_; }

    // `count` processes, each running `behave` on a fresh connection again and again until the test
    // ends; it returns when the app drops the connection, true once the peer did its thing.
    void run(int count, const ds::Address& address, const std::function<bool(int fd, const Progress&)>& behave, int group) {
        for (int i = 0; i < count; ++i) {
            spawn([this, &address, &behave, group] {
                bool counted = false;
                bool connected = false;
                while (!progress_->stop.load()) {
                    const int fd = connectTo(address);
                    if (fd < 0) continue;
                    ++progress_->connections;
                    if (!std::exchange(connected, true)) ++progress_->started;
                    if (behave(fd, *progress_) && !std::exchange(counted, true)) ++progress_->shown[group];
                    close(fd);
                }
            });
        }
    }

    // One process that opens `count` connections and holds them, opening a new one for each the app
    // closes; shown once it has held them all at once.
    void hold(int count, const ds::Address& address, int group) {
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, count + 64));
        setrlimit(RLIMIT_NOFILE, &files);
        held_.assign(static_cast<std::size_t>(count), pollfd{-1, POLLRDHUP, 0});
        spawn([this, &address, group] {
            bool connected = false;
            bool counted = false;
            while (!progress_->stop.load()) {
                bool all = true;
                for (pollfd& connection : held_) {
                    if (connection.fd < 0 && (connection.fd = connectTo(address)) >= 0) {
                        ++progress_->connections;
                        if (!std::exchange(connected, true)) ++progress_->started;
                    }
                    all = all && connection.fd >= 0;
                }
                if (all && !std::exchange(counted, true)) ++progress_->shown[group];
                if (poll(held_.data(), held_.size(), 100) <= 0) continue;
                for (pollfd& connection : held_) {
                    if (connection.fd >= 0 && connection.revents != 0) {
                        close(connection.fd);
                        connection.fd = -1;
                    }
                }
            }
        });
    }

private:
    template <typename Work>
    void spawn(const Work& work) {
        const pid_t child = fork();
        if (child != 0) {
            if (child > 0) children_.push_back(child);
            return;
        }
        // Copies of the test's descriptors would keep the helper's pipes and the app's sockets open.
        close_range(3, ~0U, 0);
        work();
        _exit(0);
    }

    Progress* progress_ = nullptr;
    std::vector<pid_t> children_;
    std::vector<pollfd> held_;
};

// Waits for `done` while the peers make headway: fails only when none of them has got further for a
// long while, so a slow machine is waited for and a starved peer is not.
bool waitWhileProgressing(const std::function<bool()>& done, const std::function<int()>& headway) {
    constexpr auto kStall = 60s;
    int seen = headway();
    auto lastHeadway = std::chrono::steady_clock::now();
    while (!QTest::qWaitFor(done, 1000)) {
        if (const int now = headway(); now != seen) {
            seen = now;
            lastHeadway = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastHeadway > kStall) {
            return false;
        }
    }
    return true;
}

// A peer that connects and sends nothing until the app hangs up, then comes straight back.
bool idlePeer(int fd, const Progress& peers) {
    char byte;
    while (!peers.stop.load() && stillOpen(fd, &byte)) {
    }
    return true;
}

// Writes `value` in decimal at `out` and moves past it; for children, which may not allocate.
void appendNumber(char*& out, unsigned long value) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) *out++ = digits[--count];
}

// Sends `request` and reads the reply as fast as it comes; true once its end has arrived.
bool asksAndReadsTheWholeReply(int fd, const Progress& peers, std::string_view request) {
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
    std::array<char, 65536> chunk{};
    while (!peers.stop.load()) {
        const ssize_t got = recv(fd, chunk.data(), chunk.size(), 0);
        if (got > 0 && std::memchr(chunk.data(), '\n', static_cast<std::size_t>(got)) != nullptr) return true;
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    }
    return false;
}

// A well-behaved client that only keeps the app busy: adds a word of its own, reads the answer whole,
// and goes again at once.
bool busyAdder(int fd, const Progress& peers) {
    static unsigned long added = 0;
    char line[160];
    char* out = line;
    const auto append = [&out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    append(R"({"name":"add_dictionary_entry","arguments":{"term":"busy)");
    appendNumber(out, static_cast<unsigned long>(getpid()));
    append("n");
    appendNumber(out, ++added);
    append("\"}}\n");
    return asksAndReadsTheWholeReply(fd, peers, std::string_view(line, static_cast<std::size_t>(out - line)));
}

// A dictionary of everyday size with long terms, whose first page of a hundred is what an assistant
// reads first: about 13 kB.
constexpr int kLongTerms = 300;
// The largest page the app sends: the heavy entries that follow the long terms.
constexpr std::string_view kPageRequest = R"({"name":"list_dictionary","arguments":{"offset":300}})" "\n";
static_assert(kLongTerms == 300, "the page request starts after the long terms");

// A peer that sends one byte at a time, as long as the app keeps the connection.
bool dripWriter(int fd, const Progress& peers) {
    char byte;
    bool sent = false;
    while (!peers.stop.load() && send(fd, "x", 1, MSG_NOSIGNAL) == 1 && stillOpen(fd, &byte)) {
        sent = true;
    }
    return sent;
}

// Waits for the first byte of the largest page, then reads nothing more until the app hangs up.
bool stalledReader(int fd, const Progress& peers) {
    if (send(fd, kPageRequest.data(), kPageRequest.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(kPageRequest.size())) {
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
}

// A well-behaved but greedy client: the largest page, read whole as fast as it comes, again and again.
bool heavyClient(int fd, const Progress& peers) { return asksAndReadsTheWholeReply(fd, peers, kPageRequest); }

using Behaviour = std::function<bool(int fd, const Progress& peers)>;
// A group without a behaviour is one process holding `count` connections.
struct Group {
    int count;
    Behaviour behave;
};
struct Crowd {
    const char* name;
    std::vector<Group> groups;
};

// One call the assistant makes; `check` looks at a reply without error.
struct Call {
    const char* name;
    std::string tool;
    json arguments;
    std::function<void(const json&)> check;
};

std::vector<DictionaryEntry> longTerms() {
    std::vector<DictionaryEntry> entries;
    for (int i = 0; i < kLongTerms; ++i) {
        std::string term = "long term " + std::to_string(i) + " as a real dictionary holds it, ";
        term.append(60 - term.size() % 60, static_cast<char>('a' + i % 26));
        entries.push_back({Uuid::random(), term, {}});
    }
    return entries;
}

// The assistant's first page of the dictionary, and its saved links: `total` entries, or at least
// that many while the crowd adds words.
std::vector<Call> pageAndLinks(int total, bool growing) {
    return {
        {"list_dictionary {\"limit\":100}", "list_dictionary", {{"limit", 100}},
         [total, growing](const json& listed) {
             if (growing) {
                 EXPECT_GE(listed["total"], total);
             } else {
                 EXPECT_EQ(listed["total"], total);
             }
             EXPECT_EQ(listed["entries"].size(), 100u);
         }},
        {"list_links", "list_links", json::object(), [](const json& listed) { EXPECT_EQ(listed["total"], 0); }},
    };
}

class McpLockout : public ::testing::Test {
protected:
    test::TempDir dir{"kvx"};
    std::string path = (dir / "mcp" / "dictionary.sock").string();
    std::shared_ptr<DefaultsStore> defaults = DefaultsStore::forDomain("mcp.lockout", dir.path() / "config");
    TandelSettings settings{*defaults};
    LinkStore links{dir / "links.sqlite"};
    DictionaryMCPBridge bridge{DictionaryMCPBridge::settingsOf(settings), path, [this]() -> LinkStore& { return links; }};

    void SetUp() override {
        settings.setDictionaryMCPEnabled(true);
        settings.setLinkMCPEnabled(true);
        bridge.start();
        QCoreApplication::processEvents();
    }

    // Sets `crowd` on the socket and, once every peer of it is at work, has the assistant make each of
    // `calls` in turn, `rounds` times, each answered without error within the time; prints the slowest
    // of each call.
    void callAmid(const Crowd& crowd, Helper& helper, int rounds, const std::vector<Call>& calls) {
        const ds::Address address = ds::address(path);
        Peers peers;
        Progress& progress = peers.progress();
        int processes = 0;
        for (std::size_t g = 0; g < crowd.groups.size(); ++g) {
            if (crowd.groups[g].behave) {
                peers.run(crowd.groups[g].count, address, crowd.groups[g].behave, static_cast<int>(g));
                processes += crowd.groups[g].count;
            } else {
                peers.hold(crowd.groups[g].count, address, static_cast<int>(g));
                ++processes;
            }
        }
        // Every peer at work and seen doing what it does, none starved by the others, however long a
        // loaded machine takes for it.
        const auto shown = [&] {
            std::string counts;
            for (std::size_t g = 0; g < crowd.groups.size(); ++g) {
                counts += (g == 0 ? "" : ", ") + std::to_string(progress.shown[g].load()) + " of " +
                          std::to_string(crowd.groups[g].behave ? crowd.groups[g].count : 1);
            }
            return counts;
        };
        const auto atWork = [&] {
            if (progress.started.load() < processes) return false;
            for (std::size_t g = 0; g < crowd.groups.size(); ++g) {
                if (progress.shown[g].load() < (crowd.groups[g].behave ? crowd.groups[g].count : 1)) return false;
            }
            return true;
        };
        const auto headway = [&] {
            int sum = progress.started.load();
            for (std::size_t g = 0; g < crowd.groups.size(); ++g) sum += progress.shown[g].load();
            return sum;
        };
        const bool working = waitWhileProgressing(atWork, headway);
        EXPECT_TRUE(working) << progress.started.load() << " of " << processes << " started; shown: " << shown();
        if (!working) return;
        std::vector<std::chrono::milliseconds> slowest(calls.size());
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t i = 0; i < calls.size(); ++i) {
                SCOPED_TRACE(calls[i].name);
                const auto started = std::chrono::steady_clock::now();
                auto [reply, isError] = helper.call(calls[i].tool, calls[i].arguments);
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
                slowest[i] = std::max(slowest[i], took);
                EXPECT_FALSE(isError) << reply << " after " << took.count() << " ms";
                if (!isError) calls[i].check(reply);
                EXPECT_LT(took, 6s);
            }
        }
        EXPECT_GE(progress.connections.load(), processes);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            std::cout << "  slowest " << calls[i].name << " amid " << crowd.name << ": " << slowest[i].count() << " ms\n";
        }
    }
};

TEST_F(McpLockout, misbehavingAndGreedyPeersNeverKeepTheAssistantWaiting) {
    // After the long terms, the largest page the app sends: a hundred entries of thirty long aliases each.
    std::vector<DictionaryEntry> entries = longTerms();
    for (int i = 0; i < 120; ++i) {
        entries.push_back({Uuid::random(), "term" + std::to_string(i), std::vector<std::string>(30, std::string(330, 'a' + i % 26))});
    }
    settings.setDictionary(entries);
    constexpr int kHeld = 1200;
    const Crowd cases[] = {
        {"drip writers", {{24, dripWriter}}},
        {"readers that stop after the first byte of the largest page", {{24, stalledReader}}},
        {"idle peers that reconnect at once", {{24, idlePeer}}},
        {"clients that read the largest page whole, over and over", {{16, heavyClient}}},
        {"one process holding 1,200 connections", {{kHeld, nullptr}}},
        {"all of them at once",
         {{24, dripWriter}, {24, stalledReader}, {24, idlePeer}, {16, heavyClient}, {kHeld, nullptr}}},
    };
    Helper helper(path);
    helper.handshake();
    // Beside each crowd the assistant reads the first page of the long terms, and its links.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        callAmid(c, helper, 2, pageAndLinks(static_cast<int>(entries.size()), false));
    }
    EXPECT_TRUE(helper.process().readAllStandardError().isEmpty());
}

// Crowds that only want what the assistant wants: a request of theirs must not push its request out
// unanswered, nor its page behind their lighter replies for good, and hundreds of processes holding
// one place each must not keep it from getting one.
TEST_F(McpLockout, crowdsOfWellBehavedOrOneConnectionPeersNeitherDropNorShutOutTheAssistantsCall) {
    // The crowd's adds, not the largest page, keep the app busy.
    settings.setDictionary(longTerms());
    const Crowd crowds[] = {
        {"forty clients adding words as fast as they are answered", {{40, busyAdder}}},
        {"three hundred processes holding one connection each, back as soon as it is closed", {{300, idlePeer}}},
    };
    Helper helper(path);
    helper.handshake();
    for (const auto& crowd : crowds) {
        SCOPED_TRACE(crowd.name);
        callAmid(crowd, helper, 3, pageAndLinks(kLongTerms, true));
    }
    EXPECT_TRUE(helper.process().readAllStandardError().isEmpty());
}

}  // namespace
}  // namespace koravo
