#include "DistributedNotificationCenter.h"

#include "Clock.h"
#include "Log.h"
#include "RunLoop.h"
#include "Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using base::DistributedNotification;
using base::DistributedNotificationCenter;
using base::RunLoop;
using base::Value;

namespace {

constexpr const char* kChildFolderVariable = "SOLVANE_TEST_DNC_POST_FOLDER";

// When a test below starts this executable as its poster, post once and leave before any
// test runs.
const bool childPosterRan = [] {
    const char* folder = std::getenv(kChildFolderVariable);
    if (folder == nullptr) return false;
    DistributedNotificationCenter center(folder);
    Value::Dictionary info{{"pid", Value(static_cast<long long>(getpid()))}, {"text", Value("hello")}};
    bool posted = center.postNotificationName("test.fromChild", "child", Value(info));
    std::_Exit(posted ? 0 : 1);
    return true;
}();

constexpr const char* kHostileChildFolderVariable = "SOLVANE_TEST_DNC_HOSTILE_FOLDER";

// A binary property list of objects with 1-byte offsets and references.
std::vector<unsigned char> tinyBinaryList(const std::vector<std::vector<unsigned char>>& objects)
{
    std::vector<unsigned char> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<unsigned char> offsets;
    for (const auto& object : objects) {
        offsets.push_back(static_cast<unsigned char>(out.size()));
        out.insert(out.end(), object.begin(), object.end());
    }
    const auto tableStart = static_cast<unsigned char>(out.size());
    out.insert(out.end(), offsets.begin(), offsets.end());
    out.insert(out.end(), 6, 0);
    out.push_back(1);
    out.push_back(1);
    out.insert(out.end(), 7, 0);
    out.push_back(static_cast<unsigned char>(objects.size()));
    out.insert(out.end(), 8, 0);
    out.insert(out.end(), 7, 0);
    out.push_back(tableStart);
    return out;
}

// userInfo dictionaries {"a": ...} that once took a receiver down: an array holding itself
// (endless nesting), forty arrays each holding the next twice (2^40 values), and a key
// with a NUL inside.
std::vector<std::vector<unsigned char>> hostileUserInfos()
{
    std::vector<std::vector<unsigned char>> expanding = {{0xD1, 0x01, 0x02}, {0x51, 'a'}};
    for (unsigned char i = 2; i < 42; ++i) expanding.push_back({0xA2, static_cast<unsigned char>(i + 1), static_cast<unsigned char>(i + 1)});
    expanding.push_back({0x09});
    return {
        tinyBinaryList({{0xD1, 0x01, 0x02}, {0x51, 'a'}, {0xA1, 0x02}}),
        tinyBinaryList(expanding),
        tinyBinaryList({{0xD1, 0x01, 0x02}, {0x63, 0, 'a', 0, 0, 0, 'b'}, {0x09}}),
    };
}

// A message as the wire carries it, with userInfo bytes as given.
std::vector<unsigned char> rawMessage(const std::string& name, const std::vector<unsigned char>& info)
{
    std::vector<unsigned char> body = {'S', 'V', 'D', 'N'};
    auto field = [&](const unsigned char* bytes, std::size_t size) {
        for (int i = 3; i >= 0; --i) body.push_back(static_cast<unsigned char>(size >> (8 * i)));
        body.insert(body.end(), bytes, bytes + size);
    };
    field(reinterpret_cast<const unsigned char*>(name.data()), name.size());
    field(nullptr, 0);
    field(info.data(), info.size());
    std::vector<unsigned char> out;
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(body.size() >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// When a test below starts this executable as a hostile peer: send every listener in the
// folder the hostile messages, then post a good notification, and leave.
const bool hostileChildRan = [] {
    const char* folder = std::getenv(kHostileChildFolderVariable);
    if (folder == nullptr) return false;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        for (const auto& info : hostileUserInfos()) {
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, entry.path().c_str(), sizeof address.sun_path - 1);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::_Exit(2);
            const auto message = rawMessage("test.hostile", info);
            if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) std::_Exit(3);
            close(fd);
        }
    }
    DistributedNotificationCenter center(folder);
    std::_Exit(center.postNotificationName("test.afterHostile", "child") ? 0 : 1);
    return true;
}();

constexpr const char* kStallingChildFolderVariable = "SOLVANE_TEST_DNC_STALL_FOLDER";

// When a test below starts this executable as a stalling peer: connect to every listener in
// the folder, say "ready" on standard output, then drip a message claiming a megabyte one
// byte a second (each byte in time for any per-read timeout) until standard input closes.
const bool stallingChildRan = [] {
    const char* folder = std::getenv(kStallingChildFolderVariable);
    if (folder == nullptr) return false;
    std::vector<int> sockets;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, entry.path().c_str(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::_Exit(2);
        sockets.push_back(fd);
    }
    const unsigned char length[4] = {0, 0x10, 0, 0};
    if (write(STDOUT_FILENO, "ready\n", 6) != 6) std::_Exit(3);
    for (int i = 0; i < 60; ++i) {
        for (int fd : sockets) send(fd, &length[i % 4], 1, MSG_NOSIGNAL);
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 1000) != 0) break; // the test is done
    }
    std::_Exit(0);
    return true;
}();

class DistributedNotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::Clock::setShared(nullptr); // this test waits for other processes in real time
        RunLoop::main().removeAllWork();
        char pattern[] = "/tmp/solvane-dnc-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }

    void TearDown() override
    {
        base::Log::setSink({});
        RunLoop::main().removeAllWork();
        std::filesystem::remove_all(folder);
    }

    // Waits on the run loop until an observer stops it; the minute is only a ceiling for a loaded machine.
    void runUntilStopped() { RunLoop::main().runFor(60.0); }

    // Sets `child` up as this test program started again, playing the part `variable` names
    // on the test's folder, with its standard output as `output` says.
    void prepareChild(base::Task& child, const char* variable, base::Task::Stream output = base::Task::Stream::Null) const
    {
        auto environment = base::Task::currentEnvironment();
        environment[variable] = folder;
        child.setArguments({ std::filesystem::read_symlink("/proc/self/exe").string() });
        child.setEnvironment(environment);
        child.setStandardOutput(output);
    }

    std::string folder;
};

} // namespace

TEST_F(DistributedNotificationCenterTest, ChildProcessPostsAndParentReceives)
{
    DistributedNotificationCenter center(folder);
    std::vector<DistributedNotification> received;
    auto token = center.addObserver("test.fromChild", "", [&](const DistributedNotification& n) {
        received.push_back(n);
        RunLoop::main().stop();
    });

    base::Task child;
    prepareChild(child, kChildFolderVariable);
    ASSERT_TRUE(child.launch());

    runUntilStopped();
    child.waitUntilExit();
    EXPECT_EQ(child.termination().status, 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].name, "test.fromChild");
    EXPECT_EQ(received[0].object, "child");
    EXPECT_EQ(received[0].userInfo["pid"].asInt(), child.processIdentifier());
    EXPECT_EQ(received[0].userInfo["text"].asString(), "hello");
}

TEST_F(DistributedNotificationCenterTest, HostileUserInfoFromAnotherProcessIsRefusedAndTheListenerKeepsServing)
{
    std::atomic<int> dropped{0};
    base::Log::setSink([&](base::LogLevel, const std::string& line) {
        if (line.find("dropped a malformed notification") != std::string::npos) ++dropped;
    });
    DistributedNotificationCenter center(folder);
    std::vector<std::string> received;
    auto token = center.addObserver("", "", [&](const DistributedNotification& n) {
        received.push_back(n.name);
        RunLoop::main().stop();
    });

    base::Task child;
    prepareChild(child, kHostileChildFolderVariable);
    ASSERT_TRUE(child.launch());

    runUntilStopped();
    child.waitUntilExit();
    EXPECT_EQ(child.termination().status, 0);
    EXPECT_EQ(received, (std::vector<std::string>{"test.afterHostile"}));
    EXPECT_EQ(dropped.load(), 3);
}

TEST_F(DistributedNotificationCenterTest, StallingPeerDoesNotHoldBackAnotherProcesssNotification)
{
    DistributedNotificationCenter center(folder);
    std::vector<DistributedNotification> received;
    auto token = center.addObserver("test.fromChild", "", [&](const DistributedNotification& n) {
        received.push_back(n);
        RunLoop::main().stop();
    });

    base::Task staller;
    prepareChild(staller, kStallingChildFolderVariable, base::Task::Stream::Pipe);
    staller.setStandardInput(base::Task::Stream::Pipe);
    ASSERT_TRUE(staller.launch());
    char ready[6] = {};
    ASSERT_EQ(read(staller.standardOutput(), ready, sizeof ready), 6); // connected and dripping

    base::Task poster;
    prepareChild(poster, kChildFolderVariable);
    ASSERT_TRUE(poster.launch());

    runUntilStopped();
    poster.waitUntilExit();
    const bool stallerStillDripping = staller.isRunning();
    staller.closeStandardInput();
    staller.waitUntilExit();
    EXPECT_EQ(poster.termination().status, 0);
    EXPECT_TRUE(stallerStillDripping);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].userInfo["pid"].asInt(), poster.processIdentifier());
}

TEST_F(DistributedNotificationCenterTest, MessageFromAnotherUserIsRefused)
{
    std::atomic<bool> refusedLogged{false};
    base::Log::setSink([&](base::LogLevel, const std::string& line) {
        if (line.find("refused a notification from user id") == std::string::npos) return;
        refusedLogged = true;
        RunLoop::main().post([] { RunLoop::main().stop(); });
    });

    DistributedNotificationCenter center(folder);
    center.setPeerUidProviderForTesting([](int) { return getuid() + 1; });
    int delivered = 0;
    auto token = center.addObserver("test.refused", "", [&](const DistributedNotification&) { ++delivered; });

    ASSERT_TRUE(center.postNotificationName("test.refused"));
    runUntilStopped();
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(refusedLogged);
    EXPECT_EQ(delivered, 0);
}

TEST_F(DistributedNotificationCenterTest, ObserversMatchNameAndObject)
{
    DistributedNotificationCenter center(folder);
    std::vector<std::string> specific, everything;
    auto a = center.addObserver("n", "x", [&](const DistributedNotification& n) { specific.push_back(n.name + n.object); });
    auto b = center.addObserver("", "", [&](const DistributedNotification& n) {
        everything.push_back(n.name + n.object);
        if (everything.size() == 3) RunLoop::main().stop();
    });

    center.postNotificationName("n", "y");
    center.postNotificationName("m", "x");
    center.postNotificationName("n", "x");
    runUntilStopped();

    EXPECT_EQ(specific, (std::vector<std::string>{"nx"}));
    EXPECT_EQ(everything, (std::vector<std::string>{"ny", "mx", "nx"}));
}

TEST_F(DistributedNotificationCenterTest, MalformedMessageIsDroppedAndLaterOnesStillArrive)
{
    std::atomic<bool> droppedLogged{false};
    base::Log::setSink([&](base::LogLevel, const std::string& line) {
        if (line.find("dropped a malformed notification") != std::string::npos) droppedLogged = true;
    });
    DistributedNotificationCenter center(folder);
    std::vector<std::string> received;
    auto token = center.addObserver("", "", [&](const DistributedNotification& n) {
        received.push_back(n.name);
        RunLoop::main().stop();
    });

    // A raw message with a valid frame but a bad body.
    std::string socketName;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) socketName = entry.path().string();
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketName.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << socketName;
    const unsigned char garbage[] = {0, 0, 0, 6, 'S', 'V', 'D', 'N', 0xff, 0xff};
    ASSERT_EQ(send(fd, garbage, sizeof garbage, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof garbage));
    close(fd);

    center.postNotificationName("test.good");
    runUntilStopped();
    EXPECT_TRUE(droppedLogged);
    EXPECT_EQ(received, (std::vector<std::string>{"test.good"}));
}

TEST_F(DistributedNotificationCenterTest, StaleSocketsAreRemovedAndUnsafeFoldersRefused)
{
    const std::string stale = folder + "/dnc-1-dead.sock";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd); // bound, never listening: connections are refused

    DistributedNotificationCenter center(folder);
    EXPECT_TRUE(center.postNotificationName("test.stale"));
    EXPECT_FALSE(std::filesystem::exists(stale));

    base::Log::setSink([](base::LogLevel, const std::string&) {});
    chmod(folder.c_str(), 0755);
    EXPECT_FALSE(center.postNotificationName("test.open"));
    EXPECT_FALSE(center.postNotificationName("")); // no name
}

namespace {

struct FolderCase {
    std::string name;
    // Puts something at path (the folder the center would like to use); false to skip.
    std::function<bool(const std::string& path)> prepare;
    bool usedAsIs;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class NotificationFolderTable : public DistributedNotificationCenterTest,
                                public ::testing::WithParamInterface<FolderCase> { };

} // namespace

// The folder name every process of the user looks for can be taken first by someone else;
// then a private folder of the user's own is used and the choice is logged.
TEST_P(NotificationFolderTable, OnlyAPrivateFolderOfThisUserIsUsed)
{
    const FolderCase& row = GetParam();
    const std::string wanted = folder + "/solvane-test";
    if (!row.prepare(wanted)) GTEST_SKIP() << "needs to be run as root to make a folder of another user";
    std::vector<std::string> logged;
    base::Log::setSink([&](base::LogLevel, const std::string& line) { logged.push_back(line); });

    const std::string chosen = DistributedNotificationCenter::privateFolderIn(folder, "solvane-test");
    const std::string expected = row.usedAsIs ? wanted : wanted + ".1";
    EXPECT_EQ(chosen, expected);
    struct stat info{};
    ASSERT_EQ(lstat(chosen.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, getuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(logged.size(), row.usedAsIs ? 0u : 1u);
    if (!row.usedAsIs && !logged.empty()) {
        EXPECT_NE(logged[0].find(wanted + ".1"), std::string::npos) << logged[0];
    }
    // Asked again, the same folder: every process of the user meets in it.
    EXPECT_EQ(DistributedNotificationCenter::privateFolderIn(folder, "solvane-test"), chosen);

    // Notifications travel through it.
    DistributedNotificationCenter center(chosen);
    std::vector<std::string> received;
    auto observation = center.addObserver("test.folder", {}, [&](const DistributedNotification& note) {
        received.push_back(note.name);
        RunLoop::main().stop();
    });
    EXPECT_TRUE(center.postNotificationName("test.folder"));
    runUntilStopped();
    EXPECT_EQ(received, (std::vector<std::string>{"test.folder"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationFolderTable,
    ::testing::Values(
        FolderCase{"Missing", [](const std::string&) { return true; }, true},
        FolderCase{"OursAndPrivate", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }, true},
        FolderCase{"AnotherUsers",
                   [](const std::string& p) {
                       if (getuid() != 0) return false;
                       return mkdir(p.c_str(), 0700) == 0 && chown(p.c_str(), 65534, 65534) == 0;
                   },
                   false},
        FolderCase{"OpenToOthers",
                   [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0 && chmod(p.c_str(), 0777) == 0; }, false},
        FolderCase{"ALinkToAPrivateFolder",
                   [](const std::string& p) {
                       return mkdir((p + "-elsewhere").c_str(), 0700) == 0 && symlink((p + "-elsewhere").c_str(), p.c_str()) == 0;
                   },
                   false},
        FolderCase{"AFile",
                   [](const std::string& p) {
                       int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0600);
                       return fd >= 0 && close(fd) == 0;
                   },
                   false}),
    [](const auto& info) { return info.param.name; });

TEST_F(DistributedNotificationCenterTest, WhenEveryNameIsTakenAFreshPrivateFolderIsUsed)
{
    const std::string wanted = folder + "/solvane-test";
    ASSERT_EQ(mkdir(wanted.c_str(), 0777), 0);
    ASSERT_EQ(chmod(wanted.c_str(), 0777), 0);
    for (int i = 1; i <= DistributedNotificationCenter::kAlternativeFolders; ++i) {
        const std::string alternative = wanted + "." + std::to_string(i);
        ASSERT_EQ(symlink("/", alternative.c_str()), 0);
    }
    std::vector<std::string> logged;
    base::Log::setSink([&](base::LogLevel, const std::string& line) { logged.push_back(line); });
    const std::string chosen = DistributedNotificationCenter::privateFolderIn(folder, "solvane-test");
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(chosen.rfind(wanted + ".", 0), 0u) << chosen;
    struct stat info{};
    ASSERT_EQ(lstat(chosen.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(chosen), std::string::npos) << logged[0];
}

TEST_F(DistributedNotificationCenterTest, TheUsersRuntimeFolderIsPreferredWhereItExists)
{
    const char* savedRuntime = std::getenv("SOLVANE_RUNTIME_DIR");
    const char* savedXDG = std::getenv("XDG_RUNTIME_DIR");
    const std::string keptRuntime = savedRuntime ? savedRuntime : "";
    const std::string keptXDG = savedXDG ? savedXDG : "";
    unsetenv("SOLVANE_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    EXPECT_EQ(DistributedNotificationCenter::runtimeDirectory(), folder + "/solvane");
    struct stat info{};
    ASSERT_EQ(lstat((folder + "/solvane").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    if (savedRuntime) setenv("SOLVANE_RUNTIME_DIR", keptRuntime.c_str(), 1);
    if (savedXDG) setenv("XDG_RUNTIME_DIR", keptXDG.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}
