#include "VXDuvoVuzoda.h"

#include "Bundle.h"
#include "DistributedNotificationCenter.h"
#include "Log.h"
#include "Task.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

std::string number(double value)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string point(gfx::Point p)
{
    return number(p.x) + " " + number(p.y);
}

// The folder is ours and closed to everyone else, and the socket in it is ours.
bool isPrivateSocket(const std::string& folder, const std::string& path)
{
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 077) != 0)
        return false;
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid();
}

// The helper's object, reached through its socket: every property change is one line.
class DuvoVuzodaRemoteObject : public DuvoVuzodaCommunicationProtocol {
public:
    // Connects to the socket the helper with pid listens on; null when there is none, or
    // when whoever listens there is not that helper of this user.
    static std::shared_ptr<DuvoVuzodaRemoteObject> connect(const std::string& folder, pid_t helper)
    {
        const std::string path = folder + "/" + VXDuvoVuzoda::connectionName(helper);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path || !isPrivateSocket(folder, path))
            return nullptr;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return nullptr;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return nullptr;
        }
        ucred peer {};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()
            || peer.pid != helper) {
            VXLogWarning("the twin cursor socket is not served by our helper");
            ::close(fd);
            return nullptr;
        }
        return std::make_shared<DuvoVuzodaRemoteObject>(fd);
    }

    explicit DuvoVuzodaRemoteObject(int fd)
        : m_fd(fd)
    {
    }
    ~DuvoVuzodaRemoteObject() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void setHidden(bool hidden) override { send(std::string("hidden ") + (hidden ? "1" : "0")); }
    void setParentPid(int32_t pid) override { send("parentPid " + std::to_string(pid)); }
    void setFrozen(bool frozen) override { send(std::string("frozen ") + (frozen ? "1" : "0")); }
    void setOffset(gfx::Point offset) override { send("offset " + point(offset)); }
    void setFrozenPosition(gfx::Point position) override { send("frozenPosition " + point(position)); }
    void terminate() override { send("terminate"); }

private:
    // A helper that went away drops the connection; later sends do nothing.
    void send(const std::string& line)
    {
        if (m_fd < 0)
            return;
        const std::string text = line + "\n";
        size_t sent = 0;
        while (sent < text.size()) {
            ssize_t n = ::send(m_fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            sent += static_cast<size_t>(n);
        }
    }

    int m_fd = -1;
};

} // namespace

std::string VXDuvoVuzoda::connectionName(pid_t pid)
{
    std::string name = kConnectionNameFormat;
    return name.replace(name.find("%d"), 2, std::to_string(pid));
}

namespace {

std::function<void(pid_t)>& afterLaunchHook()
{
    static std::function<void(pid_t)> hook;
    return hook;
}

} // namespace

void VXDuvoVuzoda::setAfterLaunchHookForTesting(std::function<void(pid_t helper)> hook)
{
    afterLaunchHook() = std::move(hook);
}

VXDuvoVuzoda::VXDuvoVuzoda()
{
    const std::string helper = base::Bundle::main().pathForResource("DuvoVuzoda", "app");
    if (helper.empty())
        return;
    const std::string executable = base::Bundle(helper).executablePath();
    if (executable.empty())
        return;
    // The helper announces itself as soon as it listens, so the application listens first:
    // an announcement sent before anyone hears it is lost for good. The helper's pid is not
    // known yet, so every announcement is heard and the handler keeps only our helper's.
    m_center = std::make_unique<base::DistributedNotificationCenter>(base::DistributedNotificationCenter::runtimeDirectory());
    // The centre's delivery runs on the main run loop while this object lives (the
    // observation ends in the destructor), so the raw pointer stays valid.
    m_observation = m_center->addObserver(kDidFinishLaunchingNotification, {},
                                          [this](const base::DistributedNotification& note) {
                                              duvoVuzodaAppDidFinishLaunching(note.object);
                                          });
    m_duvoVuzodaAppTask = std::make_shared<base::Task>(std::vector<std::string> { executable });
    m_duvoVuzodaAppTask->setStandardInput(base::Task::Stream::Null);
    m_duvoVuzodaAppTask->setStandardOutput(base::Task::Stream::Null);
    std::string error;
    if (!m_duvoVuzodaAppTask->launch(&error)) {
        VXLogWarning("cannot start the twin cursor helper: ", error);
        m_duvoVuzodaAppTask.reset();
        m_observation = {};
        m_center.reset();
        return;
    }
    if (afterLaunchHook())
        afterLaunchHook()(m_duvoVuzodaAppTask->processIdentifier());
}

VXDuvoVuzoda::~VXDuvoVuzoda()
{
    m_observation = {};
    const bool asked = m_communicationObject != nullptr;
    if (asked)
        m_communicationObject->terminate();
    m_communicationObject.reset();
    m_center.reset();
    std::shared_ptr<base::Task> task = std::move(m_duvoVuzodaAppTask);
    if (!task || !task->isRunning())
        return;
    // A helper asked to quit gets a moment to finish on its own; only then is it ended (the
    // Task's destructor). Both waits happen on a thread of their own: a helper that hangs
    // must not hold up the main thread.
    std::thread([task = std::move(task), asked]() mutable {
        if (asked)
            task->waitUntilExit(2.0);
        task.reset();
    }).detach();
}

void VXDuvoVuzoda::duvoVuzodaAppDidFinishLaunching(const std::string& object)
{
    if (m_communicationObject || !m_duvoVuzodaAppTask)
        return;
    const pid_t helper = m_duvoVuzodaAppTask->processIdentifier();
    if (object != std::to_string(helper))
        return;
    m_communicationObject = DuvoVuzodaRemoteObject::connect(base::DistributedNotificationCenter::runtimeDirectory(), helper);
    if (!m_communicationObject)
        return;
    m_communicationObject->setParentPid(static_cast<int32_t>(::getpid()));
    m_communicationObject->setHidden(m_hidden);
    m_communicationObject->setOffset(m_offset);
    m_communicationObject->setFrozen(m_frozen);
    m_communicationObject->setFrozenPosition(m_frozenPosition);
}

void VXDuvoVuzoda::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    if (m_communicationObject)
        m_communicationObject->setHidden(hidden);
}

void VXDuvoVuzoda::setOffset(gfx::Point offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    if (m_communicationObject)
        m_communicationObject->setOffset(offset);
}

void VXDuvoVuzoda::setFrozen(bool frozen)
{
    if (frozen == m_frozen)
        return;
    m_frozen = frozen;
    if (m_communicationObject)
        m_communicationObject->setFrozen(frozen);
}

void VXDuvoVuzoda::setFrozenPosition(gfx::Point position)
{
    if (position == m_frozenPosition)
        return;
    m_frozenPosition = position;
    if (m_communicationObject)
        m_communicationObject->setFrozenPosition(position);
}
