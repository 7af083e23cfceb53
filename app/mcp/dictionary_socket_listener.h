#pragma once
// The app's end of the MCP socket: owns the socket file and its private folder, accepts only
// the same user's processes, at most 8 connections at once, one request and one reply each.
// Moves bytes only; what a request means is the handler's business.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "KoravoCore/mcp/dictionary_socket.h"

namespace koravo {

class DictionarySocketListener {
public:
    // Must be called exactly once, from any thread; sends the reply and closes the connection.
    using Reply = std::function<void(std::string)>;
    using Handler = std::function<void(std::string request, Reply reply)>;

    static constexpr int kSlots = 8;

    // `timeout` bounds each read and write on a connection; tests shorten it.
    explicit DictionarySocketListener(std::string path,
                                      std::chrono::milliseconds timeout = DictionarySocket::kTimeout);
    ~DictionarySocketListener();

    DictionarySocketListener(const DictionarySocketListener&) = delete;
    DictionarySocketListener& operator=(const DictionarySocketListener&) = delete;

    // Throws DictionarySocket::Failure, or std::system_error when the folder cannot be made.
    // `onFatal` runs on the accept thread if accepting fails for good without a stop.
    void start(Handler handler, std::function<void()> onFatal = {});
    void stop();

    bool isListening() const { return listener_ >= 0; }
    const std::string& path() const { return path_; }

private:
    struct Shared;
    static void serve(std::shared_ptr<Shared> shared, int connection);

    std::string path_;
    std::chrono::milliseconds timeout_;
    int listener_ = -1;
    std::shared_ptr<Shared> shared_;
    std::thread acceptLoop_;
};

}  // namespace koravo
