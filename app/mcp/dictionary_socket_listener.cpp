#include "app/mcp/dictionary_socket_listener.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace koravo {

namespace {

using DictionarySocket::Failure;

void createFolders(const std::string& folder) {
    std::size_t position = 0;
    while (position != std::string::npos) {
        position = folder.find('/', position + 1);
        const std::string prefix = folder.substr(0, position);
        if (prefix.empty()) {
            continue;
        }
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            throw std::system_error(errno, std::generic_category(), prefix);
        }
    }
}

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Errors after which accepting can go on: the peer gave up, or the process is short of
// descriptors or memory for a moment.
bool isTransient(int error) {
    switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

bool isResourceShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace


// What the serving thread shares with the listener object and with the reply functions, which may
// outlive both.
struct DictionarySocketListener::Shared {
    Handler handler;
    std::function<void()> onFatal;
    // Wakes the serving thread for a reply, a stop or a moved clock.
    int wake = -1;

    std::mutex mutex;
    bool stopped = false;
    // The listener's clock, or the system's once the listener is gone: connections it leaves behind
    // must not outlive an injected clock.
    const Clock* clock = nullptr;
    // Replies by connection; none closes the connection unanswered.
    std::vector<std::pair<std::uint64_t, std::optional<std::string>>> replies;
    // Connections whose requests the app's thread is done with, though their replies are still to come.
    std::vector<std::uint64_t> appDone;
    // Once the serving thread has closed the listening descriptor, the number may already name
    // another file, so stop() must not shut it down.
    bool descriptorClosed = false;

    ~Shared() {
        if (wake >= 0) {
            close(wake);
        }
    }
    void poke() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake, &one, sizeof one);
    }
    TimePoint now() {
        std::lock_guard lock(mutex);
        return clock->now();
    }
    void post(std::uint64_t id, std::optional<std::string> reply) {
        {
            std::lock_guard lock(mutex);
            replies.emplace_back(id, std::move(reply));
        }
        poke();
    }
    void postAppDone(std::uint64_t id) {
        {
            std::lock_guard lock(mutex);
            appDone.push_back(id);
        }
        poke();
    }
};

// The reply's state: the first answer counts, and a reply dropped unanswered still ends its
// connection instead of leaving it to its deadline.
class DictionarySocketListener::Reply::Pending {
public:
    Pending(std::weak_ptr<Shared> shared, std::uint64_t id) : shared_(std::move(shared)), id_(id) {}
    ~Pending() { answer(std::nullopt); }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

    void answer(std::optional<std::string> bytes) {
        if (answered_.exchange(true)) {
            return;
        }
        if (auto shared = shared_.lock()) {
            shared->post(id_, std::move(bytes));
        }
    }

    void appDone() {
        if (answered_.load() || appDone_.exchange(true)) {
            return;
        }
        if (auto shared = shared_.lock()) {
            shared->postAppDone(id_);
        }
    }

private:
    std::weak_ptr<Shared> shared_;
    std::uint64_t id_;
    std::atomic<bool> answered_{false};
    std::atomic<bool> appDone_{false};
};

void DictionarySocketListener::Reply::operator()(std::string bytes) const {
    if (pending_) pending_->answer(std::move(bytes));
}

void DictionarySocketListener::Reply::appDone() const {
    if (pending_) pending_->appDone();
}

// The serving thread: accepts, reads each request, hands it to the handler, writes each reply,
// all without blocking, and closes every connection whose deadline has passed.
class DictionarySocketListener::Server {
public:
    Server(std::shared_ptr<Shared> shared, int listening) : shared_(std::move(shared)), listening_(listening) {}

    void run() {
        for (;;) {
            takeReplies();
            if (listening_ >= 0 && isStopped()) {
                closeListening();
            }
            const TimePoint now = shared_->now();
            expire(now);
            fillSlots(now);
            dispatchQueued();
            if (listening_ < 0 && connections_.empty() && waiting_.empty()) {
                return;
            }
            waitAndServe(now);
        }
    }

private:
    // `queued`: the request is whole and waits for the handler.
    enum class Stage { reading, queued, handling, writing };

    // An accepted connection that has had a slot: reading its request, waiting for the app with it,
    // with the app, or writing the reply.
    struct Connection {
        int fd = -1;
        pid_t process = 0;
        TimePoint servedSince;
        TimePoint deadline;
        Stage stage = Stage::reading;
        // A request read whole waits for the app, and its reply for the app and the disk, outside the
        // slots, so a pile of requests never keeps the next peer from being read, and never has to give
        // way: it is answered or runs out of time.
        bool inSlot = true;
        // Its request is with the app's thread.
        bool inLane = false;
        DictionarySocket::LineBuffer buffer;
        std::string reply;
        std::string request;
        std::size_t sent = 0;
        TimePoint queuedAt;  // when its request was read whole
    };

    // An accepted connection waiting for a slot; what its peer sends meanwhile waits in the socket.
    struct Waiting {
        int fd = -1;
        pid_t process = 0;
        TimePoint acceptedAt;
        // The peer has sent something: a real client writes its request as soon as it connects.
        bool sent = false;
    };

    // A request whose peer went while the app was making its reply.
    struct Unclaimed {
        pid_t process = 0;
        // Its lane is still taken: the app's thread is not done with it.
        bool inLane = false;
        TimePoint deadline;
    };

    // What one process holds: every connection, served or waiting; those in slots; those in the app's
    // lanes, its gone peers' included.
    struct Holding {
        int connections = 0;
        int slots = 0;
        int lanes = 0;
    };

    using Slot = std::map<std::uint64_t, Connection>::iterator;
    using Queue = std::map<std::uint64_t, Waiting>::iterator;

    bool isStopped() {
        std::lock_guard lock(shared_->mutex);
        return shared_->stopped;
    }

    void closeListening() {
        std::lock_guard lock(shared_->mutex);
        close(listening_);
        listening_ = -1;
        shared_->descriptorClosed = true;
    }

    void drop(Slot connection) {
        Connection& c = connection->second;
        if (c.stage == Stage::queued) {
            keepWaiting(c.process, waitingSince(c));
        }
        if (c.stage == Stage::handling) {
            // The app is still making the reply for a peer that has gone: it is charged to the process when
            // it comes, and the request keeps its lane until the app is done with it or its time is up, so
            // a process that hangs up has no more with the app than one that waits.
            unclaimed_[connection->first] = Unclaimed{c.process, c.inLane, c.deadline};
            c.inLane = false;
        }
        if (c.stage == Stage::queued && !c.inSlot) {
            queuedBytes_ -= c.request.size();
        }
        if (!c.inSlot) {
            --outside_;
        }
        leaveLane(c);
        leaveSlot(c);
        close(c.fd);
        const pid_t process = c.process;
        connections_.erase(connection);
        release(process);
    }

    void drop(Queue waiting) {
        const pid_t process = waiting->second.process;
        close(waiting->second.fd);
        waiting_.erase(waiting);
        release(process);
    }

    void release(pid_t process) {
        const auto entry = holding_.find(process);
        if (entry != holding_.end() && --entry->second.connections == 0 && entry->second.lanes == 0) {
            holding_.erase(entry);
        }
    }

    // The app is done with a request whose peer has gone, or its time is up.
    void leaveLane(Unclaimed& gone) {
        if (!gone.inLane) return;
        gone.inLane = false;
        --lanesUsed_;
        const auto entry = holding_.find(gone.process);
        if (entry != holding_.end() && --entry->second.lanes == 0 && entry->second.connections == 0) {
            holding_.erase(entry);
        }
    }

    void takeSlot(Connection& c) {
        if (!c.inSlot) {
            c.inSlot = true;
            ++holding_[c.process].slots;
            ++slotsUsed_;
        }
    }

    void leaveSlot(Connection& c) {
        if (c.inSlot) {
            c.inSlot = false;
            --holding_[c.process].slots;
            --slotsUsed_;
        }
    }

    void enterLane(Connection& c) {
        c.inLane = true;
        ++holding_[c.process].lanes;
        ++lanesUsed_;
    }

    void leaveLane(Connection& c) {
        if (c.inLane) {
            c.inLane = false;
            --holding_[c.process].lanes;
            --lanesUsed_;
        }
    }

    void takeReplies() {
        std::vector<std::pair<std::uint64_t, std::optional<std::string>>> replies;
        std::vector<std::uint64_t> appDone;
        {
            std::lock_guard lock(shared_->mutex);
            replies.swap(shared_->replies);
            appDone.swap(shared_->appDone);
        }
        for (const std::uint64_t id : appDone) {
            if (const auto connection = connections_.find(id); connection != connections_.end()) {
                leaveLane(connection->second);
            } else if (const auto gone = unclaimed_.find(id); gone != unclaimed_.end()) {
                leaveLane(gone->second);
            }
        }
        for (auto& [id, bytes] : replies) {
            const auto connection = connections_.find(id);
            if (connection == connections_.end() || connection->second.stage != Stage::handling) {
                // It hung up or ran out of time meanwhile.
                if (const auto gone = unclaimed_.find(id); gone != unclaimed_.end()) {
                    charge(gone->second.process, bytes ? bytes->size() : 0);
                    leaveLane(gone->second);
                    unclaimed_.erase(gone);
                }
                continue;
            }
            Connection& c = connection->second;
            charge(c.process, bytes ? bytes->size() : 0);
            leaveLane(c);
            if (!c.inSlot) {
                // Writing goes back into the slots: a peer that reads slowly must give way in turn.
                --outside_;
                takeSlot(c);
            }
            c.stage = Stage::writing;
            if (!bytes || bytes->size() > DictionarySocket::kMaxMessageBytes) {
                drop(connection);
                continue;
            }
            c.reply = std::move(*bytes);
            c.reply.push_back('\n');
            // The wait for the app was not the peer's: its share of the slot counts from its reply.
            c.servedSince = shared_->now();
            write(connection);
        }
    }

    void expire(TimePoint now) {
        for (auto it = connections_.begin(); it != connections_.end();) {
            const auto next = std::next(it);
            if (it->second.deadline <= now) {
                // The app was too slow for it: unlike a hang-up, that was not its process's doing.
                if (it->second.stage == Stage::handling) {
                    keepWaiting(it->second.process, waitingSince(it->second));
                }
                drop(it);
            }
            it = next;
        }
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            const auto next = std::next(it);
            if (it->second.acceptedAt + kExchangeDeadline <= now) {
                drop(it);
            }
            it = next;
        }
        for (auto& [id, gone] : unclaimed_) {
            if (gone.deadline <= now) leaveLane(gone);
        }
    }

    void waitAndServe(TimePoint now) {
        std::vector<pollfd> watched;
        std::vector<std::uint64_t> ids;
        watched.push_back({shared_->wake, POLLIN, 0});
        const bool paused = std::chrono::steady_clock::now() < acceptPausedUntil_;
        const bool accepting = listening_ >= 0 && !paused;
        if (accepting) {
            watched.push_back({listening_, POLLIN, 0});
        }
        const std::size_t firstConnection = watched.size();
        TimePoint earliest = nextYield().value_or(TimePoint::max());
        for (const auto& [id, c] : connections_) {
            // A connection waiting for its reply is still watched, so a peer that hangs up frees its place.
            const short events = c.stage == Stage::reading ? POLLIN : c.stage == Stage::writing ? POLLOUT : 0;
            watched.push_back({c.fd, events, 0});
            ids.push_back(id);
            earliest = std::min(earliest, c.deadline);
        }
        for (const auto& [id, gone] : unclaimed_) {
            if (gone.inLane) earliest = std::min(earliest, gone.deadline);
        }
        const std::size_t firstWaiting = watched.size();
        for (const auto& [id, w] : waiting_) {
            // A hang-up is always reported, so a peer that gave up leaves the queue at once.
            watched.push_back({w.fd, static_cast<short>(w.sent ? 0 : POLLIN), 0});
            ids.push_back(id);
            earliest = std::min(earliest, w.acceptedAt + kExchangeDeadline);
        }
        int timeout = -1;
        if (earliest != TimePoint::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(earliest - now).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }
        if (listening_ >= 0 && paused) {
            timeout = timeout < 0 ? kAcceptPause : std::min(timeout, kAcceptPause);
        }
        if (poll(watched.data(), watched.size(), timeout) <= 0) {
            return;
        }
        if (watched[0].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(shared_->wake, &count, sizeof count);
        }
        for (std::size_t i = firstConnection; i < firstWaiting; ++i) {
            if (watched[i].revents == 0) {
                continue;
            }
            const auto connection = connections_.find(ids[i - firstConnection]);
            if (connection == connections_.end()) {
                continue;
            }
            switch (connection->second.stage) {
            case Stage::reading:
                read(connection);
                break;
            case Stage::queued:
            case Stage::handling:
                drop(connection);  // the peer hung up or failed
                break;
            case Stage::writing:
                write(connection);
                break;
            }
        }
        for (std::size_t i = firstWaiting; i < watched.size(); ++i) {
            const auto waiting = waiting_.find(ids[i - firstConnection]);
            if (watched[i].revents == 0 || waiting == waiting_.end()) {
                continue;
            }
            if ((watched[i].revents & (POLLHUP | POLLERR)) != 0) {
                drop(waiting);
            } else if (!takeWhole(waiting, shared_->now())) {
                waiting->second.sent = true;
            }
        }
        if (accepting && watched[1].revents != 0) {
            accept((watched[1].revents & (POLLHUP | POLLERR)) != 0);
        }
    }

    // `hungUp`: the listening socket was shut down, by stop or behind the listener's back. Takes at
    // most a backlog's worth at a time, so peers that reconnect as fast as they are closed cannot
    // keep the thread from the connections it serves. Each is timed from its own accept: a request
    // taken whole goes to the handler on the way, which takes its time.
    void accept(bool hungUp) {
        const uid_t self = geteuid();
        for (int taken = 0; hungUp || taken < kBacklog; ++taken) {
            const int fd = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                const int error = errno;
                if (isStopped()) {
                    return;
                }
                if ((error == EAGAIN || error == EWOULDBLOCK) && !hungUp) {
                    return;
                }
                if (isTransient(error) && !hungUp) {
                    if (isResourceShortage(error)) {
                        // Give closing connections a moment to free descriptors instead of spinning.
                        acceptPausedUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAcceptPause);
                        return;
                    }
                    continue;
                }
                if (shared_->onFatal) {
                    shared_->onFatal();
                }
                closeListening();
                return;
            }
            ucred peer{};
            socklen_t length = sizeof(peer);
            if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != self ||
                held(peer.pid) >= kProcessShare || !makeWaitingRoom(peer.pid)) {
                close(fd);
                continue;
            }
            DictionarySocket::applySocketOptions(fd);
            // A request sent before the accept is seen at once; a later one when it arrives.
            char first = 0;
            const bool sent = recv(fd, &first, 1, MSG_PEEK) > 0;
            const TimePoint now = shared_->now();
            const auto waiting = waiting_.emplace(nextID_++, Waiting{fd, peer.pid, now, sent}).first;
            ++holding_[peer.pid].connections;
            if (sent) takeWhole(waiting, now);
        }
    }

    // A request that has arrived whole is taken at once, slot or none: reading it costs next to nothing,
    // so a good client never waits behind the peers that hold the slots. Only a small one, while there
    // is room outside the slots; anything else waits for a slot.
    bool takeWhole(Queue waiting, TimePoint now) {
        if (outside_ >= kOutside) {
            return false;
        }
        const int fd = waiting->second.fd;
        const ssize_t got = recv(fd, peeked_.data(), peeked_.size(), MSG_PEEK);
        if (got <= 0) {
            return false;
        }
        const auto newline = DictionarySocket::firstNewline(std::span<const char>(peeked_.data(), static_cast<std::size_t>(got)));
        if (!newline || queuedBytes_ + *newline > kQueuedBytes) {
            return false;
        }
        // What came after the line goes with it, as a slot's read would take it.
        if (recv(fd, peeked_.data(), static_cast<std::size_t>(got), 0) != got) {
            return false;
        }
        Connection& c = connections_[waiting->first];
        c.fd = fd;
        c.process = waiting->second.process;
        c.servedSince = now;
        c.deadline = now + kExchangeDeadline;
        c.stage = Stage::queued;
        c.queuedAt = now;
        c.inSlot = false;
        c.request.assign(peeked_.data(), *newline);
        queuedBytes_ += c.request.size();
        ++outside_;
        waiting_.erase(waiting);
        dispatchQueued();
        return true;
    }

    // Connections of the process, served or waiting.
    int held(pid_t process) const {
        const auto entry = holding_.find(process);
        return entry == holding_.end() ? 0 : entry->second.connections;
    }

    int slotsOf(pid_t process) const {
        const auto entry = holding_.find(process);
        return entry == holding_.end() ? 0 : entry->second.slots;
    }

    bool isInLanes(pid_t process) const {
        const auto entry = holding_.find(process);
        return entry != holding_.end() && entry->second.lanes > 0;
    }

    // With the waiting room full, a newcomer takes the place of a waiting connection of the process
    // holding most, as long as that process still holds as many as the newcomer's afterwards; one of a
    // process holding nothing always gets in. Of that process's connections, the one that has waited
    // longest with nothing sent gives way, else the newest. Its request was never read, so its client
    // may send it again.
    bool makeWaitingRoom(pid_t process) {
        if (waiting_.size() < static_cast<std::size_t>(kWaitingRoom)) {
            return true;
        }
        const int newcomer = held(process) + 1;
        auto chosen = waiting_.end();
        int most = 0;
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            const int count = held(it->second.process);
            if (chosen != waiting_.end() && count == most) {
                // In accept order: the first idle one stays chosen, a later one that sent replaces.
                const bool sent = it->second.sent;
                if (sent != chosen->second.sent ? sent : !sent) continue;
            } else if (chosen != waiting_.end() && count < most) {
                continue;
            }
            most = count;
            chosen = it;
        }
        if (chosen == waiting_.end() || (most - 1 < newcomer && newcomer > 1)) {
            return false;
        }
        drop(chosen);
        return true;
    }

    // The waiting connection served next: of the process holding fewest slots, one whose peer has sent
    // something, and of those the process that had one longest ago, the longest waiting. Processes so
    // take turns, however many connections each keeps waiting, and an idle crowd does not hold up a
    // request that is ready.
    Queue nextWaiting() {
        auto chosen = waiting_.end();
        std::tuple<int, bool, std::uint64_t> best{};
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            const auto served = lastServed_.find(it->second.process);
            const std::tuple<int, bool, std::uint64_t> key{slotsOf(it->second.process), !it->second.sent,
                                                           served == lastServed_.end() ? 0 : served->second};
            if (chosen == waiting_.end() || key < best) {
                chosen = it;
                best = key;
            }
        }
        return chosen;
    }

    // Whether the slot may go to the waiting connection: only a slot reading or writing, and only to a
    // process holding fewer slots, or to another connection of its own process, so taking turns never
    // favours the greedier. A request read whole has left its slot and never gives way.
    bool mayGiveWay(const Connection& slot, const Waiting& newcomer) const {
        return slot.inSlot && (slot.stage == Stage::reading || slot.stage == Stage::writing) &&
               (slot.process == newcomer.process || slotsOf(newcomer.process) < slotsOf(slot.process));
    }

    // The connection that gives way to `newcomer`: one that has had its fair share, of the process
    // holding the most slots, and of those the longest-held.
    Slot yielding(TimePoint now, const Waiting& newcomer) {
        auto chosen = connections_.end();
        int chosenHeld = 0;
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
            const Connection& c = it->second;
            if (now - c.servedSince < kFairShare || !mayGiveWay(c, newcomer)) {
                continue;
            }
            const int cHeld = slotsOf(c.process);
            if (chosen == connections_.end() || cHeld > chosenHeld ||
                (cHeld == chosenHeld && c.servedSince < chosen->second.servedSince)) {
                chosen = it;
                chosenHeld = cHeld;
            }
        }
        return chosen;
    }

    // When a slot that may give way to the next waiting connection will have had its share.
    std::optional<TimePoint> nextYield() {
        const auto next = nextWaiting();
        if (next == waiting_.end() || slotsUsed_ < kSlots) {
            return std::nullopt;
        }
        std::optional<TimePoint> earliest;
        for (const auto& [id, c] : connections_) {
            if (mayGiveWay(c, next->second)) {
                earliest = std::min(earliest.value_or(TimePoint::max()), c.servedSince + kFairShare);
            }
        }
        return earliest;
    }

    // Gives free slots, and slots that have had their share, to waiting connections.
    void fillSlots(TimePoint now) {
        for (auto next = nextWaiting(); next != waiting_.end(); next = nextWaiting()) {
            if (slotsUsed_ >= kSlots) {
                const auto victim = yielding(now, next->second);
                if (victim == connections_.end()) {
                    return;
                }
                drop(victim);
            }
            if (lastServed_.size() >= kRememberedProcesses && lastServed_.count(next->second.process) == 0) {
                lastServed_.clear();
            }
            lastServed_[next->second.process] = ++turns_;
            Connection& c = connections_[next->first];
            c.fd = next->second.fd;
            c.process = next->second.process;
            c.servedSince = now;
            c.deadline = now + std::min<Duration>(kFirstByteDeadline, kExchangeDeadline);
            c.inSlot = false;
            takeSlot(c);
            waiting_.erase(next);
        }
    }

    // The thread that answers is shared: it holds few requests at once, so a good client's request
    // never waits behind a pile of others', and one request of each process at a time, so a process
    // that sends many cannot crowd out another's.
    bool mayHandOver(pid_t process) const { return !isInLanes(process) && lanesUsed_ < kHandlerLanes; }

    // What the process has had lately: each byte counts half as much every kUseHalfLife, so one that
    // has had much waits while lighter ones go, and catches up as it waits.
    double handlerUse(pid_t process) const {
        const auto used = handlerUse_.find(process);
        if (used == handlerUse_.end()) return 0;
        const double halfLives = std::chrono::duration<double>(shared_->now() - used->second.at) / kUseHalfLife;
        return used->second.bytes * std::exp2(-halfLives);
    }

    // What the process will have had once its next request is answered, taking its last reply's size
    // for the next one's.
    double handlerUseAfterNext(pid_t process) const {
        const auto used = handlerUse_.find(process);
        return used == handlerUse_.end() ? 0 : handlerUse(process) + used->second.lastReply;
    }

    void dispatch(Slot connection) {
        Connection& c = connection->second;
        if (!c.inSlot) {
            queuedBytes_ -= c.request.size();
        }
        c.stage = Stage::handling;
        enterLane(c);
        // The process has had its turn, whatever becomes of this request: a hang-up now keeps no age.
        waitingSince_.erase(c.process);
        shared_->handler(std::move(c.request), Reply(std::make_shared<Reply::Pending>(shared_, connection->first)));
        c.request.clear();
    }

    void charge(pid_t process, std::size_t used) {
        if (used == 0) return;
        if (handlerUse_.size() >= kRememberedProcesses && handlerUse_.count(process) == 0) handlerUse_.clear();
        const double before = handlerUse(process);
        handlerUse_[process] = Use{before + static_cast<double>(used), shared_->now(), static_cast<double>(used)};
    }

    // Since when the request's process has waited for the app: its own arrival, or that of an earlier
    // request of the process that went unanswered because the app was slow.
    TimePoint waitingSince(const Connection& c) const {
        const auto carried = waitingSince_.find(c.process);
        return carried == waitingSince_.end() ? c.queuedAt : std::min(carried->second, c.queuedAt);
    }

    // A request of the process leaves unanswered because the app was slow: it ran out of time, waiting
    // for the app or with it, or its client gave up before the app had it. The next one keeps its place
    // in the wait, so the app is handed that fresh request, which has the time to be answered, instead
    // of the process starting again at the back. A client that hangs up once the app has its request
    // keeps nothing, and being handed over ends the wait: each wait wins one turn at most, however often
    // the process hangs up and asks again.
    void keepWaiting(pid_t process, TimePoint since) {
        if (waitingSince_.size() >= kRememberedProcesses && waitingSince_.count(process) == 0) waitingSince_.clear();
        const auto [entry, added] = waitingSince_.emplace(process, since);
        if (!added) entry->second = std::min(entry->second, since);
    }

    // Hands over queued requests. A lane goes to the request that leaves its process having had least
    // of the app, replies taken or not (then in accept order), so peers that ask for the largest page
    // wait behind lighter clients. But lighter requests may keep coming for good, so once a process has
    // waited its share, every other lane goes to the one that has waited longest: each request is
    // handed over soon after its share, whatever its own and the others' replies weigh, and a pile of
    // heavy requests that have all waited theirs still lets a light one through every other turn.
    void dispatchQueued() {
        const TimePoint now = shared_->now();
        while (lanesUsed_ < kHandlerLanes) {
            auto lightest = connections_.end();
            auto oldest = connections_.end();
            double lightestUse = 0;
            for (auto it = connections_.begin(); it != connections_.end(); ++it) {
                const Connection& c = it->second;
                if (c.stage != Stage::queued || !mayHandOver(c.process)) continue;
                const double use = handlerUseAfterNext(c.process);
                if (lightest == connections_.end() || use < lightestUse) {
                    lightest = it;
                    lightestUse = use;
                }
                const TimePoint since = waitingSince(c);
                if (now - since >= kQueueShare && (oldest == connections_.end() || since < waitingSince(oldest->second))) {
                    oldest = it;
                }
            }
            if (lightest == connections_.end()) return;
            lastByAge_ = oldest != connections_.end() && !lastByAge_;
            dispatch(lastByAge_ ? oldest : lightest);
        }
    }

    void read(Slot connection) {
        Connection& c = connection->second;
        std::array<char, 4096> chunk{};
        for (;;) {
            if (c.buffer.isOverLimit()) {
                drop(connection);
                return;
            }
            const ssize_t count = recv(c.fd, chunk.data(), chunk.size(), 0);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            }
            if (count <= 0) {
                drop(connection);
                return;
            }
            if (c.buffer.isEmpty()) {
                c.deadline = c.servedSince + kExchangeDeadline;
            }
            bool complete = false;
            try {
                complete = c.buffer.append(std::span<const char>(chunk.data(), static_cast<std::size_t>(count)));
            } catch (const Failure&) {
                drop(connection);
                return;
            }
            if (complete) {
                c.request = c.buffer.take();
                c.stage = Stage::queued;
                c.queuedAt = shared_->now();
                // Past the bounds, the request waits in its slot instead; still never given way.
                if (outside_ < kOutside && queuedBytes_ + c.request.size() <= kQueuedBytes) {
                    leaveSlot(c);
                    queuedBytes_ += c.request.size();
                    ++outside_;
                }
                dispatchQueued();
                return;
            }
        }
    }

    void write(Slot connection) {
        Connection& c = connection->second;
        while (c.sent < c.reply.size()) {
            const ssize_t count = send(c.fd, c.reply.data() + c.sent, c.reply.size() - c.sent, MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            }
            if (count <= 0) {
                break;
            }
            c.sent += static_cast<std::size_t>(count);
        }
        drop(connection);
    }

    static constexpr int kAcceptPause = 50;
    // Connections waiting for the app or the disk outside the slots, each keeping a descriptor open;
    // and the bytes of their requests, where a real one is a few hundred.
    static constexpr int kOutside = 64;
    static constexpr std::size_t kQueuedBytes = 8 * 1024 * 1024;
    // Processes remembered past their connections, since a peer that reconnects is the same process.
    static constexpr std::size_t kRememberedProcesses = 4096;

    std::shared_ptr<Shared> shared_;
    int listening_;
    // Both in accept order, so the first is the oldest; a connection keeps its number from one to the other.
    std::map<std::uint64_t, Connection> connections_;
    std::map<std::uint64_t, Waiting> waiting_;
    std::uint64_t nextID_ = 1;
    std::map<pid_t, Holding> holding_;
    int slotsUsed_ = 0;
    int lanesUsed_ = 0;
    int outside_ = 0;
    std::size_t queuedBytes_ = 0;
    // When each process last had a connection take a slot, counted in slots given.
    std::map<pid_t, std::uint64_t> lastServed_;
    std::uint64_t turns_ = 0;
    // How much of the app's work each process has had lately.
    // Measured in bytes of reply: what building a reply costs the app's main thread grows with its size,
    // while the time from handing over to the reply also counts the wait behind the other lane.
    struct Use {
        double bytes = 0;
        TimePoint at;
        double lastReply = 0;
    };
    static constexpr std::chrono::duration<double> kUseHalfLife{2.0};
    std::map<pid_t, Use> handlerUse_;
    // The last lane went to the request that had waited longest, not to the lightest.
    bool lastByAge_ = false;
    // Processes whose last request went unanswered because the app was slow, with since when they have waited.
    std::map<pid_t, TimePoint> waitingSince_;
    // Connections dropped while the app was making their reply, by number.
    std::map<std::uint64_t, Unclaimed> unclaimed_;
    std::chrono::steady_clock::time_point acceptPausedUntil_;
    // Where a waiting connection's request is looked at; a real one is a few hundred bytes.
    std::array<char, 16 * 1024> peeked_{};
};

DictionarySocketListener::DictionarySocketListener(std::string path, const Clock& clock)
    : path_(std::move(path)), clock_(clock) {}

DictionarySocketListener::~DictionarySocketListener() {
    stop();
    if (shared_) {
        std::lock_guard lock(shared_->mutex);
        shared_->clock = &systemClock();
    }
}

void DictionarySocketListener::start(Handler handler, std::function<void()> onFatal) {
    if (listener_ >= 0) {
        return;
    }
    const std::string folder = parentOf(path_);
    createFolders(folder);

    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || info.st_uid != geteuid() || !S_ISDIR(info.st_mode)) {
        throw Failure("Unsafe MCP directory");
    }
    if (chmod(folder.c_str(), 0700) != 0) {
        throw Failure("Could not secure MCP directory");
    }
    if (lstat(path_.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || info.st_uid != geteuid()) {
            throw Failure("Unsafe socket path");
        }
        if (!DictionarySocket::isStale(path_)) {
            throw Failure("MCP is already running");
        }
        if (unlink(path_.c_str()) != 0) {
            throw Failure("Could not remove stale socket");
        }
    }

    // Non-blocking, so the serving thread never waits in accept and can watch every connection.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        throw Failure("Could not create socket");
    }
    // No time-outs here: a receive time-out on a listening socket makes an idle accept fail.
    DictionarySocket::applySocketOptions(fd, std::chrono::milliseconds::zero());
    DictionarySocket::Address address;
    try {
        address = DictionarySocket::address(path_);
    } catch (...) {
        close(fd);
        throw;
    }
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The folder is 0700 and ours, so the socket file is unreachable by others from the
    // moment bind creates it until it is narrowed to 0600.
    if (wake < 0 || bind(fd, address.get(), address.length) != 0 || chmod(path_.c_str(), 0600) != 0 ||
        listen(fd, kBacklog) != 0) {
        if (wake >= 0) {
            close(wake);
        }
        close(fd);
        throw Failure("Could not listen for MCP");
    }

    listener_ = fd;
    shared_ = std::make_shared<Shared>();
    shared_->handler = std::move(handler);
    shared_->onFatal = std::move(onFatal);
    shared_->clock = &clock_;
    shared_->wake = wake;
    // Detached: connections accepted before a stop still get their replies after the listener is gone.
    std::thread([server = std::make_shared<Server>(shared_, fd)] { server->run(); }).detach();
}

void DictionarySocketListener::stop() {
    if (listener_ < 0) {
        return;
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopped = true;
        if (!shared_->descriptorClosed) {
            // Refuses new connections at once, before the serving thread gets round to closing it.
            shutdown(listener_, SHUT_RDWR);
        }
    }
    shared_->poke();
    listener_ = -1;
    unlink(path_.c_str());
}

void DictionarySocketListener::recheckDeadlines() {
    if (shared_) {
        shared_->poke();
    }
}

}  // namespace koravo
