#pragma once
// The one definition of the local socket protocol between koravo-mcp and the app:
// where the socket lives, how a message is framed, the limits and the failure texts.

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/socket.h>
#include <sys/un.h>

namespace koravo::DictionarySocket {

// Thrown by every operation of the protocol and by the MCP command handlers; the text is
// shown to MCP clients unchanged.
class Failure : public std::runtime_error {
public:
    explicit Failure(std::string message) : std::runtime_error(std::move(message)) {}
    std::string message() const { return what(); }
};

// The same failure when the peer closed the connection with part of what was sent to it unread, so
// it never took the message whole: sending it again on a new connection cannot do anything twice.
class Unread : public Failure {
public:
    using Failure::Failure;
};

inline constexpr std::size_t kMaxMessageBytes = 1'048'576;
// The path field is held at 104 bytes (shorter than Linux allows) so the path limit is the same
// on every platform the helper and the app run on.
inline constexpr std::size_t kPathFieldBytes = 104;
inline constexpr socklen_t kAddressLength = 106;
inline constexpr std::chrono::milliseconds kTimeout{5000};

namespace text {
inline constexpr std::string_view pathTooLong = "Socket path is too long";
inline constexpr std::string_view couldNotInspect = "Could not inspect existing socket";
inline constexpr std::string_view closedOrTimedOut = "Connection closed or timed out";
inline constexpr std::string_view exceedsLimit = "Message exceeds size limit";
inline constexpr std::string_view couldNotSend = "Could not send response";
}  // namespace text

struct Address {
    sockaddr_un record{};
    socklen_t length = kAddressLength;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&record); }
};

// The socket path under the user's home folder; `preview` picks the preview build's folder.
std::string defaultPath(bool preview);

// Throws "Socket path is too long" when the path's bytes plus the zero exceed 104.
Address address(const std::string& path);

// True only when a socket file at `path` refuses connections (its server died).
bool isStale(const std::string& path);

// Reads one newline-terminated message; bytes after the first newline are dropped.
std::string receiveLine(int fd);

// The same, but the whole message must arrive within `limit`: a peer that trickles a byte now and
// then fails with "Connection closed or timed out" instead of holding the connection for ever.
std::string receiveLine(int fd, std::chrono::milliseconds limit);

// Writes `message` and a newline; refuses an oversize message before writing anything.
void sendLine(std::string_view message, int fd);

std::optional<std::size_t> firstNewline(std::span<const char> bytes);

// One message gathered from pieces as they arrive, by receiveLine's rules; for readers that cannot
// block on the descriptor.
class LineBuffer {
public:
    // Takes the bytes of one read; true once the newline has arrived (later bytes are dropped).
    // Throws "Message exceeds size limit" when the message is too long.
    bool append(std::span<const char> bytes);
    // More bytes held than a message may have, with no newline: no further read is allowed.
    bool isOverLimit() const { return held_.size() > kMaxMessageBytes; }
    bool isEmpty() const { return held_.empty(); }
    // The message without its newline, once append returned true.
    std::string take() { return std::move(held_); }

private:
    std::string held_;
    std::size_t searched_ = 0;
};

// Applies the protocol's options: receive and send time-outs (none when `timeout` is
// zero, as for the listening socket) and close-on-exec. Broken pipes never raise a signal
// because every write passes MSG_NOSIGNAL.
void applySocketOptions(int fd, std::chrono::milliseconds timeout = kTimeout);

}  // namespace koravo::DictionarySocket
