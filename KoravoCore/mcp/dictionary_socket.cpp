/*
 * Carries newline-ended messages over a Unix stream socket and works out where the socket file
 * lies in the home folder. address turns a path into what connect takes, and isStale uses it to
 * probe for a listener. receiveLine gathers chunks in a LineBuffer until the first newline, under
 * an optional deadline, and sendLine writes the matching form. Errors leave as Failure, or as
 * Unread where the connection broke while sending or was reset before a byte arrived.
 */
#include "KoravoCore/mcp/dictionary_socket.h"

#include "KoravoCore/settings/app_folders.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

namespace koravo::DictionarySocket {

namespace {

timeval toTimeval(std::chrono::milliseconds timeout) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    return value;
}

}  // namespace

std::string defaultPath(bool preview) {
    // Built from the home folder directly so the helper, started by any MCP client with any
    // environment, finds the same file as the app.
    std::string path = homeDirectory().string();
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += ".local/share/";
    path += preview ? "Koravo Voice Preview" : "Koravo Voice";
    path += "/mcp/dictionary.sock";
    return path;
}

Address address(const std::string& path) {
    // The extra byte keeps room for the terminating zero, which the memset below supplies.
    if (path.size() + 1 > kPathFieldBytes) {
        throw Failure(std::string(text::pathTooLong));
    }
    Address result;
    std::memset(&result.record, 0, sizeof(result.record));
    result.record.sun_family = AF_UNIX;
    std::memcpy(result.record.sun_path, path.data(), path.size());
    result.length = kAddressLength;
    return result;
}

void applySocketOptions(int fd, std::chrono::milliseconds timeout) {
    if (timeout.count() > 0) {
        const timeval value = toTimeval(timeout);
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value));
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof(value));
    }
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) {
        fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

bool isStale(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw Failure(std::string(text::couldNotInspect));
    }
    applySocketOptions(fd);
    const int flags = fcntl(fd, F_GETFL);
    // Without this, connect could wait while a live listener's queue is full.
    fcntl(fd, F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);
    Address target;
    try {
        target = address(path);
    } catch (...) {
        close(fd);
        throw;
    }
    const int result = connect(fd, target.get(), target.length);
    // Kept before close, which may overwrite errno.
    const int error = errno;
    close(fd);
    if (result == 0) {
        return false;
    }
    // Refused means the file is there but nobody listens. Other errors, such as a missing file or
    // a full queue, do not count as stale.
    return error == ECONNREFUSED;
}

std::optional<std::size_t> firstNewline(std::span<const char> bytes) {
    const auto found = std::find(bytes.begin(), bytes.end(), '\n');
    if (found == bytes.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - bytes.begin());
}

namespace {

// Narrows the receive time-out to what is left before `deadline`; false once nothing is left.
bool narrowReceiveTimeout(int fd, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    // Zero has to stop here: a zero SO_RCVTIMEO means no time-out at all, so the next recv could
    // wait forever.
    if (left.count() <= 0) {
        return false;
    }
    timeval value{};
    value.tv_sec = static_cast<time_t>(left.count() / 1'000'000);
    value.tv_usec = static_cast<suseconds_t>(left.count() % 1'000'000);
    return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value)) == 0;
}

std::string receiveLineUntil(int fd, std::optional<std::chrono::steady_clock::time_point> deadline) {
    LineBuffer buffer;
    std::array<char, 4096> chunk{};
    for (;;) {
        if (buffer.isOverLimit()) {
            throw Failure(std::string(text::exceedsLimit));
        }
        ssize_t count = 0;
        do {
            // Set anew before every recv, also after a signal, so a peer sending a byte at a time
            // cannot stretch the wait past the deadline.
            if (deadline && !narrowReceiveTimeout(fd, *deadline)) {
                throw Failure(std::string(text::closedOrTimedOut));
            }
            count = recv(fd, chunk.data(), chunk.size(), 0);
        } while (count < 0 && errno == EINTR);
        // Unread needs both a reset and an empty buffer; a plain close, a time-out or a partial
        // line gives Failure.
        if (count < 0 && errno == ECONNRESET && buffer.isEmpty()) {
            throw Unread(std::string(text::closedOrTimedOut));
        }
        if (count <= 0) {
            throw Failure(std::string(text::closedOrTimedOut));
        }
        if (buffer.append(std::span<const char>(chunk.data(), static_cast<std::size_t>(count)))) {
            return buffer.take();
        }
    }
}

}  // namespace

bool LineBuffer::append(std::span<const char> bytes) {
    held_.append(bytes.data(), bytes.size());
    // Only the new bytes can hold the first newline; the earlier ones were searched.
    const auto found = firstNewline(std::span<const char>(held_).subspan(searched_));
    if (!found) {
        searched_ = held_.size();
        return false;
    }
    // `found` counts from the unsearched part: with 4096 bytes searched and the newline at offset
    // 10 of the next chunk, the line is 4106 bytes long.
    const std::size_t length = searched_ + *found;
    if (length > kMaxMessageBytes) {
        throw Failure(std::string(text::exceedsLimit));
    }
    // Cuts the newline and anything received after it, so a second line sent along with the first
    // is not kept for a later call.
    held_.resize(length);
    return true;
}

std::string receiveLine(int fd) { return receiveLineUntil(fd, std::nullopt); }

std::string receiveLine(int fd, std::chrono::milliseconds limit) {
    return receiveLineUntil(fd, std::chrono::steady_clock::now() + limit);
}

// `message` must hold no newline of its own, since the reader ends at the first one.
void sendLine(std::string_view message, int fd) {
    if (message.size() > kMaxMessageBytes) {
        throw Failure(std::string(text::exceedsLimit));
    }
    std::string line;
    line.reserve(message.size() + 1);
    line.append(message);
    line.push_back('\n');
    std::size_t sent = 0;
    while (sent < line.size()) {
        // send may take part of the line, so `sent` moves on by what it took. MSG_NOSIGNAL makes a
        // broken connection show as EPIPE instead of a signal that would by default end the
        // process.
        const ssize_t count = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EPIPE || errno == ECONNRESET)) {
            throw Unread(std::string(text::couldNotSend));
        }
        if (count <= 0) {
            throw Failure(std::string(text::couldNotSend));
        }
        sent += static_cast<std::size_t>(count);
    }
}

}  // namespace koravo::DictionarySocket
