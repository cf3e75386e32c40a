#include "DistributedNotificationCenter.h"

#include "Log.h"
#include "PropertyList.h"
#include "RunLoop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace base {

namespace {

constexpr char kMagic[4] = {'S', 'V', 'D', 'N'};
constexpr double kSocketTimeout = 2.0;
const std::string kSocketPrefix = "dnc-";
const std::string kSocketSuffix = ".sock";

using Bytes = std::vector<std::uint8_t>;

void appendU32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t readU32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

void appendField(Bytes& out, const void* data, std::size_t size)
{
    appendU32(out, static_cast<std::uint32_t>(size));
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

// A message on the wire: a 4-byte big-endian length, then "SVDN", and three fields (name,
// object, userInfo as a binary property list or empty), each a 4-byte length and its bytes.
std::optional<Bytes> encode(const std::string& name, const std::string& object, const Value& userInfo,
                            std::string* error)
{
    Value::Data info;
    if (!userInfo.isNull()) {
        if (!userInfo.isDictionary()) {
            *error = "userInfo must be a dictionary";
            return std::nullopt;
        }
        auto data = PropertyList::toData(userInfo, PropertyList::Format::Binary, error);
        if (!data) return std::nullopt;
        info = std::move(*data);
    }
    std::size_t payloadSize = sizeof kMagic + 12 + name.size() + object.size() + info.size();
    if (payloadSize > DistributedNotificationCenter::kMaximumMessageSize) {
        *error = "the notification is larger than " + std::to_string(DistributedNotificationCenter::kMaximumMessageSize) + " bytes";
        return std::nullopt;
    }
    Bytes out;
    out.reserve(4 + payloadSize);
    appendU32(out, static_cast<std::uint32_t>(payloadSize));
    out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
    appendField(out, name.data(), name.size());
    appendField(out, object.data(), object.size());
    appendField(out, info.data(), info.size());
    return out;
}

std::optional<DistributedNotification> decode(const Bytes& payload, std::string* error)
{
    if (payload.size() < sizeof kMagic || std::memcmp(payload.data(), kMagic, sizeof kMagic) != 0) {
        *error = "not a notification";
        return std::nullopt;
    }
    std::size_t at = sizeof kMagic;
    std::string fields[3];
    for (std::string& field : fields) {
        if (payload.size() - at < 4) {
            *error = "truncated";
            return std::nullopt;
        }
        std::uint32_t size = readU32(payload.data() + at);
        at += 4;
        if (payload.size() - at < size) {
            *error = "field longer than the message";
            return std::nullopt;
        }
        field.assign(reinterpret_cast<const char*>(payload.data() + at), size);
        at += size;
    }
    if (at != payload.size()) {
        *error = "trailing bytes";
        return std::nullopt;
    }
    if (fields[0].empty()) {
        *error = "no name";
        return std::nullopt;
    }
    DistributedNotification notification{fields[0], fields[1], Value()};
    if (!fields[2].empty()) {
        auto info = PropertyList::fromData(fields[2].data(), fields[2].size(), error);
        if (!info || !info->isDictionary()) {
            if (info) *error = "userInfo is not a dictionary";
            return std::nullopt;
        }
        notification.userInfo = std::move(*info);
    }
    return notification;
}

void setTimeouts(int fd)
{
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(kSocketTimeout);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool sendAll(int fd, const Bytes& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

bool makeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The folder must be ours and closed to everyone else; it is created when missing.
bool prepareFolder(const std::string& folder)
{
    if (folder.empty()) return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        VXLogError("cannot create ", folder, ": ", std::strerror(errno));
        return false;
    }
    struct stat info{};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 077) != 0) {
        VXLogError("refusing to use ", folder, ": not a private folder of this user");
        return false;
    }
    return true;
}

bool isSocketName(const std::string& name)
{
    return name.size() > kSocketPrefix.size() + kSocketSuffix.size() && name.rfind(kSocketPrefix, 0) == 0
        && name.compare(name.size() - kSocketSuffix.size(), kSocketSuffix.size(), kSocketSuffix) == 0;
}

uid_t peerUid(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return static_cast<uid_t>(-1);
    return credentials.uid;
}

} // namespace

struct DistributedNotificationCenter::Impl : std::enable_shared_from_this<Impl> {
    struct Entry {
        std::string name;
        std::string object;
        Handler handler;
    };

    std::string folder;

    std::mutex mutex; // observers and the peer check
    std::map<std::uint64_t, Entry> observers;
    std::uint64_t nextId = 1;
    std::function<uid_t(int)> peerUidProvider;

    std::mutex listenerMutex; // starting and stopping the listener
    int listenFd = -1;
    int wakePipe[2] = {-1, -1};
    std::string socketPath;
    std::thread thread;

    void updateListening();
    bool startListening();
    void stopListening();
    struct Connection;
    static constexpr std::size_t kMaximumConnections = 32;
    void listen();
    bool acceptsPeer(int fd);
    // Reads what the peer has sent; true when the connection is done with (the message
    // delivered or dropped).
    bool readFrom(Connection& connection);
    void deliver(DistributedNotification notification);
};

void DistributedNotificationCenter::Impl::updateListening()
{
    std::lock_guard<std::mutex> listenerLock(listenerMutex);
    bool wanted;
    {
        std::lock_guard<std::mutex> lock(mutex);
        wanted = !observers.empty();
    }
    bool listening = thread.joinable();
    if (wanted && !listening) {
        startListening();
    } else if (!wanted && listening) {
        stopListening();
    }
}

bool DistributedNotificationCenter::Impl::startListening()
{
    if (!prepareFolder(folder)) return false;
    std::random_device random;
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
    std::string base = std::to_string(::getpid()) + "-" + suffix;
    std::string bindPath = folder + "/tmp-" + base;
    std::string finalPath = folder + "/" + kSocketPrefix + base + kSocketSuffix;
    sockaddr_un address;
    if (!makeAddress(finalPath, address) || !makeAddress(bindPath, address)) {
        VXLogError("socket path too long in ", folder);
        return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        VXLogError("socket: ", std::strerror(errno));
        return false;
    }
    // Bound and listening under a name posters ignore, then renamed: a poster never sees a
    // socket that refuses connections only because it is not listening yet.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(bindPath.c_str(), 0600) != 0
        || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0
        || ::listen(fd, 64) != 0 || ::rename(bindPath.c_str(), finalPath.c_str()) != 0) {
        VXLogError("cannot listen on ", finalPath, ": ", std::strerror(errno));
        ::close(fd);
        ::unlink(bindPath.c_str());
        return false;
    }
    if (::pipe2(wakePipe, O_CLOEXEC) != 0) {
        VXLogError("pipe: ", std::strerror(errno));
        ::close(fd);
        ::unlink(finalPath.c_str());
        return false;
    }
    listenFd = fd;
    socketPath = finalPath;
    thread = std::thread([this] { listen(); });
    return true;
}

void DistributedNotificationCenter::Impl::stopListening()
{
    if (!thread.joinable()) return;
    char byte = 0;
    while (::write(wakePipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
    thread.join();
    ::unlink(socketPath.c_str());
    ::close(listenFd);
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    listenFd = wakePipe[0] = wakePipe[1] = -1;
    socketPath.clear();
}

// One connection being read: a message arrives in pieces as the peer sends them, and must
// be whole before its deadline.
struct DistributedNotificationCenter::Impl::Connection {
    int fd = -1;
    std::chrono::steady_clock::time_point deadline;
    std::uint8_t header[4] = {};
    std::size_t headerBytes = 0;
    std::uint32_t size = 0; // of the payload, once the header is whole
    Bytes payload;
};

void DistributedNotificationCenter::Impl::listen()
{
    // Every connection is served at once, with non-blocking reads: a peer that sends slowly
    // or not at all holds back only its own message, which is dropped at its deadline.
    std::vector<Connection> connections;
    auto drop = [&](std::size_t index) {
        ::close(connections[index].fd);
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
    };
    while (true) {
        std::vector<pollfd> fds = {{listenFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        for (const Connection& c : connections) fds.push_back({c.fd, POLLIN, 0});
        int timeout = -1;
        const auto now = std::chrono::steady_clock::now();
        for (const Connection& c : connections) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
            timeout = timeout < 0 ? int(std::max<long long>(left, 0)) : std::min(timeout, int(std::max<long long>(left, 0)));
        }
        int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            VXLogError("poll: ", std::strerror(errno));
            break;
        }
        if (fds[1].revents != 0) break;
        // Connections first (their indexes match fds), in the order they came, so that one
        // poster's notifications are delivered in the order it posted them; then new ones.
        const auto after = std::chrono::steady_clock::now();
        std::vector<bool> finished(connections.size(), false);
        for (std::size_t i = 0; i < connections.size(); ++i) {
            if (fds[i + 2].revents != 0 && readFrom(connections[i])) {
                finished[i] = true;
            } else if (connections[i].deadline <= after) {
                VXLogWarning("dropped a notification: the peer did not send it within ", kSocketTimeout, " seconds");
                finished[i] = true;
            }
        }
        for (std::size_t i = connections.size(); i-- > 0;)
            if (finished[i]) drop(i);
        if (fds[0].revents != 0) {
            while (true) {
                int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) break;
                if (!acceptsPeer(fd)) {
                    ::close(fd);
                    continue;
                }
                if (connections.size() >= kMaximumConnections) {
                    VXLogWarning("dropped a notification: more than ", kMaximumConnections, " peers sending at once");
                    drop(0); // the oldest
                }
                Connection c;
                c.fd = fd;
                c.deadline = after + std::chrono::milliseconds(static_cast<int>(kSocketTimeout * 1000));
                connections.push_back(std::move(c));
            }
        }
    }
    for (Connection& c : connections) ::close(c.fd);
}

bool DistributedNotificationCenter::Impl::acceptsPeer(int fd)
{
    std::function<uid_t(int)> provider;
    {
        std::lock_guard<std::mutex> lock(mutex);
        provider = peerUidProvider;
    }
    uid_t peer = provider ? provider(fd) : peerUid(fd);
    if (peer != ::getuid()) {
        VXLogWarning("refused a notification from user id ", static_cast<long long>(static_cast<int>(peer)));
        return false;
    }
    return true;
}

bool DistributedNotificationCenter::Impl::readFrom(Connection& c)
{
    std::uint8_t buffer[16384];
    while (true) {
        std::size_t want = sizeof buffer;
        if (c.headerBytes < sizeof c.header) want = sizeof c.header - c.headerBytes;
        else want = std::min<std::size_t>(want, c.size - c.payload.size());
        if (c.headerBytes == sizeof c.header && want == 0) break; // whole
        ssize_t n = ::recv(c.fd, buffer, want, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false; // more later
        if (n <= 0) {
            VXLogWarning(c.headerBytes < sizeof c.header ? "dropped a notification: no length"
                                                          : "dropped a notification: message cut short");
            return true;
        }
        if (c.headerBytes < sizeof c.header) {
            std::memcpy(c.header + c.headerBytes, buffer, static_cast<std::size_t>(n));
            c.headerBytes += static_cast<std::size_t>(n);
            if (c.headerBytes == sizeof c.header) {
                c.size = readU32(c.header);
                if (c.size > kMaximumMessageSize) {
                    VXLogWarning("dropped a notification of ", c.size, " bytes (limit ", kMaximumMessageSize, ")");
                    return true;
                }
                c.payload.reserve(std::min<std::size_t>(c.size, sizeof buffer));
            }
        } else {
            c.payload.insert(c.payload.end(), buffer, buffer + n);
        }
    }
    std::string error;
    auto notification = decode(c.payload, &error);
    if (!notification) {
        VXLogWarning("dropped a malformed notification: ", error);
        return true;
    }
    deliver(std::move(*notification));
    return true;
}

void DistributedNotificationCenter::Impl::deliver(DistributedNotification notification)
{
    std::weak_ptr<Impl> weak = weak_from_this();
    RunLoop::main().post([weak, notification = std::move(notification)] {
        auto impl = weak.lock();
        if (!impl) return;
        std::vector<std::uint64_t> ids;
        {
            std::lock_guard<std::mutex> lock(impl->mutex);
            for (const auto& [id, entry] : impl->observers) {
                if ((entry.name.empty() || entry.name == notification.name)
                    && (entry.object.empty() || entry.object == notification.object))
                    ids.push_back(id);
            }
        }
        // Observers may end observations while being called: each is looked up again.
        for (std::uint64_t id : ids) {
            Handler handler;
            {
                std::lock_guard<std::mutex> lock(impl->mutex);
                auto found = impl->observers.find(id);
                if (found == impl->observers.end()) continue;
                handler = found->second.handler;
            }
            if (handler) handler(notification);
        }
    });
}

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter()
{
    static auto* center = new DistributedNotificationCenter(runtimeDirectory());
    return *center;
}

DistributedNotificationCenter::DistributedNotificationCenter(std::string folder)
    : impl_(std::make_shared<Impl>())
{
    impl_->folder = std::move(folder);
}

DistributedNotificationCenter::~DistributedNotificationCenter()
{
    std::lock_guard<std::mutex> listenerLock(impl_->listenerMutex);
    impl_->stopListening();
}

std::string DistributedNotificationCenter::runtimeDirectory()
{
    if (const char* dir = std::getenv("SOLVANE_RUNTIME_DIR"); dir != nullptr && *dir != '\0') return dir;
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir != nullptr && *dir == '/') {
        struct stat info{};
        if (::stat(dir, &info) == 0 && S_ISDIR(info.st_mode)) return privateFolderIn(dir, "solvane");
    }
    return privateFolderIn("/tmp", "solvane-" + std::to_string(::getuid()));
}

namespace {

enum class FolderState { Usable, Missing, Unusable };

// Usable: a folder (not a link) owned by this user that no one else may enter.
FolderState folderState(const std::string& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? FolderState::Missing : FolderState::Unusable;
    if (S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0) return FolderState::Usable;
    return FolderState::Unusable;
}

// The folder at path, made now or found usable; false when it is someone else's or open.
bool takeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0) return folderState(path) == FolderState::Usable;
    return errno == EEXIST && folderState(path) == FolderState::Usable;
}

} // namespace

std::string DistributedNotificationCenter::privateFolderIn(const std::string& parent, const std::string& name)
{
    const std::string preferred = parent + "/" + name;
    if (takeFolder(preferred)) return preferred;
    // Every process of this user tries the same names in the same order, so they still meet.
    for (int i = 1; i <= kAlternativeFolders; ++i) {
        const std::string alternative = preferred + "." + std::to_string(i);
        if (takeFolder(alternative)) {
            VXLogWarning(preferred, " is not a private folder of this user (another user's, open to others or a link); ",
                         "notifications use ", alternative);
            return alternative;
        }
    }
    std::string fresh = preferred + ".XXXXXX";
    if (::mkdtemp(fresh.data()) == nullptr) {
        VXLogError("no private folder for notifications in ", parent, ": ", std::strerror(errno));
        return {};
    }
    VXLogWarning(preferred, " and its alternatives are not private folders of this user; notifications use ", fresh,
                 ", which other processes will not find");
    return fresh;
}

bool DistributedNotificationCenter::postNotificationName(const std::string& name, const std::string& object,
                                                         const Value& userInfo)
{
    if (name.empty()) {
        VXLogError("a notification needs a name");
        return false;
    }
    std::string error;
    auto message = encode(name, object, userInfo, &error);
    if (!message) {
        VXLogError("cannot post ", name, ": ", error);
        return false;
    }
    const std::string& folder = impl_->folder;
    if (!prepareFolder(folder)) return false;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        VXLogError("cannot read ", folder, ": ", std::strerror(errno));
        return false;
    }
    std::vector<std::string> sockets;
    while (dirent* entry = ::readdir(dir)) {
        if (isSocketName(entry->d_name)) sockets.push_back(folder + "/" + entry->d_name);
    }
    ::closedir(dir);

    for (const std::string& path : sockets) {
        sockaddr_un address;
        if (!makeAddress(path, address)) continue;
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        setTimeouts(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (errno == ECONNREFUSED) ::unlink(path.c_str()); // its listener is gone
            ::close(fd);
            continue;
        }
        if (!sendAll(fd, *message)) VXLogWarning("could not send ", name, " to ", path, ": ", std::strerror(errno));
        ::close(fd);
    }
    return true;
}

Observation DistributedNotificationCenter::addObserver(const std::string& name, const std::string& object,
                                                       Handler handler)
{
    std::uint64_t id;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        id = impl_->nextId++;
        impl_->observers.emplace(id, Impl::Entry{name, object, std::move(handler)});
    }
    impl_->updateListening();
    std::weak_ptr<Impl> weak = impl_;
    return Observation([weak, id] {
        auto impl = weak.lock();
        if (!impl) return;
        {
            std::lock_guard<std::mutex> lock(impl->mutex);
            impl->observers.erase(id);
        }
        impl->updateListening();
    });
}

void DistributedNotificationCenter::setPeerUidProviderForTesting(std::function<uid_t(int)> provider)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->peerUidProvider = std::move(provider);
}

} // namespace base
