#include "app/mcp/dictionary_socket_listener.h"

#include <atomic>
#include <cerrno>
#include <future>
#include <mutex>
#include <system_error>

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

struct DictionarySocketListener::Shared {
    Handler handler;
    std::function<void()> onFatal;
    std::chrono::milliseconds timeout;
    std::atomic<int> freeSlots{kSlots};
    std::atomic<bool> stopped{false};
    // Guards the listening descriptor between stop() and the accept loop: once the loop has
    // closed it, the number may already name another file, so stop() must not shut it down.
    std::mutex descriptorMutex;
    bool descriptorClosed = false;

    bool takeSlot() {
        int free = freeSlots.load();
        while (free > 0) {
            if (freeSlots.compare_exchange_weak(free, free - 1)) {
                return true;
            }
        }
        return false;
    }
    void returnSlot() { freeSlots.fetch_add(1); }
};

DictionarySocketListener::DictionarySocketListener(std::string path, std::chrono::milliseconds timeout)
    : path_(std::move(path)), timeout_(timeout) {}

DictionarySocketListener::~DictionarySocketListener() {
    stop();
    if (acceptLoop_.joinable()) {
        acceptLoop_.join();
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

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    // The folder is 0700 and ours, so the socket file is unreachable by others from the
    // moment bind creates it until it is narrowed to 0600.
    if (bind(fd, address.get(), address.length) != 0 || chmod(path_.c_str(), 0600) != 0 || listen(fd, kSlots) != 0) {
        close(fd);
        throw Failure("Could not listen for MCP");
    }

    listener_ = fd;
    shared_ = std::make_shared<Shared>();
    shared_->handler = std::move(handler);
    shared_->onFatal = std::move(onFatal);
    shared_->timeout = timeout_;
    acceptLoop_ = std::thread([fd, shared = shared_] {
        const uid_t self = geteuid();
        for (;;) {
            const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                const int error = errno;
                if (shared->stopped.load()) {
                    break;
                }
                if (isTransient(error)) {
                    if (isResourceShortage(error)) {
                        // Give closing connections a moment to free descriptors instead of spinning.
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    }
                    continue;
                }
                if (shared->onFatal) {
                    shared->onFatal();
                }
                break;
            }
            ucred peer{};
            socklen_t length = sizeof(peer);
            if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != self) {
                close(connection);
                continue;
            }
            if (!shared->takeSlot()) {
                close(connection);
                continue;
            }
            DictionarySocket::applySocketOptions(connection, shared->timeout);
            std::thread(serve, shared, connection).detach();
        }
        std::lock_guard lock(shared->descriptorMutex);
        close(fd);
        shared->descriptorClosed = true;
    });
}

void DictionarySocketListener::stop() {
    if (listener_ < 0) {
        return;
    }
    shared_->stopped.store(true);
    {
        std::lock_guard lock(shared_->descriptorMutex);
        if (!shared_->descriptorClosed) {
            shutdown(listener_, SHUT_RDWR);
        }
    }
    listener_ = -1;
    unlink(path_.c_str());
}

void DictionarySocketListener::serve(std::shared_ptr<Shared> shared, int connection) {
    std::string request;
    try {
        // One deadline for the whole line: per-read time-outs alone let a client that trickles a
        // byte now and then keep its slot for ever, and eight of them would lock everyone out.
        request = DictionarySocket::receiveLine(connection, shared->timeout);
    } catch (const Failure&) {
        shared->returnSlot();
        close(connection);
        return;
    }
    auto promise = std::make_shared<std::promise<std::string>>();
    auto reply = promise->get_future();
    // Only the reply function holds the promise, so a handler that drops it unanswered
    // breaks the promise and the connection ends instead of waiting for ever.
    shared->handler(std::move(request), [promise = std::move(promise)](std::string bytes) {
        try {
            promise->set_value(std::move(bytes));
        } catch (const std::future_error&) {
            // A second call has nothing left to answer.
        }
    });
    try {
        const std::string bytes = reply.get();
        DictionarySocket::sendLine(bytes, connection);
    } catch (const std::exception&) {
        // The handler dropped the request, or the peer went away; either way the connection ends.
    }
    // The slot is free before the peer can see the connection end, so a client that saw its
    // reply may connect again at once.
    shared->returnSlot();
    close(connection);
}

}  // namespace koravo
