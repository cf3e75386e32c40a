#include "DuvoVuzodaServer.h"

#include "DistributedNotificationCenter.h"
#include "Log.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace duvovuzoda {

namespace {

// How often the parent is looked at while nothing happens.
constexpr int kParentCheckMilliseconds = 200;

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> result;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        result.push_back(word);
    return result;
}

std::optional<long long> integer(const std::string& text)
{
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> coordinate(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value) || std::abs(value) > kMaximumCoordinate)
        return std::nullopt;
    return value;
}

std::optional<bool> flag(const std::string& text)
{
    if (text == "0")
        return false;
    if (text == "1")
        return true;
    return std::nullopt;
}

// The folder must be ours and closed to everyone else; it is created when missing.
bool preparePrivateFolder(const std::string& folder, std::string* error)
{
    if (folder.empty() || folder[0] != '/') {
        if (error)
            *error = "no runtime folder";
        return false;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = "cannot create " + folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 077) != 0) {
        if (error)
            *error = "refusing to use " + folder + ": not a private folder of this user";
        return false;
    }
    return true;
}

} // namespace

std::string connectionName(pid_t pid)
{
    return std::string(kConnectionNameFormat) + std::to_string(pid);
}

bool applyLine(const std::string& line, TwinCursorState& state, pid_t expectedParent)
{
    const auto w = words(line);
    if (w.empty())
        return false;
    const std::string& key = w[0];
    if (key == "parentPid" && w.size() == 2) {
        auto pid = integer(w[1]);
        if (!pid || *pid != expectedParent || state.parentPid)
            return false;
        state.parentPid = static_cast<pid_t>(*pid);
        return true;
    }
    // Everything else only after the parent has named itself.
    if (!state.parentPid)
        return false;
    if ((key == "hidden" || key == "frozen") && w.size() == 2) {
        auto value = flag(w[1]);
        if (!value)
            return false;
        (key == "hidden" ? state.hidden : state.frozen) = *value;
        return true;
    }
    if ((key == "offset" || key == "frozenPosition") && w.size() == 3) {
        auto x = coordinate(w[1]);
        auto y = coordinate(w[2]);
        if (!x || !y)
            return false;
        (key == "offset" ? state.offset : state.frozenPosition) = Point { *x, *y };
        return true;
    }
    if (key == "terminate" && w.size() == 1) {
        state.terminate = true;
        return true;
    }
    return false;
}

Server::Server(std::string folder, pid_t parent)
    : m_folder(std::move(folder))
    , m_parent(parent)
{
    if (const char* trace = std::getenv("SOLVANE_DUVOVUZODA_TRACE"); trace && trace[0] == '/')
        m_tracePath = trace;
}

Server::~Server()
{
    if (m_client >= 0)
        ::close(m_client);
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(m_socketPath.c_str());
    }
}

bool Server::start(std::string* error)
{
    if (!preparePrivateFolder(m_folder, error))
        return false;
    m_socketPath = m_folder + "/" + connectionName(::getpid());
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (m_socketPath.size() >= sizeof address.sun_path) {
        if (error)
            *error = "socket path too long: " + m_socketPath;
        return false;
    }
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    ::unlink(m_socketPath.c_str()); // a leftover of an earlier process with our pid
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::chmod(m_socketPath.c_str(), 0600) != 0 || ::listen(m_listener, 4) != 0) {
        if (error)
            *error = std::string("cannot listen on ") + m_socketPath + ": " + std::strerror(errno);
        return false;
    }
    base::DistributedNotificationCenter center(m_folder);
    if (!center.postNotificationName(kDidFinishLaunchingNotification, std::to_string(::getpid()))) {
        if (error)
            *error = "cannot announce the helper";
        return false;
    }
    trace("announced");
    return true;
}

bool Server::parentIsGone() const
{
    return ::getppid() != m_parent;
}

void Server::trace(const std::string& line) const
{
    if (m_tracePath.empty())
        return;
    int fd = ::open(m_tracePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    [[maybe_unused]] ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

void Server::acceptConnection()
{
    int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    ucred peer {};
    socklen_t length = sizeof peer;
    const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
    // Only the application that started this helper, and only once.
    if (!known || peer.uid != ::getuid() || peer.pid != m_parent || m_client >= 0) {
        trace("refused " + std::to_string(known ? peer.pid : -1));
        VXLogWarning("DuvoVuzoda refused a connection from process ", known ? peer.pid : -1);
        ::close(fd);
        return;
    }
    m_client = fd;
    trace("connected " + std::to_string(peer.pid));
}

bool Server::readFromClient()
{
    char chunk[512];
    const ssize_t n = ::read(m_client, chunk, sizeof chunk);
    if (n < 0)
        return errno == EINTR || errno == EAGAIN;
    if (n == 0)
        return false;
    m_buffer.append(chunk, static_cast<size_t>(n));
    bool changed = false;
    size_t newline;
    while ((newline = m_buffer.find('\n')) != std::string::npos) {
        const std::string line = m_buffer.substr(0, newline);
        m_buffer.erase(0, newline + 1);
        if (line.size() > kMaximumLineLength)
            return false;
        if (applyLine(line, m_state, m_parent)) {
            trace(line);
            changed = true;
        } else {
            VXLogWarning("DuvoVuzoda ignored a malformed or unexpected message");
        }
        if (m_state.terminate)
            return false;
    }
    // Several lines that came together are shown together (the values the application
    // sends on connecting never flash up one by one).
    if (changed && m_view)
        m_view->show(m_state);
    return m_buffer.size() <= kMaximumLineLength;
}

std::string Server::run(volatile std::sig_atomic_t& stop)
{
    std::string reason;
    while (reason.empty()) {
        if (stop) {
            reason = "signal";
            break;
        }
        if (parentIsGone()) {
            reason = "parent gone";
            break;
        }
        int timeout = kParentCheckMilliseconds;
        if (m_view) {
            m_view->processEvents();
            if (int wanted = m_view->timeoutMilliseconds(); wanted >= 0 && wanted < timeout)
                timeout = wanted;
        }
        // The client's slot stays in the set (ignored while -1) so the view's keeps its place.
        pollfd fds[3] = { { m_listener, POLLIN, 0 },
                          { m_client, POLLIN, 0 },
                          { m_view ? m_view->fileDescriptor() : -1, POLLIN, 0 } };
        const int ready = ::poll(fds, 3, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            reason = "poll failed";
            break;
        }
        if (fds[0].revents & POLLIN)
            acceptConnection();
        if (m_client >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!readFromClient())
                reason = m_state.terminate ? "terminate" : "connection closed";
        }
    }
    trace("quit " + reason);
    return reason;
}

} // namespace duvovuzoda
