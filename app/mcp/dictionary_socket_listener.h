#pragma once
// The app's end of the MCP socket: owns the socket file and its private folder, accepts only
// the same user's processes, one request and one reply per connection. Moves bytes only; what a
// request means is the handler's business.
//
// One thread serves every connection without blocking on any of them, and each connection must
// finish its whole exchange by one deadline, so slow or idle peers cannot lock a good client out.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/support/clock.h"

namespace koravo {

class DictionarySocketListener {
public:
    // Called at most once, from any thread; sends the reply and closes the connection. Dropped
    // without a call, it closes the connection unanswered.
    using Reply = std::function<void(std::string)>;
    // Called on the serving thread; must hand the work elsewhere and return at once.
    using Handler = std::function<void(std::string request, Reply reply)>;

    // Connections at once: room for a good client beside eight misbehaving peers of the user.
    static constexpr int kSlots = 16;
    // From accept to the last byte of the reply.
    static constexpr std::chrono::milliseconds kExchangeDeadline = DictionarySocket::kTimeout;
    // A peer that has sent nothing by then is dropped: a real client writes its request at once.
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
