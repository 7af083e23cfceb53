/*
 * Runs DictionarySocket over real Unix sockets and checks its address building, default path, line
 * framing and stale-socket probe. Most framing tests join two ends with a connected pair: one end
 * sends, from a second thread where the data may be too large for the socket buffer, and the other
 * receives. Errors arrive as exceptions and are compared by message text. Timeouts set on both
 * ends keep a silent peer from hanging the run.
 */
#include "KoravoCore/mcp/dictionary_socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace koravo {
namespace {

namespace ds = DictionarySocket;
using namespace std::chrono_literals;

// The limit counts the message without its newline: kLimit bytes still pass, kLimit + 1 are
// refused by both sender and receiver.
constexpr std::size_t kLimit = ds::kMaxMessageBytes;

// A connected pair; each end closed at the end unless the test closed it already.
struct SocketPair {
    // -1 means closed or never opened.
    int a = -1;
    int b = -1;
    explicit SocketPair(std::chrono::milliseconds timeout = 200ms) {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        a = fds[0];
        b = fds[1];
        ds::applySocketOptions(a, timeout);
        ds::applySocketOptions(b, timeout);
    }
    ~SocketPair() {
        closeA();
        closeB();
    }
    // Resetting to -1 makes a second call harmless. Without it the destructor would close the same
    // number again, which may by then belong to another open descriptor.
    void closeA() {
        if (a >= 0) close(a);
        a = -1;
    }
    void closeB() {
        if (b >= 0) close(b);
        b = -1;
    }
};

// Sends raw bytes with no newline and no size check, so tests can produce partial and oversize
// lines that sendLine would not. One send may take only part of the data, hence the loop; on an
// error it gives up quietly. MSG_NOSIGNAL turns a vanished peer into an error return instead of
// SIGPIPE.
void writeAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// Only ds::Failure is turned into text; any other exception passes through and fails the test.
std::string failureText(const std::function<void()>& action) {
    try {
        action();
    } catch (const ds::Failure& failure) {
        return failure.message();
    }
    return "(no failure)";
}

TEST(DictionarySocketAddress, pathFitsOnlyWithinTheFieldCountingUtf8Bytes) {
    struct Case {
        std::string path;
        bool fits;
    };
    std::string kana;
    // Each of these characters takes three bytes, so 34 give 102 and the slash makes 103. One more
    // letter is refused at 104 bytes although the path has only 36 characters.
    for (int i = 0; i < 34; ++i) kana += "あ";  // 102 bytes
    const Case cases[] = {
        {"/" + std::string(102, 'a'), true},   // 103 bytes
        {"/" + std::string(103, 'a'), false},  // 104 bytes, 105 with the zero
        {"/" + kana, true},                    // 103 bytes
        {"/" + kana + "a", false},
        {"/tmp/x.sock", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.size());
        if (c.fits) {
            const ds::Address address = ds::address(c.path);
            // The length is the same for every path, short or long, so it reaches past the end of
            // a short one.
            EXPECT_EQ(address.length, 106u);
            EXPECT_EQ(address.record.sun_family, AF_UNIX);
            EXPECT_EQ(std::string(address.record.sun_path), c.path);
            // The bytes after the path count as part of the address passed to bind, so they must
            // all be zero.
            for (std::size_t i = c.path.size(); i < ds::kPathFieldBytes; ++i) {
                ASSERT_EQ(address.record.sun_path[i], '\0');
            }
        } else {
            EXPECT_EQ(failureText([&] { ds::address(c.path); }), "Socket path is too long");
        }
    }
}

TEST(DictionarySocketPath, isUnderTheHomeFolderPerBuild) {
    test::ScopedEnv env;
    env.set("HOME", "/home/someone");
    EXPECT_EQ(ds::defaultPath(false), "/home/someone/.local/share/Koravo Voice/mcp/dictionary.sock");
    EXPECT_EQ(ds::defaultPath(true), "/home/someone/.local/share/Koravo Voice Preview/mcp/dictionary.sock");
}

TEST(DictionarySocketFraming, firstNewlineFindsTheFirstOnly) {
    const std::pair<std::string, std::optional<std::size_t>> cases[] = {
        {"", std::nullopt}, {"abc", std::nullopt}, {"\n", 0}, {"ab\ncd\n", 2}};
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(ds::firstNewline(std::span<const char>(bytes.data(), bytes.size())), expected);
    }
}

TEST(DictionarySocketFraming, receiveLineTakesTheFirstLineOrFails) {
    struct Case {
        const char* name;
        std::string sent;
        bool closeAfter;
        std::string expected;  // message, or the failure text when `fails`
        bool fails;
    };
    const Case cases[] = {
        {"lone newline is an empty message", "\n", false, "", false},
        {"two lines in one write give the first", "{\"a\":1}\n{\"b\":2}\n", false, "{\"a\":1}", false},
        {"peer closes after a partial line", "{\"a\":", true, "Connection closed or timed out", true},
        {"peer closes at once", "", true, "Connection closed or timed out", true},
        {"silent peer times out", "{\"a\":", false, "Connection closed or timed out", true},
        {"newline one byte past the limit", std::string(kLimit + 1, 'x') + "\n", false, "Message exceeds size limit", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair(100ms);
        // A second thread is needed because the oversize line may not fit in the socket buffer,
        // and a send on this thread could then block before anything reads.
        std::thread writer([&] {
            writeAll(pair.a, c.sent);
            if (c.closeAfter) pair.closeA();
        });
        std::string received;
        const std::string failure = failureText([&] { received = ds::receiveLine(pair.b); });
        // The writer uses the pair and may close its end, so it must finish before the pair is
        // destroyed.
        writer.join();
        EXPECT_EQ(c.fails ? failure : received, c.expected);
        // Without this check a failure in the lone newline case would go unnoticed, as received
        // stays empty and matches the expected text.
        if (!c.fails) {
            EXPECT_EQ(failure, "(no failure)");
        }
    }
}

TEST(DictionarySocketFraming, messageOfExactlyTheLimitRoundTrips) {
    SocketPair pair(5s);
    const std::string message(kLimit, 'm');
    std::thread writer([&] { ds::sendLine(message, pair.a); });
    const std::string received = ds::receiveLine(pair.b);
    writer.join();
    EXPECT_EQ(received.size(), kLimit);
    EXPECT_EQ(received, message);
}

TEST(DictionarySocketFraming, oversizeMessageIsRefusedBeforeWriting) {
    SocketPair pair;
    EXPECT_EQ(failureText([&] { ds::sendLine(std::string(kLimit + 1, 'm'), pair.a); }), "Message exceeds size limit");
    char byte = 0;
    // With the other end still open, -1 and EAGAIN mean that nothing is queued: not even a first
    // part of the message was written.
    EXPECT_EQ(recv(pair.b, &byte, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);
}

TEST(DictionarySocketFraming, endlessLineStopsTheReaderNearTheLimit) {
    SocketPair pair(2s);
    const std::size_t sentTotal = kLimit + 256 * 1024;
    std::thread writer([&] {
        writeAll(pair.a, std::string(sentTotal, 'z'));
        // Closing lets the draining loop below end at end of stream instead of waiting for the
        // timeout.
        pair.closeA();
    });
    EXPECT_EQ(failureText([&] { ds::receiveLine(pair.b); }), "Message exceeds size limit");
    // Counts what receiveLine left behind; the rest of sentTotal is what it took. With 262144
    // bytes sent beyond the limit, at least 258048 must remain, so it may read at most 4096 past
    // the limit.
    std::size_t left = 0;
    char buffer[65536];
    for (ssize_t n; (n = recv(pair.b, buffer, sizeof buffer, 0)) > 0;) left += static_cast<std::size_t>(n);
    // Joined only after draining, since the writer may be blocked until the remaining bytes are
    // read.
    writer.join();
    EXPECT_LE(sentTotal - left, kLimit + 4096);
    EXPECT_GT(sentTotal - left, kLimit);
}

TEST(DictionarySocketFraming, sendToAClosedPeerFailsWithoutASignal) {
    SocketPair pair;
    pair.closeB();
    EXPECT_EQ(failureText([&] { ds::sendLine("{}", pair.a); }), "Could not send response");
}

TEST(DictionarySocketFraming, aPeerThatHungUpWithoutTakingTheMessageSaysSoAndNoOtherDoes) {
    struct Case {
        const char* name;
        bool peerReads;          // the peer takes our message before it hangs up
        std::string peerSends;   // what it writes before hanging up
        bool sendAfterHangUp;    // we write only once it has hung up
        std::string failure;
        // Whether ds::Unread is expected rather than a plain ds::Failure. The first two cases
        // share a message and differ only here; in the third, part of a reply arrived, so it is
        // not Unread although our message was never read.
        bool unread;
    };
    const Case cases[] = {
        {"message left unread", false, "", false, "Connection closed or timed out", true},
        {"message read, no reply", true, "", false, "Connection closed or timed out", false},
        {"message unread, part of a reply sent", false, "{\"a\":", false, "Connection closed or timed out", false},
        {"message written after the hang-up", false, "", true, "Could not send response", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        // Two characters and a newline fit in the socket buffer, so no second thread is needed.
        if (!c.sendAfterHangUp) ds::sendLine("{}", pair.a);
        if (c.peerReads) {
            EXPECT_EQ(ds::receiveLine(pair.b), "{}");
        }
        writeAll(pair.b, c.peerSends);
        pair.closeB();
        std::string failure = "(no failure)";
        bool unread = false;
        // failureText would lose the exception type, so it is caught here, with Unread ahead of
        // Failure because handlers are tried in order. In the last case sendLine throws and
        // receiveLine is not reached.
        try {
            if (c.sendAfterHangUp) ds::sendLine("{}", pair.a);
            ds::receiveLine(pair.a);
        } catch (const ds::Unread& thrown) {
            failure = thrown.message();
            unread = true;
        } catch (const ds::Failure& thrown) {
            failure = thrown.message();
        }
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(unread, c.unread);
    }
}

TEST(DictionarySocketFraming, silentPeerTimesOutAfterTheRealFiveSeconds) {
    SocketPair pair(ds::kTimeout);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureText([&] { ds::receiveLine(pair.b); }), "Connection closed or timed out");
    // Allows 100 ms of slack below five seconds and sets no upper bound, so a slow machine does
    // not fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4900ms);
}

TEST(DictionarySocketProbe, staleOnlyWhenNobodyAccepts) {
    test::TempDir dir("kvs");
    const std::string live = (dir / "live.sock").string();
    const std::string dead = (dir / "dead.sock").string();

    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    const ds::Address liveAddress = ds::address(live);
    ASSERT_EQ(bind(server, liveAddress.get(), liveAddress.length), 0);
    // Listening is enough: the kernel completes a connection into the backlog, so the probe
    // succeeds though nothing here calls accept.
    ASSERT_EQ(listen(server, 1), 0);

    const int gone = socket(AF_UNIX, SOCK_STREAM, 0);
    const ds::Address deadAddress = ds::address(dead);
    ASSERT_EQ(bind(gone, deadAddress.get(), deadAddress.length), 0);
    close(gone);  // the file stays, nobody listens

    EXPECT_FALSE(ds::isStale(live));
    EXPECT_TRUE(ds::isStale(dead));
    // A missing file is not stale; only a socket file that exists and refuses connections is.
    EXPECT_FALSE(ds::isStale((dir / "missing.sock").string()));
    EXPECT_EQ(failureText([&] { ds::isStale("/" + std::string(110, 'p')); }), "Socket path is too long");
    close(server);
}

}  // namespace
}  // namespace koravo
