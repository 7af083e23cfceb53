#include "app/mcp/dictionary_socket_listener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"

namespace koravo {
namespace {

using namespace std::chrono_literals;
namespace ds = DictionarySocket;

// Requests the handler received, each with its reply function, for the test to answer.
class PendingRequests {
public:
    DictionarySocketListener::Handler handler() {
        return [this](std::string request, DictionarySocketListener::Reply reply) {
            std::lock_guard lock(mutex_);
            pending_.push_back({std::move(request), std::move(reply)});
            changed_.notify_all();
        };
    }
    // Waits for the next request (bounded, so a broken listener fails instead of hanging).
    std::pair<std::string, DictionarySocketListener::Reply> next() {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, 10s, [this] { return !pending_.empty(); })) {
            ADD_FAILURE() << "no request arrived";
            return {};
        }
        auto item = std::move(pending_.front());
        pending_.pop_front();
        return item;
    }
    // The names of the next `count` requests in the order they were handed over, each answered with
    // its own name.
    std::vector<std::string> echoNext(int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            auto [name, answer] = next();
            if (!answer) break;
            names.push_back(name);
            answer(name);
        }
        return names;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<std::string, DictionarySocketListener::Reply>> pending_;
};

// The client's time-outs only bound a broken listener; kept well above the listener's own so a
// loaded machine cannot turn a slow reply into a spurious failure.
int connectTo(const std::string& path, std::chrono::milliseconds timeout = 30s) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ds::applySocketOptions(fd, timeout);
    const ds::Address address = ds::address(path);
    if (connect(fd, address.get(), address.length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A client in a child process, so another peer process to the listener: sends `request` and exits 0
// when the reply is `expected`. The child makes only system calls.
pid_t clientProcess(const std::string& path, const std::string& request, const std::string& expected) {
    const ds::Address address = ds::address(path);
    const std::string line = request + "\n";
    const std::string wanted = expected + "\n";
    const pid_t child = fork();
    if (child != 0) return child;
    // Copies of the parent's descriptors would keep its sockets open past their closing there.
    close_range(3, ~0U, 0);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool sent = fd >= 0 && connect(fd, address.get(), address.length) == 0 &&
                      write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    std::array<char, 256> answer{};
    std::size_t got = 0;
    while (sent && got < wanted.size()) {
        const ssize_t count = read(fd, answer.data() + got, answer.size() - got);
        if (count <= 0) break;
        got += static_cast<std::size_t>(count);
    }
    _exit(sent && got == wanted.size() && std::memcmp(answer.data(), wanted.data(), got) == 0 ? 0 : 1);
}

// Connections made by a child process and handed over to this one, so the listener counts them as
// that process's. The child makes only system calls and stays until this is gone.
class ForeignConnections {
public:
    ForeignConnections(const std::string& path, int count) {
        const ds::Address address = ds::address(path);
        int channel[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) return;
        child_ = fork();
        if (child_ == 0) {
            dup2(channel[1], 3);
            close_range(4, ~0U, 0);
            // A connect the listener never takes ends the child instead of hanging the test.
            const timeval patience{10, 0};
            const auto connectOne = [&address, &patience] {
                const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience) != 0 ||
                    connect(fd, address.get(), address.length) != 0) {
                    _exit(1);
                }
                pass(3, fd);
                close(fd);
            };
            for (int i = 0; i < count; ++i) connectOne();
            // Each byte asks for one more.
            char byte;
            while (read(3, &byte, 1) > 0) connectOne();
            _exit(0);
        }
        close(channel[1]);
        channel_ = channel[0];
        for (int i = 0; i < count; ++i) {
            const int fd = receive(channel_);
            if (fd < 0) break;
            fds_.push_back(fd);
        }
    }
    ~ForeignConnections() {
        for (const int fd : fds_) close(fd);
        if (channel_ >= 0) close(channel_);
        int status = 0;
        if (child_ > 0) waitpid(child_, &status, 0);
    }
    ForeignConnections(const ForeignConnections&) = delete;
    ForeignConnections& operator=(const ForeignConnections&) = delete;

    const std::vector<int>& fds() const { return fds_; }
    int operator[](std::size_t i) const { return fds_.at(i); }
    // One more connection of the process, made now; the caller closes it.
    int another() {
        const int fd = write(channel_, "c", 1) == 1 ? receive(channel_) : -1;
        if (fd >= 0) ds::applySocketOptions(fd, 30s);
        return fd;
    }

private:
    static void pass(int channel, int fd) {
        char byte = 0;
        iovec data{&byte, 1};
        alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = space;
        message.msg_controllen = sizeof space;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
        sendmsg(channel, &message, 0);
    }
    static int receive(int channel) {
        char byte = 0;
        iovec data{&byte, 1};
        alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = space;
        message.msg_controllen = sizeof space;
        if (recvmsg(channel, &message, MSG_CMSG_CLOEXEC) != 1) return -1;
        const cmsghdr* header = CMSG_FIRSTHDR(&message);
        if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
        return fd;
    }

    pid_t child_ = -1;
    int channel_ = -1;
    std::vector<int> fds_;
};

// A peer process that keeps its share of requests going: each connection sends `request`, reads
// the reply and reconnects to send it again, until this is gone. Made once the first requests are
// sent. The child makes only system calls.
class BusyProcess {
public:
    BusyProcess(const std::string& path, const std::string& request) {
        const ds::Address address = ds::address(path);
        const std::string line = request + "\n";
        int control[2];
        int ready[2];
        if (pipe2(control, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) return;
        child_ = fork();
        if (child_ == 0) {
            dup2(control[0], 3);
            dup2(ready[1], 4);
            close_range(5, ~0U, 0);
            const auto ask = [&address, &line] {
                const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                if (fd < 0 || connect(fd, address.get(), address.length) != 0 ||
                    write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
                    _exit(1);
                }
                return fd;
            };
            std::array<pollfd, DictionarySocketListener::kProcessShare + 1> watched{};
            watched[0] = {3, POLLIN, 0};
            for (std::size_t i = 1; i < watched.size(); ++i) watched[i] = {ask(), POLLIN, 0};
            if (write(4, "r", 1) != 1) _exit(1);
            close(4);
            while (poll(watched.data(), watched.size(), -1) > 0 && watched[0].revents == 0) {
                for (std::size_t i = 1; i < watched.size(); ++i) {
                    char reply[256];
                    if (watched[i].revents != 0 && read(watched[i].fd, reply, sizeof reply) <= 0) {
                        close(watched[i].fd);
                        watched[i].fd = ask();
                    }
                }
            }
            _exit(0);
        }
        close(control[0]);
        close(ready[1]);
        control_ = control[1];
        char byte;
        [[maybe_unused]] const ssize_t sent = read(ready[0], &byte, 1);
        close(ready[0]);
    }
    ~BusyProcess() {
        if (control_ >= 0) close(control_);
        int status = 0;
        if (child_ > 0) waitpid(child_, &status, 0);
    }
    BusyProcess(const BusyProcess&) = delete;
    BusyProcess& operator=(const BusyProcess&) = delete;

private:
    pid_t child_ = -1;
    int control_ = -1;
};

bool exitedCleanly(pid_t child) {
    int status = -1;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True when the server has ended the connection, whatever it left unread; does not wait.
bool hungUp(int fd) {
    pollfd state{fd, POLLRDHUP, 0};
    return poll(&state, 1, 0) == 1 && (state.revents & (POLLRDHUP | POLLHUP)) != 0;
}

// Waits, up to a bound, for the server to end the connection or to send on it.
bool hearsFromServer(int fd, std::chrono::milliseconds bound = 10s) {
    pollfd state{fd, POLLIN | POLLRDHUP, 0};
    return poll(&state, 1, static_cast<int>(bound.count())) == 1;
}

// Waits, up to a bound, until the server has read everything sent on `fd`.
bool readByServer(int fd) {
    for (int i = 0; i < 100'000; ++i) {
        int unread = -1;
        if (ioctl(fd, SIOCOUTQ, &unread) == 0 && unread == 0) return true;
        std::this_thread::sleep_for(100us);
    }
    return false;
}

// Hangs up on a connection whose request the server has read whole, and waits, up to a bound, until
// the server has let it go: a byte sent after the request is never read, and goes with the server's end.
bool hangUpSeen(int fd) {
    const bool sent = send(fd, "x", 1, MSG_NOSIGNAL) == 1;
    shutdown(fd, SHUT_RDWR);
    const bool seen = sent && readByServer(fd);
    close(fd);
    return seen;
}

// Room for `count` more descriptors than the default allows, where the hard limit permits.
void allowOpenFiles(rlim_t count) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, count));
    setrlimit(RLIMIT_NOFILE, &files);
}

// True when the server ended the connection (nothing more to read).
bool peerClosed(int fd) {
    char byte;
    return recv(fd, &byte, 1, 0) == 0;
}

// Reads what the listener sends until it ends the connection: an end of stream, or a reset when bytes
// it was sent were left unread; not the client's own time-out.
std::size_t readUntilClosed(int fd) {
    std::size_t total = 0;
    std::array<char, 65536> chunk{};
    for (;;) {
        const ssize_t got = recv(fd, chunk.data(), chunk.size(), 0);
        if (got > 0) {
            total += static_cast<std::size_t>(got);
            continue;
        }
        EXPECT_TRUE(got == 0 || errno == ECONNRESET) << std::strerror(errno);
        return total;
    }
}

std::string startFailure(DictionarySocketListener& listener) {
    try {
        listener.start([](std::string, DictionarySocketListener::Reply) {});
    } catch (const ds::Failure& failure) {
        return failure.message();
    }
    return "(started)";
}

// The descriptor this process listens on at `path`, found the way a debugger would.
int listeningDescriptor(const std::string& path) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_un address{};
        socklen_t length = sizeof(address);
        int accepting = 0;
        socklen_t size = sizeof(accepting);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sun_family == AF_UNIX &&
            path == address.sun_path && getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) == 0 && accepting) {
            return fd;
        }
    }
    return -1;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Peer processes taking turns at an app that finishes one request a step, the oldest it holds first. Each
// peer has one request at a time, and each one its client waits for is timed from its sending to the app
// having it; the app must never be handed two requests of one process. The listener's handler must hold
// every request (they start with "hold").
class Crowd {
public:
    struct Habits {
        bool heavy = false;  // answered with a large page, else a word
        // The chance that it hangs up once the app has its request, and asks again at once.
        double leavesWhenHanded = 0;
        // The chance, each step, that it gives up on a request the app has not had, and asks again at once.
        double leavesWhileWaiting = 0;
        // Steps from a reply to its next request; negative: only when told.
        int pause = 0;
    };

    Crowd(const std::string& path, test::ManualScheduler& clock, DictionarySocketListener& listener,
          PendingRequests& requests, Duration step, std::uint32_t seed)
        : path_(path), clock_(clock), listener_(listener), requests_(requests), step_(step), random_(seed) {}
    // Every peer hangs up, seen by the listener, before the app lets go: nothing of this crowd is
    // handed over afterwards.
    ~Crowd() {
        for (Peer& peer : peers_) {
            if (peer.fd >= 0) hangUpSeen(peer.fd);
        }
    }
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    int join(Habits habits) {
        Peer& peer = peers_.emplace_back();
        peer.habits = habits;
        peer.process = std::make_unique<ForeignConnections>(path_, 0);
        return static_cast<int>(peers_.size()) - 1;
    }

    void ask(int peer) {
        send(peers_.at(static_cast<std::size_t>(peer)));
        takeHandOvers();
    }

    // Moves the clock; peers ask, or give up and ask again; the app finishes one request and its
    // client reads the reply.
    void step() {
        pass(step_);
        for (Peer& peer : peers_) {
            if (peer.fd < 0 && peer.habits.pause >= 0 && peer.resting-- <= 0) {
                send(peer);
            } else if (peer.fd >= 0 && !peer.withTheApp && chance(peer.habits.leavesWhileWaiting)) {
                hangUp(peer);
                send(peer);
            }
        }
        takeHandOvers();
        if (!app_.empty()) {
            Held done = std::move(app_.front());
            app_.pop_front();
            Peer& peer = peers_[done.peer];
            const std::string bytes = peer.habits.heavy ? std::string(kPage, 'p') : "word";
            done.reply(bytes);
            if (done.request == peer.asked && peer.withTheApp) {
                if (readUntilClosed(peer.fd) != bytes.size() + 1) fail("a reply did not arrive whole");
                close(peer.fd);
                peer.fd = -1;
                peer.withTheApp = false;
                peer.resting = peer.habits.pause;
            }
        }
        takeHandOvers();
        for (const Peer& peer : peers_) {
            if (peer.fd >= 0 && !peer.withTheApp) longest_ = std::max(longest_, clock_.now() - peer.askedAt);
        }
    }

    // Moves the clock with nothing else done.
    void pass(Duration by) {
        clock_.advance(by);
        listener_.recheckDeadlines();
    }

    // What the peer's last request waited before the app had it, once it has.
    std::optional<Duration> waited(int peer) const { return peers_.at(static_cast<std::size_t>(peer)).waited; }
    // The longest any request has waited so far, handed over or still waiting.
    Duration longestWait() const { return longest_; }
    const std::string& failure() const { return failure_; }

private:
    static constexpr std::size_t kPage = 100'000;

    struct Peer {
        Habits habits;
        std::unique_ptr<ForeignConnections> process;
        int fd = -1;  // the connection of its request, while it has one
        int asked = 0;
        TimePoint askedAt;
        bool withTheApp = false;
        int resting = 0;
        std::optional<Duration> waited;
    };
    struct Held {
        std::size_t peer = 0;
        int request = 0;
        DictionarySocketListener::Reply reply;
    };

    bool chance(double p) { return p > 0 && std::bernoulli_distribution(p)(random_); }

    void fail(const std::string& what) {
        if (failure_.empty()) {
            failure_ = what + " after " + std::to_string(clock_.now().time_since_epoch() / 1ms) + " ms";
        }
    }

    void send(Peer& peer) {
        peer.fd = peer.process->another();
        ++peer.asked;
        peer.askedAt = clock_.now();
        peer.withTheApp = false;
        peer.waited.reset();
        if (peer.fd < 0) return fail("a connection was not made");
        const auto index = static_cast<std::size_t>(&peer - peers_.data());
        ds::sendLine("hold-" + std::to_string(tag_) + "-" + std::to_string(index) + "-" + std::to_string(peer.asked),
                     peer.fd);
        if (!readByServer(peer.fd)) fail("a request was not read");
    }

    void hangUp(Peer& peer) {
        if (!hangUpSeen(peer.fd)) fail("a hang-up went unseen");
        peer.fd = -1;
        peer.withTheApp = false;
    }

    bool anyWaiting() const {
        for (std::size_t i = 0; i < peers_.size(); ++i) {
            const bool held = std::any_of(app_.begin(), app_.end(), [i](const Held& h) { return h.peer == i; });
            if (peers_[i].fd >= 0 && !peers_[i].withTheApp && !held) return true;
        }
        return false;
    }

    // Takes what the listener hands over: while a lane is free, a request of a process that has none with the app.
    void takeHandOvers() {
        while (failure_.empty() && app_.size() < DictionarySocketListener::kHandlerLanes && anyWaiting()) {
            auto [request, reply] = requests_.next();
            if (!reply) return fail("no request was handed over");
            std::size_t tag = 0;
            std::size_t index = 0;
            int number = 0;
            if (std::sscanf(request.c_str(), "hold-%zu-%zu-%d", &tag, &index, &number) != 3) {
                return fail("the app was handed " + request);
            }
            // An earlier crowd's, whose client has gone.
            if (tag != tag_) continue;
            if (index >= peers_.size()) return fail("the app was handed " + request);
            if (std::any_of(app_.begin(), app_.end(), [index](const Held& h) { return h.peer == index; })) {
                fail("the app was handed two requests of one process");
            }
            app_.push_back({index, number, std::move(reply)});
            Peer& peer = peers_[index];
            if (number != peer.asked || peer.fd < 0) continue;
            peer.withTheApp = true;
            peer.waited = clock_.now() - peer.askedAt;
            longest_ = std::max(longest_, *peer.waited);
            if (chance(peer.habits.leavesWhenHanded)) {
                hangUp(peer);
                send(peer);
            }
        }
    }

    static inline std::size_t crowds_ = 0;
    const std::size_t tag_ = ++crowds_;
    std::string path_;
    test::ManualScheduler& clock_;
    DictionarySocketListener& listener_;
    PendingRequests& requests_;
    Duration step_;
    std::mt19937 random_;
    std::vector<Peer> peers_;
    std::deque<Held> app_;
    Duration longest_{};
    std::string failure_;
};

class ListenerTest : public ::testing::Test {
protected:
    test::TempDir dir{"kvl"};
    std::string folder = (dir / "mcp").string();
    std::string path = folder + "/dictionary.sock";
    PendingRequests requests;
};

TEST_F(ListenerTest, servesOneRequestAndOneReplyOnAPrivateSocket) {
    std::filesystem::create_directory(folder);
    chmod(folder.c_str(), 0755);
    DictionarySocketListener listener(path);
    listener.start(requests.handler());
    EXPECT_TRUE(listener.isListening());
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);

    const int client = connectTo(path);
    ASSERT_GE(client, 0);
    ds::sendLine(R"({"name":"list_links"})", client);
    auto [request, reply] = requests.next();
    EXPECT_EQ(request, R"({"name":"list_links"})");
    std::thread([reply = std::move(reply)] { reply(R"({"ok":1})"); }).detach();
    EXPECT_EQ(ds::receiveLine(client), R"({"ok":1})");
    EXPECT_TRUE(peerClosed(client));
    close(client);
}

TEST_F(ListenerTest, refusesToStartOverAnythingButItsOwnSocket) {
    std::filesystem::create_directory(folder);
    const std::string other = (dir / "other").string();
    std::ofstream(other) << "x";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;
    };
    const Case cases[] = {
        {"regular file", [&] { std::ofstream(path) << "keep"; }, "Unsafe socket path"},
        {"directory", [&] { std::filesystem::create_directory(path); }, "Unsafe socket path"},
        {"symbolic link", [&] { std::filesystem::create_symlink(other, path); }, "Unsafe socket path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        DictionarySocketListener listener(path);
        EXPECT_EQ(startFailure(listener), c.error);
        EXPECT_FALSE(listener.isListening());
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
        std::filesystem::remove_all(path);
    }
}

TEST_F(ListenerTest, refusesAFolderThatIsASymbolicLink) {
    const std::string real = (dir / "real").string();
    std::filesystem::create_directory(real);
    std::filesystem::create_directory_symlink(real, folder);
    DictionarySocketListener listener(path);
    EXPECT_EQ(startFailure(listener), "Unsafe MCP directory");
    EXPECT_TRUE(std::filesystem::is_empty(real));
}

TEST_F(ListenerTest, refusesALongPathAndALiveServerButReplacesAStaleSocket) {
    DictionarySocketListener tooLong(dir.path().string() + "/" + std::string(100, 'p') + "/s");
    EXPECT_EQ(startFailure(tooLong), "Socket path is too long");

    DictionarySocketListener first(path);
    first.start(requests.handler());
    DictionarySocketListener second(path);
    EXPECT_EQ(startFailure(second), "MCP is already running");
    const int client = connectTo(path);
    EXPECT_GE(client, 0);  // the first instance's file was left alone
    close(client);

    // A crashed app leaves its socket file behind.
    std::filesystem::remove(path);
    const int dead = socket(AF_UNIX, SOCK_STREAM, 0);
    const ds::Address address = ds::address(path);
    ASSERT_EQ(bind(dead, address.get(), address.length), 0);
    close(dead);
    DictionarySocketListener third(path);
    EXPECT_EQ(startFailure(third), "(started)");
    EXPECT_TRUE(third.isListening());
}

TEST_F(ListenerTest, startingTwiceBindsOnce) {
    DictionarySocketListener listener(path);
    listener.start(requests.handler());
    EXPECT_EQ(startFailure(listener), "(started)");
    const int client = connectTo(path);
    ds::sendLine("again", client);
    auto [request, reply] = requests.next();
    reply("done");
    EXPECT_EQ(ds::receiveLine(client), "done");
    close(client);
}

TEST_F(ListenerTest, everySlotWaitingForTheAppIsServedInTurnAndTheAppHoldsFewAtOnce) {
    // No slot has had its share while the clock stands still.
    test::ManualScheduler clock;
    DictionarySocketListener listener(path, clock);
    std::atomic<int> withTheApp{0};
    std::atomic<int> most{0};
    listener.start([&, held = requests.handler()](std::string request, DictionarySocketListener::Reply reply) {
        most = std::max(most.load(), ++withTheApp);
        held(std::move(request), std::move(reply));
    });
    std::vector<pid_t> clients;
    for (int i = 0; i < DictionarySocketListener::kSlots; ++i) clients.push_back(clientProcess(path, "waiting", "done"));
    // Waiting for the app is no peer's fault: none of them gives way, and the newcomer is served too.
    const int next = connectTo(path);
    ASSERT_GE(next, 0);
    ds::sendLine("again", next);
    for (int answered = 0; answered <= DictionarySocketListener::kSlots; ++answered) {
        auto [request, reply] = requests.next();
        if (!reply) break;
        --withTheApp;
        reply(request == "again" ? "served" : "done");
    }
    EXPECT_EQ(ds::receiveLine(next), "served");
    close(next);
    for (const pid_t client : clients) EXPECT_TRUE(exitedCleanly(client));
    EXPECT_EQ(most.load(), DictionarySocketListener::kHandlerLanes);
}

TEST_F(ListenerTest, theHandlerGetsOneRequestOfEachProcessAtATime) {
    DictionarySocketListener listener(path);
    listener.start(requests.handler());
    const int first = connectTo(path);
    const int second = connectTo(path);
    ds::sendLine("mine", first);
    ds::sendLine("mine", second);
    auto [request, reply] = requests.next();
    EXPECT_EQ(request, "mine");

    // Another process is not kept behind this one's second request.
    const pid_t child = clientProcess(path, "other", "ok");
    auto [other, otherReply] = requests.next();
    EXPECT_EQ(other, "other");
    otherReply("ok");
    EXPECT_TRUE(exitedCleanly(child));

    reply("one");
    EXPECT_EQ(ds::receiveLine(first), "one");
    auto [next, nextReply] = requests.next();
    EXPECT_EQ(next, "mine");
    nextReply("two");
    EXPECT_EQ(ds::receiveLine(second), "two");
    close(first);
    close(second);
}

TEST_F(ListenerTest, aRequestWhoseReplyWaitsOnlyForTheDiskLeavesTheAppToTheNext) {
    static_assert(DictionarySocketListener::kHandlerLanes == 2);
    DictionarySocketListener listener(path);
    listener.start(requests.handler());
    // Two writes fill the app's lanes, one of this process and one of another; both have been made
    // and wait only for the disk.
    const int write = connectTo(path);
    ds::sendLine("write", write);
    auto [first, firstReply] = requests.next();
    firstReply.appDone();
    const pid_t other = clientProcess(path, "write", "written");
    auto [second, secondReply] = requests.next();
    secondReply.appDone();

    // A read of the same process as the first goes to the app at once, and is answered first.
    const int read = connectTo(path);
    ds::sendLine("read", read);
    auto [third, thirdReply] = requests.next();
    EXPECT_EQ(third, "read");
    thirdReply("read");
    EXPECT_EQ(ds::receiveLine(read), "read");

    firstReply("written");
    secondReply("written");
    EXPECT_EQ(ds::receiveLine(write), "written");
    EXPECT_TRUE(exitedCleanly(other));
    close(write);
    close(read);
}

// Listener tests in virtual time: the deadlines run on a manual clock, and a probe's round trip
// shows that the serving thread has taken in everything sent before it.
class DeadlineTest : public ListenerTest {
protected:
    void SetUp() override {
        listener.start([this, held = requests.handler()](std::string request, DictionarySocketListener::Reply reply) {
            if (request == "drop") return;
            if (request.starts_with("hold")) return held(std::move(request), std::move(reply));
            reply(request == "page" ? page : "ok:" + request);
        });
    }
    // From another process, so a request of this one held by the handler cannot keep it waiting.
    void settle() { EXPECT_TRUE(exitedCleanly(clientProcess(path, "probe", "ok:probe"))); }
    void advance(Duration by) {
        clock.advance(by);
        listener.recheckDeadlines();
    }
    test::ManualScheduler clock;
    DictionarySocketListener listener{path, clock};
    const std::string page = std::string(900'000, 'p');
};

TEST_F(DeadlineTest, aPeerThatSendsNothingHasTheShortestDeadline) {
    const int early = connectTo(path);
    const int late = connectTo(path);
    settle();
    advance(DictionarySocketListener::kFirstByteDeadline - 1ms);
    ds::sendLine("just in time", early);
    EXPECT_EQ(ds::receiveLine(early), "ok:just in time");
    advance(1ms);
    EXPECT_EQ(readUntilClosed(late), 0u);
    close(early);
    close(late);
}

TEST_F(DeadlineTest, oneDeadlineCoversReadingAndWritingWhateverThePeerTrickles) {
    const auto deadline = DictionarySocketListener::kExchangeDeadline;
    // A trickler keeps sending, but the deadline counts from the accept, not from its last byte.
    const int finishing = connectTo(path);
    const int trickling = connectTo(path);
    for (const int fd : {finishing, trickling}) send(fd, "x", 1, MSG_NOSIGNAL);
    settle();
    for (int i = 0; i < 4; ++i) {
        advance(deadline / 5);
        for (const int fd : {finishing, trickling}) send(fd, "x", 1, MSG_NOSIGNAL);
    }
    advance(deadline / 5 - 1ms);
    ds::sendLine("", finishing);
    EXPECT_EQ(ds::receiveLine(finishing), "ok:xxxxx");
    advance(1ms);
    EXPECT_EQ(readUntilClosed(trickling), 0u);

    // A slow reader of the largest reply is cut off at the same deadline, part of the page unread.
    const int reading = connectTo(path);
    const int stalling = connectTo(path);
    for (const int fd : {reading, stalling}) ds::sendLine("page", fd);
    char byte;
    for (const int fd : {reading, stalling}) ASSERT_EQ(recv(fd, &byte, 1, MSG_PEEK), 1);
    advance(deadline - 1ms);
    EXPECT_EQ(readUntilClosed(reading), page.size() + 1);
    advance(1ms);
    // The deadline is applied on the serving thread: reading before it has been would drain the page.
    settle();
    EXPECT_LT(readUntilClosed(stalling), page.size() + 1);
    for (const int fd : {finishing, trickling, reading, stalling}) close(fd);
}

TEST_F(DeadlineTest, theSlotHeldLongestGivesWayOnceItHasHadItsShare) {
    struct Case {
        const char* name;
        std::function<void(int fd)> behave;
    };
    const Case cases[] = {
        {"idle", [](int) {}},
        {"part of a request", [](int fd) { send(fd, "x", 1, MSG_NOSIGNAL); }},
        {"reply left unread",
         [](int fd) {
             ds::sendLine("page", fd);
             char byte;
             ASSERT_EQ(recv(fd, &byte, 1, MSG_PEEK), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The oldest connection waits for the app's reply to another process, and every slot holds a
        // peer: other processes' connections, each process holding its share.
        const pid_t held = clientProcess(path, "hold", "held");
        auto heldReply = requests.next().second;
        std::vector<std::unique_ptr<ForeignConnections>> groups;
        std::vector<int> peers;
        const int share = DictionarySocketListener::kProcessShare;
        for (int left = DictionarySocketListener::kSlots; left > 0; left -= share) {
            if (left <= share) settle();
            groups.push_back(std::make_unique<ForeignConnections>(path, std::min(left, share)));
            for (const int fd : groups.back()->fds()) {
                peers.push_back(fd);
                c.behave(fd);
            }
        }
        ASSERT_EQ(peers.size(), static_cast<std::size_t>(DictionarySocketListener::kSlots));
        settle();

        // A request that has not arrived whole needs a slot to be read.
        const int client = connectTo(path);
        ASSERT_EQ(send(client, "mi", 2, MSG_NOSIGNAL), 2);
        settle();
        ds::sendLine("ne", client);
        advance(DictionarySocketListener::kFairShare);
        EXPECT_EQ(ds::receiveLine(client), "ok:mine");
        EXPECT_TRUE(hungUp(peers[0]));
        EXPECT_FALSE(hungUp(peers[1]));
        heldReply("held");
        EXPECT_TRUE(exitedCleanly(held));
        groups.clear();
        close(client);
        advance(DictionarySocketListener::kExchangeDeadline);
    }
}

TEST_F(DeadlineTest, aProcessHoldsNoMoreThanItsShareWhileOthersAreServed) {
    // The greedy process's connections would not all fit into the listen queue.
    constexpr int kHeld = 1200;
    allowOpenFiles(4 * kHeld);
    ForeignConnections greedy(path, kHeld);
    ASSERT_EQ(greedy.fds().size(), static_cast<std::size_t>(kHeld));
    // Another process is served at once, though its connection came after all of them.
    settle();
    // The first ones keep their place; every later one was closed as soon as it was accepted.
    for (int i = 0; i < kHeld; ++i) {
        EXPECT_EQ(hungUp(greedy[i]), i >= DictionarySocketListener::kProcessShare) << i;
    }
    // What it kept is served as any connection.
    ds::sendLine("mine", greedy[0]);
    EXPECT_EQ(ds::receiveLine(greedy[0]), "ok:mine");
}

TEST_F(DeadlineTest, aRequestReadWholeIsAnsweredHoweverLongOthersWait) {
    // Processes of one connection each, more than there are slots, all asking at once; the app takes
    // its time, and the clock runs past every slot's share while the rest wait.
    std::vector<std::unique_ptr<ForeignConnections>> clients;
    for (int i = 0; i < DictionarySocketListener::kSlots + 8; ++i) {
        clients.push_back(std::make_unique<ForeignConnections>(path, 1));
        ASSERT_EQ(clients.back()->fds().size(), 1u);
        ds::applySocketOptions((*clients.back())[0], 30s);
        ds::sendLine("hold", (*clients.back())[0]);
    }
    auto [first, firstReply] = requests.next();
    auto [second, secondReply] = requests.next();
    advance(DictionarySocketListener::kFairShare);
    firstReply("done");
    secondReply("done");
    for (std::size_t answered = 2; answered < clients.size(); ++answered) {
        auto [request, reply] = requests.next();
        if (!reply) break;
        reply("done");
    }
    for (const auto& client : clients) EXPECT_EQ(ds::receiveLine((*client)[0]), "done");
}

TEST_F(DeadlineTest, aNewcomerOfAProcessHoldingNothingGetsInPastACrowdHoldingOnePlaceEach) {
    constexpr int kCrowd = DictionarySocketListener::kSlots + DictionarySocketListener::kWaitingRoom;
    allowOpenFiles(8 * kCrowd);
    // Idle processes of one connection each fill every slot and the whole waiting room.
    std::vector<std::unique_ptr<ForeignConnections>> crowd;
    for (int i = 0; i < kCrowd; ++i) {
        crowd.push_back(std::make_unique<ForeignConnections>(path, 1));
        ASSERT_EQ(crowd.back()->fds().size(), 1u);
    }
    const auto peer = [&crowd](int i) { return (*crowd[static_cast<std::size_t>(i)])[0]; };
    const int firstWaiting = DictionarySocketListener::kSlots;

    // The one that has waited longest with nothing sent makes room for it.
    const int mine = connectTo(path);
    EXPECT_TRUE(hearsFromServer(peer(firstWaiting)));
    EXPECT_TRUE(hungUp(peer(firstWaiting)));
    // A process that holds a place already gets no second one at the others' cost.
    const int second = connectTo(path);
    EXPECT_TRUE(hearsFromServer(second));
    EXPECT_TRUE(hungUp(second));
    EXPECT_FALSE(hungUp(mine));
    for (int i = 0; i < kCrowd; ++i) {
        if (i != firstWaiting) {
            EXPECT_FALSE(hungUp(peer(i))) << i;
        }
    }

    // Its request, once there whole, is answered at once: no slot needs to give way, and the clock
    // stands still.
    ds::sendLine("mine", mine);
    EXPECT_EQ(ds::receiveLine(mine), "ok:mine");
    close(mine);
    close(second);
}

TEST_F(DeadlineTest, aProcessWhoseRepliesWentUnreadWaitsUntilTheOthersHaveHadAsMuchAndNoLonger) {
    // This process has the app make the largest page and never reads it.
    const int leaving = connectTo(path);
    ds::sendLine("page", leaving);
    char byte;
    ASSERT_EQ(recv(leaving, &byte, 1, MSG_PEEK), 1);
    close(leaving);
    settle();

    // Another process keeps its share of requests going on one lane of the app, each answered with a
    // reply of 400 kB; the other lane stays taken.
    BusyProcess busy(path, "hold-busy");
    settle();
    auto [request, reply] = requests.next();
    ASSERT_EQ(request, "hold-busy");
    const pid_t lane = clientProcess(path, "hold-lane", "lane");
    auto [taken, takenReply] = requests.next();
    ASSERT_EQ(taken, "hold-lane");
    const int again = connectTo(path);
    ds::sendLine("hold-again", again);
    int busyServed = 0;
    while (request == "hold-busy" && busyServed < 6) {
        reply(std::string(400'000, 'b'));
        ++busyServed;
        std::tie(request, reply) = requests.next();
    }
    EXPECT_EQ(request, "hold-again");
    // 900 kB had and 900 kB more to come, against 400 kB a reply: the fourth takes the other past it.
    EXPECT_EQ(busyServed, 4) << "the busy process had " << busyServed * 400 << " kB of replies first";
    reply("served");
    EXPECT_EQ(ds::receiveLine(again), "served");
    close(again);
    takenReply("lane");
    EXPECT_TRUE(exitedCleanly(lane));
}

TEST_F(DeadlineTest, aRequestWaitsBehindLighterOnesOnlyForItsShare) {
    // What each small request costs the app's thread on a slow machine.
    constexpr Duration kStep = 250ms;
    // This process's last reply: a real dictionary's first page, or the largest page.
    for (const std::size_t lastReply : {std::size_t{10'000}, page.size()}) {
        SCOPED_TRACE(lastReply);
        const int had = connectTo(path);
        ds::sendLine("hold-page", had);
        std::string request;
        DictionarySocketListener::Reply reply;
        // What the previous case's peers left behind is dropped.
        do std::tie(request, reply) = requests.next();
        while (reply && request != "hold-page");
        reply(std::string(lastReply, 'p'));
        EXPECT_EQ(readUntilClosed(had), lastReply + 1);
        close(had);

        // Other processes' small requests fill the app's lanes, and one more arrives for each the app
        // answers. Each step waits for the lane given, so the clock moves only between decisions.
        std::vector<std::unique_ptr<ForeignConnections>> others;
        const auto another = [&] {
            others.push_back(std::make_unique<ForeignConnections>(path, 1));
            ds::sendLine("hold-small", (*others.back())[0]);
            return readByServer((*others.back())[0]);
        };
        ASSERT_TRUE(another());
        auto answering = requests.next();
        ASSERT_TRUE(another());
        std::tie(request, reply) = requests.next();
        const int mine = connectTo(path);
        ds::sendLine("hold-mine", mine);
        ASSERT_TRUE(readByServer(mine));
        Duration waited{};
        while (reply && request != "hold-mine" && waited < DictionarySocketListener::kExchangeDeadline) {
            advance(kStep);
            waited += kStep;
            ASSERT_TRUE(another());
            answering.second("added");
            answering = {std::move(request), std::move(reply)};
            std::tie(request, reply) = requests.next();
        }
        ASSERT_EQ(request, "hold-mine") << "not with the app after " << waited / 1ms << " ms";
        EXPECT_LE(waited, DictionarySocketListener::kQueueShare + kStep);
        reply("mine");
        EXPECT_EQ(ds::receiveLine(mine), "mine");
        close(mine);
    }
}

TEST_F(DeadlineTest, heavyRequestsThatHaveAllWaitedTheirShareStillLetALightOneThroughEveryOtherTurn) {
    // Processes that have just had the largest page made ask again: two hold the app's lanes, the
    // others wait past their share.
    std::vector<std::unique_ptr<ForeignConnections>> heavy;
    for (int i = 0; i < 5; ++i) {
        heavy.push_back(std::make_unique<ForeignConnections>(path, 2));
        ds::sendLine("page", (*heavy.back())[0]);
        ASSERT_EQ(readUntilClosed((*heavy.back())[0]), page.size() + 1);
    }
    for (const auto& process : heavy) {
        ds::sendLine("hold-heavy", (*process)[1]);
        ASSERT_TRUE(readByServer((*process)[1]));
    }
    auto first = requests.next();
    auto second = requests.next();
    advance(DictionarySocketListener::kQueueShare);
    const int light = connectTo(path);
    ds::sendLine("hold-light", light);
    ASSERT_TRUE(readByServer(light));

    // Of the next two lanes, one goes to the heavy request that has waited longest, the other to it.
    first.second("done");
    second.second("done");
    std::vector<std::string> handedOver;
    for (int i = 0; i < 2; ++i) {
        auto [request, reply] = requests.next();
        handedOver.push_back(request);
        reply(request == "hold-light" ? "light" : "done");
    }
    const bool lightWent = std::find(handedOver.begin(), handedOver.end(), "hold-light") != handedOver.end();
    EXPECT_TRUE(lightWent) << "handed over first: " << handedOver[0] << ", " << handedOver[1];
    if (lightWent) {
        EXPECT_EQ(ds::receiveLine(light), "light");
    }
    close(light);
}

TEST_F(DeadlineTest, aProcessWhoseRequestWentUnansweredKeepsItsPlaceForTheNext) {
    // Two other processes hold the app's lanes.
    std::vector<std::unique_ptr<ForeignConnections>> others;
    const auto another = [&](const std::string& request) {
        others.push_back(std::make_unique<ForeignConnections>(path, 1));
        ds::sendLine(request, (*others.back())[0]);
        return readByServer((*others.back())[0]);
    };
    ASSERT_TRUE(another("hold-lane"));
    ASSERT_TRUE(another("hold-lane"));
    auto first = requests.next();
    auto second = requests.next();
    // This process's request waits, and its client gives up on it.
    const int gaveUp = connectTo(path);
    ds::sendLine("hold-mine", gaveUp);
    ASSERT_TRUE(readByServer(gaveUp));
    close(gaveUp);
    // Others ask after it, then it asks again.
    advance(100ms);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(another("hold-other"));
    const int again = connectTo(path);
    ds::sendLine("hold-again", again);
    ASSERT_TRUE(readByServer(again));
    advance(DictionarySocketListener::kQueueShare);

    // Its wait counts from its first request: the age turn is its own.
    first.second("done");
    auto [request, reply] = requests.next();
    EXPECT_EQ(request, "hold-again");
    reply("again");
    if (request == "hold-again") {
        EXPECT_EQ(ds::receiveLine(again), "again");
    }
    close(again);
}

TEST_F(DeadlineTest, aProcessWhoseRequestRanOutOfTimeWithTheAppKeepsItsPlaceForTheNext) {
    std::vector<std::unique_ptr<ForeignConnections>> others;
    const auto another = [&](const std::string& request) {
        others.push_back(std::make_unique<ForeignConnections>(path, 1));
        ds::sendLine(request, (*others.back())[0]);
        return readByServer((*others.back())[0]);
    };
    // This process and another have had the largest page made, so neither is the lightest.
    ForeignConnections mine(path, 0);
    ForeignConnections theirs(path, 0);
    for (ForeignConnections* process : {&mine, &theirs}) {
        const int fd = process->another();
        ds::sendLine("page", fd);
        ASSERT_EQ(readUntilClosed(fd), page.size() + 1);
        close(fd);
    }
    // The app takes too long with this process's request; another process's holds the other lane,
    // and two more wait, the other heavy one's among them.
    const int slow = mine.another();
    ds::sendLine("hold-slow", slow);
    auto held = requests.next();
    ASSERT_EQ(held.first, "hold-slow");
    advance(1s);
    ASSERT_TRUE(another("hold-lane"));
    auto lane = requests.next();
    ASSERT_TRUE(another("hold-first"));
    const int waiting = theirs.another();
    ds::sendLine("hold-theirs", waiting);
    ASSERT_TRUE(readByServer(waiting));
    advance(DictionarySocketListener::kExchangeDeadline - 1s);
    EXPECT_EQ(readUntilClosed(slow), 0u);
    close(slow);
    auto first = requests.next();
    ASSERT_EQ(first.first, "hold-first");
    // It asks again at once, and so does a process that has had nothing.
    const int again = mine.another();
    ds::sendLine("hold-again", again);
    ASSERT_TRUE(readByServer(again));
    ASSERT_TRUE(another("hold-light"));

    // Of the next two lanes one goes to the lightest, the other to the longest wait: this process's,
    // which counts from the request that ran out of time.
    lane.second("done");
    first.second("done");
    const std::vector<std::string> handedOver = requests.echoNext(3);
    ASSERT_EQ(handedOver.size(), 3u);
    EXPECT_EQ(handedOver[2], "hold-theirs") << "handed over first: " << handedOver[0] << ", " << handedOver[1];
    EXPECT_EQ(ds::receiveLine(again), "hold-again");
    EXPECT_EQ(ds::receiveLine(waiting), "hold-theirs");
    held.second("late");
    close(again);
    close(waiting);
}

TEST_F(DeadlineTest, aProcessWaitsFromItsOwnRequestOnceItHasBeenAnswered) {
    std::vector<std::unique_ptr<ForeignConnections>> others;
    const auto another = [&](const std::string& request) {
        others.push_back(std::make_unique<ForeignConnections>(path, 1));
        ds::sendLine(request, (*others.back())[0]);
        return readByServer((*others.back())[0]);
    };
    // Another process has had the largest page made.
    ForeignConnections heavy(path, 0);
    const int had = heavy.another();
    ds::sendLine("page", had);
    ASSERT_EQ(readUntilClosed(had), page.size() + 1);
    close(had);
    // Two more hold the app's lanes while this process's request waits and its client gives up on it.
    ASSERT_TRUE(another("hold-lane"));
    ASSERT_TRUE(another("hold-lane"));
    auto first = requests.next();
    auto second = requests.next();
    ForeignConnections mine(path, 0);
    const int gaveUp = mine.another();
    ds::sendLine("hold-mine", gaveUp);
    ASSERT_TRUE(readByServer(gaveUp));
    ASSERT_TRUE(hangUpSeen(gaveUp));
    advance(DictionarySocketListener::kQueueShare);
    // It asks again and is answered, with the largest page too.
    const int again = mine.another();
    ds::sendLine("hold-again", again);
    ASSERT_TRUE(readByServer(again));
    first.second("done");
    auto [request, reply] = requests.next();
    ASSERT_EQ(request, "hold-again");
    reply(page);
    ASSERT_EQ(readUntilClosed(again), page.size() + 1);
    close(again);
    ASSERT_TRUE(another("hold-lane"));
    auto third = requests.next();

    // Later the other heavy one asks, then this one, then a process that has had nothing.
    advance(10ms);
    const int theirs = heavy.another();
    ds::sendLine("hold-theirs", theirs);
    ASSERT_TRUE(readByServer(theirs));
    advance(10ms);
    const int next = mine.another();
    ds::sendLine("hold-next", next);
    ASSERT_TRUE(readByServer(next));
    ASSERT_TRUE(another("hold-light"));
    advance(DictionarySocketListener::kQueueShare);

    // Of the next two lanes one goes to the lightest, the other to the longest wait: the other heavy
    // one's, since this one's earlier wait ended with its answer.
    second.second("done");
    third.second("done");
    const std::vector<std::string> handedOver = requests.echoNext(3);
    ASSERT_EQ(handedOver.size(), 3u);
    EXPECT_EQ(handedOver[2], "hold-next") << "handed over first: " << handedOver[0] << ", " << handedOver[1];
    EXPECT_EQ(ds::receiveLine(theirs), "hold-theirs");
    EXPECT_EQ(ds::receiveLine(next), "hold-next");
    close(theirs);
    close(next);
}

TEST_F(DeadlineTest, aRequestWhoseClientHungUpKeepsItsLaneUntilTheAppIsDoneWithIt) {
    using Reply = DictionarySocketListener::Reply;
    struct Case {
        const char* name;
        // How long the app has had the request when its client hangs up.
        Duration had;
        std::function<void(Reply&)> letGo;
    };
    const Case cases[] = {
        {"answered", 0ms, [](Reply& reply) { reply("late"); }},
        {"left to wait for the disk", 0ms, [](Reply& reply) { reply.appDone(); }},
        {"dropped unanswered", 0ms, [](Reply& reply) { reply = {}; }},
        {"out of time", DictionarySocketListener::kExchangeDeadline - 1s, [this](Reply&) { advance(1s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<ForeignConnections>> others;
        const auto another = [&](const std::string& request) {
            others.push_back(std::make_unique<ForeignConnections>(path, 1));
            ds::sendLine(request, (*others.back())[0]);
            return readByServer((*others.back())[0]);
        };
        // Another process holds one of the app's lanes, this process's request the other.
        ASSERT_TRUE(another("hold-lane"));
        auto lane = requests.next();
        ForeignConnections leaving(path, 0);
        const int first = leaving.another();
        ds::sendLine("hold-first", first);
        auto [request, firstReply] = requests.next();
        ASSERT_EQ(request, "hold-first");
        advance(c.had);
        // It asks again and hangs up on the first; then a third process asks.
        const int second = leaving.another();
        ds::sendLine("hold-second", second);
        ASSERT_TRUE(readByServer(second));
        ASSERT_TRUE(hangUpSeen(first));
        ASSERT_TRUE(another("hold-other"));

        // The app is still making the first one's reply: the lane that frees goes to the third process,
        // and the second request has its turn once the app is done with the first.
        std::vector<std::pair<std::string, Reply>> handedOver;
        lane.second("done");
        handedOver.push_back(requests.next());
        c.letGo(firstReply);
        handedOver.push_back(requests.next());
        ASSERT_EQ(handedOver.size(), 2u);
        EXPECT_EQ(handedOver[0].first, "hold-other");
        EXPECT_EQ(handedOver[1].first, "hold-second");
        for (auto& [name, reply] : handedOver) reply(name);
        EXPECT_EQ(ds::receiveLine(second), "hold-second");
        EXPECT_EQ(ds::receiveLine((*others.back())[0]), "hold-other");
        firstReply("late");
        close(second);
    }
}

// A process that hangs up as soon as the app has its request, and asks again at once, keeps no age from
// its first request: another's heavy request waits its share behind light ones, and beside that process
// only one age turn more, for its first request, which is older; then the lightest's turn, then its own.
TEST_F(DeadlineTest, aProcessThatHangsUpOnEveryRequestTheAppIsHandedDoesNotHoldUpAnothersHeavyOne) {
    constexpr Duration kStep = 250ms;
    for (const bool besideOneThatHangsUp : {false, true}) {
        SCOPED_TRACE(besideOneThatHangsUp ? "beside a process that hangs up" : "light ones only");
        Crowd crowd(path, clock, listener, requests, kStep, 1);
        // This process has had a large page made, and asks only when told.
        const int heavy = crowd.join({.heavy = true, .pause = -1});
        crowd.ask(heavy);
        crowd.step();
        // Light processes keep the app's lanes busy, each asking again as soon as it is answered.
        for (int i = 0; i < 3; ++i) crowd.ask(crowd.join({}));
        if (besideOneThatHangsUp) {
            // It asks for a page, and asks again each time the app is handed its request, hanging up on it.
            crowd.ask(crowd.join({.heavy = true, .leavesWhenHanded = 1}));
        }
        crowd.pass(10ms);
        crowd.ask(heavy);
        for (Duration waited{}; !crowd.waited(heavy) && waited < DictionarySocketListener::kExchangeDeadline;) {
            crowd.step();
            waited += kStep;
        }
        ASSERT_EQ(crowd.failure(), "");
        ASSERT_TRUE(crowd.waited(heavy)) << "not with the app within the exchange's deadline";
        EXPECT_LE(*crowd.waited(heavy), DictionarySocketListener::kQueueShare + (besideOneThatHangsUp ? 3 : 1) * kStep)
            << *crowd.waited(heavy) / 1ms << " ms";
    }
}

// Random crowds: processes light and heavy, some that hang up once the app has their request or while it
// waits, and ask again at once. Once a request has waited its share, every other lane goes by age, and
// no process wins two of those before it: each is handed over within a turn for each process.
TEST_F(DeadlineTest, everyRequestIsHandedOverSoonAfterItsShareWhateverItsNeighboursDo) {
    constexpr Duration kStep = 50ms;
    constexpr int kRounds = 12;
    constexpr int kSteps = 80;
    for (std::uint32_t seed = 1; seed <= kRounds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto pick = [&random](std::initializer_list<double> choices) {
            std::uniform_int_distribution<std::size_t> index(0, choices.size() - 1);
            return *std::next(choices.begin(), static_cast<long>(index(random)));
        };
        Crowd crowd(path, clock, listener, requests, kStep, static_cast<std::uint32_t>(random()));
        const int peers = std::uniform_int_distribution(4, 8)(random);
        for (int i = 0; i < peers; ++i) {
            crowd.join({.heavy = pick({0, 1}) != 0,
                        .leavesWhenHanded = pick({0, 0, 0.5, 1}),
                        .leavesWhileWaiting = pick({0, 0, 0.05, 0.3}),
                        .pause = static_cast<int>(pick({0, 0, 0, 1, 4}))});
        }
        for (int i = 0; i < kSteps && crowd.failure().empty(); ++i) crowd.step();
        ASSERT_EQ(crowd.failure(), "");
        EXPECT_LE(crowd.longestWait(), DictionarySocketListener::kQueueShare + (2 * peers + 2) * kStep)
            << crowd.longestWait() / 1ms << " ms, " << peers << " processes";
    }
}

TEST_F(DeadlineTest, aDroppedReplyOrAHungUpPeerFreesTheSlotAtOnce) {
    const int dropped = connectTo(path);
    ds::sendLine("drop", dropped);
    EXPECT_EQ(readUntilClosed(dropped), 0u);
    close(dropped);

    // A peer that hangs up while its request is handled: the late reply finds nobody and harms nothing.
    PendingRequests pending;
    DictionarySocketListener other((dir / "o" / "s.sock").string(), clock);
    other.start(pending.handler());
    const int leaving = connectTo(other.path());
    ds::sendLine("bye", leaving);
    auto [request, reply] = pending.next();
    close(leaving);
    reply("too late");
    const int staying = connectTo(other.path());
    ds::sendLine("hello", staying);
    auto [second, secondReply] = pending.next();
    EXPECT_EQ(second, "hello");
    secondReply("hi");
    EXPECT_EQ(ds::receiveLine(staying), "hi");
    close(staying);
}

TEST_F(ListenerTest, stopRemovesTheFileButAnswersRequestsInFlight) {
    DictionarySocketListener listener(path);
    listener.start(requests.handler());
    const int client = connectTo(path);
    ds::sendLine("in flight", client);
    auto [request, reply] = requests.next();
    listener.stop();
    EXPECT_FALSE(listener.isListening());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    EXPECT_EQ(connectTo(path), -1);
    reply("still answered");
    EXPECT_EQ(ds::receiveLine(client), "still answered");
    close(client);
}

TEST_F(ListenerTest, aFailedAcceptIsReportedAndStopLeavesTheReusedDescriptorAlone) {
    DictionarySocketListener listener(path);
    std::promise<void> failed;
    listener.start(requests.handler(), [&failed] { failed.set_value(); });
    const int fd = listeningDescriptor(path);
    ASSERT_GE(fd, 0);
    // Shut down behind the listener's back, accepting fails for good.
    shutdown(fd, SHUT_RDWR);
    ASSERT_EQ(failed.get_future().wait_for(10s), std::future_status::ready);
    // The accept loop closes its descriptor right after reporting.
    for (int i = 0; i < 10000 && fcntl(fd, F_GETFD) >= 0; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_LT(fcntl(fd, F_GETFD), 0);

    // The freed number now names an unrelated connection of the app; stop must leave it alone.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // The pair may have been given the freed number itself: both ends move above it first, or the
    // dup2 below would close one of them.
    for (int& end : pair) {
        const int moved = fcntl(end, F_DUPFD, fd + 1);
        ASSERT_GE(moved, 0);
        close(end);
        end = moved;
    }
    ASSERT_EQ(dup2(pair[0], fd), fd);
    listener.stop();
    EXPECT_FALSE(listener.isListening());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    EXPECT_EQ(send(fd, "x", 1, MSG_NOSIGNAL), 1) << std::strerror(errno);
    close(fd);
    close(pair[0]);
    close(pair[1]);
}

TEST_F(ListenerTest, closesConnectionsFromAnotherUserWithoutAReply) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    DictionarySocketListener listener(path);
    listener.start(requests.handler());
    // Open the way for another user so only the peer check stands between it and the handler.
    chmod(dir.path().c_str(), 0711);
    chmod(folder.c_str(), 0711);
    chmod(path.c_str(), 0666);
    const ds::Address address = ds::address(path);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, address.get(), address.length) != 0) _exit(3);
        const char request[] = "{\"name\":\"list_links\"}\n";
        send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        char byte;
        _exit(recv(fd, &byte, 1, 0) <= 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);  // closed without a byte

    // The owner is still served, and the stranger's request never reached the handler.
    const int client = connectTo(path);
    ds::sendLine("mine", client);
    auto [request, reply] = requests.next();
    EXPECT_EQ(request, "mine");
    reply("ok");
    EXPECT_EQ(ds::receiveLine(client), "ok");
    close(client);
}

// The one test that really waits: an idle listener must not time out of its accept.
TEST_F(ListenerTest, stillServesAfterTenIdleSeconds) {
    DictionarySocketListener listener(path);
    listener.start([](std::string request, DictionarySocketListener::Reply reply) { reply(request); });
    std::this_thread::sleep_for(10500ms);
    const int client = connectTo(path);
    ASSERT_GE(client, 0);
    ds::sendLine("awake", client);
    EXPECT_EQ(ds::receiveLine(client), "awake");
    close(client);
}

}  // namespace
}  // namespace koravo
