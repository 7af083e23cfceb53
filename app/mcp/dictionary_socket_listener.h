#pragma once
// The app's end of the MCP socket: owns the socket file and its private folder, accepts only
// the same user's processes, one request and one reply per connection. Moves bytes only; what a
// request means is the handler's business.
//
// One thread serves every connection without blocking on any of them, and each connection must
// finish its whole exchange by one deadline. Newcomers are accepted at once, so that the peer's
// credentials are known: a process that already holds its share of connections has the next one
// closed at once. A request that has arrived whole is taken at once; other connections wait for a
// slot to be read in, those that have sent something first. When every slot is taken, a slot that
// has had its fair share gives way to a process holding fewer slots (of the process holding most, the
// longest-held). A request read whole waits for the app outside the slots and is never closed
// unanswered to make room; a connection closed before its request was read leaves that request
// unread, which tells the client it may send it again. The handler gets one request of each process
// at a time, the lightest user's first, and every other turn the one that has waited longest once it
// has waited its share; a process whose request ran out of time, or whose client gave up on it before
// the handler had it, keeps its place in that wait for the next one. A request handed over has had its
// turn, and counts as the handler's until the handler is done with it or its deadline passes, even if
// its peer hangs up. So slow, idle, greedy, hanging-up or merely many peers cannot lock a good client
// out, and light ones cannot starve a heavy one.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/support/clock.h"

namespace koravo {

class DictionarySocketListener {
public:
    // Answers one request; copies share it. Called at most once, from any thread; sends the reply and
    // closes the connection. Dropped by every copy without a call, it closes the connection unanswered.
    class Reply {
    public:
        Reply() = default;
        void operator()(std::string bytes) const;
        // The app's thread is done with the request and its reply waits for something else, such as
        // the disk: the request leaves the app's lanes, so others' requests go on meanwhile.
        void appDone() const;
        explicit operator bool() const { return pending_ != nullptr; }

    private:
        friend class DictionarySocketListener;
        class Pending;
        explicit Reply(std::shared_ptr<Pending> pending) : pending_(std::move(pending)) {}
        std::shared_ptr<Pending> pending_;
    };
    // Called on the serving thread; must hand the work elsewhere and return at once.
    using Handler = std::function<void(std::string request, Reply reply)>;

    // Connections read from or written to at once; the rest wait their turn.
    static constexpr int kSlots = 16;
    // Connections the kernel keeps until the serving thread accepts them, which it does at once.
    static constexpr int kBacklog = 256;
    // Connections one process may hold at once, served or waiting; a real client needs one.
    static constexpr int kProcessShare = 4;
    // Requests with the app's thread at once: two, so a good client's request never queues behind a
    // pile of others' there. A reply that only waits for the disk has left its lane; one whose peer has
    // gone has not.
    static constexpr int kHandlerLanes = 2;
    // Accepted connections waiting for a slot, all processes together.
    static constexpr int kWaitingRoom = kBacklog - kSlots;
    // How long a slot is a connection's own while others wait. A good client needs a fraction of it
    // (its request is sent at once, a small reply leaves at once).
    static constexpr std::chrono::milliseconds kFairShare{400};
    // How long a request waits for the app's thread behind lighter ones; past it, its age gives it every
    // other lane, so it is answered well before its deadline however light the others.
    static constexpr std::chrono::milliseconds kQueueShare{400};
    // From taking a slot to the last byte of the reply; also how long a connection waits for a slot,
    // since its client has given up by then.
    static constexpr std::chrono::milliseconds kExchangeDeadline = DictionarySocket::kTimeout;
    // A peer that has sent nothing this long after taking its slot is dropped: a real client writes its request at once.
    static constexpr std::chrono::milliseconds kFirstByteDeadline{1000};

    // `clock` times the deadlines; it must outlive every connection.
    explicit DictionarySocketListener(std::string path, const Clock& clock = systemClock());
    ~DictionarySocketListener();

    DictionarySocketListener(const DictionarySocketListener&) = delete;
    DictionarySocketListener& operator=(const DictionarySocketListener&) = delete;

    // Throws DictionarySocket::Failure, or std::system_error when the folder cannot be made.
    // `onFatal` runs on the serving thread if accepting fails for good without a stop.
    void start(Handler handler, std::function<void()> onFatal = {});
    // Stops accepting; connections already accepted still get their replies.
    void stop();
    // Makes the serving thread read the clock again, as it does by itself when a deadline falls
    // due on the real clock; for an injected clock that was moved.
    void recheckDeadlines();

    bool isListening() const { return listener_ >= 0; }
    const std::string& path() const { return path_; }

private:
    struct Shared;
    class Server;

    std::string path_;
    const Clock& clock_;
    int listener_ = -1;
    std::shared_ptr<Shared> shared_;
};

}  // namespace koravo
