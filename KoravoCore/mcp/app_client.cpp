#include "KoravoCore/mcp/app_client.h"

#include <chrono>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace koravo::mcp {

namespace {

using DictionarySocket::Failure;

constexpr const char* kNotRunning = "Open Koravo Voice and enable MCP in Dictionary or Links settings.";
constexpr const char* kUnavailable = "Koravo Voice is unavailable. Open the app and enable MCP.";

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string exchange(const std::string& request, const std::string& socketPath, std::chrono::milliseconds timeout) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw Failure("Could not open socket");
    }
    const Descriptor socketFd(fd);
    DictionarySocket::applySocketOptions(fd, timeout);
    const DictionarySocket::Address address = DictionarySocket::address(socketPath);
    if (connect(fd, address.get(), address.length) != 0) {
        throw Failure(kUnavailable);
    }
    // The file check can race with a swap; the peer's identity cannot.
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid()) {
        throw Failure(kUnavailable);
    }
    DictionarySocket::sendLine(request, fd);
    return DictionarySocket::receiveLine(fd);
}

}  // namespace

std::string requestApp(const std::string& request, const std::string& socketPath, std::chrono::milliseconds timeout) {
    // The file itself, not a link's target: only our own private socket may receive the data.
    struct stat info {};
    if (lstat(socketPath.c_str(), &info) != 0 || info.st_uid != geteuid() || !S_ISSOCK(info.st_mode) ||
        (info.st_mode & 0077) != 0) {
        throw Failure(kNotRunning);
    }
    // A crowd of other clients can make the app close a connection before it has read the request;
    // such a request never ran, so it is sent again for as long as the call would have waited.
    const auto giveUp = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        try {
            return exchange(request, socketPath, timeout);
        } catch (const DictionarySocket::Unread&) {
            if (std::chrono::steady_clock::now() >= giveUp) {
                throw;
            }
        }
    }
}

}  // namespace koravo::mcp
