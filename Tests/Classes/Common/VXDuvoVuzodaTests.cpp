#include "Common/VXDuvoVuzoda.h"

#include "Clock.h"
#include "DistributedNotificationCenter.h"
#include "RunLoop.h"
#include "Task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// These tests start real helper processes and wait for them in real time, each wait
// bounded by a few seconds.

namespace {

constexpr const char* kAppModeVariable = "SOLVANE_TEST_TWIN_CURSOR_APP";
constexpr const char* kIntruderVariable = "SOLVANE_TEST_TWIN_CURSOR_INTRUDER";
constexpr const char* kTraceVariable = "SOLVANE_DUVOVUZODA_TRACE";

// Runs the main run loop until done() or the bound.
bool runUntil(const std::function<bool()>& done, double seconds = 10)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        base::RunLoop::main().runFor(0.02);
    }
    return true;
}

// When a test starts this executable as an application, it opens the twin cursor link,
// reports its helper's pid on standard output and waits to be killed.
const bool childAppRan = [] {
    if (!std::getenv(kAppModeVariable))
        return false;
    auto link = std::make_shared<VXDuvoVuzoda>();
    link->setOffset({ 7, 7 });
    if (!runUntil([&] { return link->communicationObject() != nullptr; }))
        std::_Exit(1);
    std::printf("helper %d\n", link->duvoVuzodaAppTask()->processIdentifier());
    std::fflush(stdout);
    base::RunLoop::main().runFor(60);
    std::_Exit(0);
    return true;
}();

// When a test starts this executable as an intruder, it connects to the given socket,
// pretends to be the application and leaves.
const bool childIntruderRan = [] {
    const char* path = std::getenv(kIntruderVariable);
    if (!path)
        return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::_Exit(2);
    const std::string lines = "parentPid " + std::to_string(getppid()) + "\nhidden 1\noffset 666 666\nterminate\n";
    [[maybe_unused]] ssize_t n = ::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL);
    char byte;
    [[maybe_unused]] ssize_t r = ::recv(fd, &byte, 1, 0); // returns once the helper hangs up
    std::_Exit(0);
    return true;
}();

std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool processIsGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    std::string all;
    std::getline(stat, all);
    const auto close = all.rfind(')');
    return close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'Z';
}

class VXDuvoVuzodaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::Clock::setShared(nullptr); // the helpers run in real time
        base::RunLoop::main().removeAllWork();
        char pattern[] = "/tmp/solvane-twin-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        savedRuntime = std::getenv("SOLVANE_RUNTIME_DIR") ? std::getenv("SOLVANE_RUNTIME_DIR") : "";
        setenv("SOLVANE_RUNTIME_DIR", (folder + "/run").c_str(), 1);
        // The link alone is tried here: the helpers draw nothing on the tester's screen.
        savedDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        unsetenv("DISPLAY");
    }

    void TearDown() override
    {
        unsetenv(kTraceVariable);
        if (!savedDisplay.empty())
            setenv("DISPLAY", savedDisplay.c_str(), 1);
        if (savedRuntime.empty())
            unsetenv("SOLVANE_RUNTIME_DIR");
        else
            setenv("SOLVANE_RUNTIME_DIR", savedRuntime.c_str(), 1);
        base::RunLoop::main().removeAllWork();
        std::filesystem::remove_all(folder);
    }

    // A link whose helper traces what it receives into the named file.
    std::shared_ptr<VXDuvoVuzoda> makeLink(const std::string& trace)
    {
        setenv(kTraceVariable, (folder + "/" + trace).c_str(), 1);
        auto link = std::make_shared<VXDuvoVuzoda>();
        unsetenv(kTraceVariable);
        return link;
    }

    static bool connect(const std::shared_ptr<VXDuvoVuzoda>& link)
    {
        return runUntil([&] { return link->communicationObject() != nullptr; });
    }

    std::string trace(const std::string& name) const { return folder + "/" + name; }

    // Destroys the link, which only asks its helper to quit, then waits for the helper to end.
    static bool endAndWait(std::shared_ptr<VXDuvoVuzoda>& link)
    {
        auto helper = link->duvoVuzodaAppTask();
        link.reset();
        return !helper || helper->waitUntilExit(10);
    }

    std::string folder;
    std::string savedRuntime;
    std::string savedDisplay;
};

} // namespace

TEST_F(VXDuvoVuzodaTest, ValuesSetBeforeTheConnectionArriveOnceAfterTheParentPid)
{
    auto link = makeLink("trace");
    ASSERT_TRUE(link->duvoVuzodaAppTask()) << "the helper bundle is missing from the resources";
    link->setHidden(true);
    link->setOffset({ 10, -5.5 });
    link->setFrozen(true);
    link->setFrozenPosition({ 300, 200 });
    link->setOffset({ 10, -5.5 });
    EXPECT_FALSE(link->communicationObject());
    ASSERT_TRUE(connect(link));

    link->setOffset({ 10, -5.5 }); // equal: nothing is sent
    link->setHidden(true);
    link->setOffset({ 12, -5.5 });
    EXPECT_EQ(link->offset(), gfx::Point(12, -5.5));
    ASSERT_TRUE(endAndWait(link)); // asks the helper to quit

    const std::string self = std::to_string(getpid());
    EXPECT_EQ(readLines(trace("trace")),
              (std::vector<std::string> { "announced", "connected " + self, "parentPid " + self, "hidden 1", "offset 10 -5.5",
                                          "frozen 1", "frozenPosition 300 200", "offset 12 -5.5", "terminate",
                                          "quit terminate" }));
}

TEST_F(VXDuvoVuzodaTest, TwoLinksEachTalkOnlyToTheirOwnHelper)
{
    auto first = makeLink("first");
    auto second = makeLink("second");
    ASSERT_TRUE(first->duvoVuzodaAppTask() && second->duvoVuzodaAppTask());
    EXPECT_NE(first->duvoVuzodaAppTask()->processIdentifier(), second->duvoVuzodaAppTask()->processIdentifier());
    ASSERT_TRUE(connect(first));
    ASSERT_TRUE(connect(second));
    first->setOffset({ 1, 1 });
    second->setOffset({ 2, 2 });
    ASSERT_TRUE(endAndWait(first));
    ASSERT_TRUE(endAndWait(second));
    auto firstLines = readLines(trace("first"));
    auto secondLines = readLines(trace("second"));
    EXPECT_NE(std::find(firstLines.begin(), firstLines.end(), "offset 1 1"), firstLines.end());
    EXPECT_EQ(std::find(firstLines.begin(), firstLines.end(), "offset 2 2"), firstLines.end());
    EXPECT_NE(std::find(secondLines.begin(), secondLines.end(), "offset 2 2"), secondLines.end());
    EXPECT_EQ(std::find(secondLines.begin(), secondLines.end(), "offset 1 1"), secondLines.end());
}

TEST_F(VXDuvoVuzodaTest, AConnectionFromAnotherProcessIsRefused)
{
    auto link = makeLink("trace");
    ASSERT_TRUE(link->duvoVuzodaAppTask());
    ASSERT_TRUE(connect(link));
    const pid_t helper = link->duvoVuzodaAppTask()->processIdentifier();

    auto environment = base::Task::currentEnvironment();
    environment[kIntruderVariable] = folder + "/run/" + VXDuvoVuzoda::connectionName(helper);
    base::Task intruder({ std::filesystem::read_symlink("/proc/self/exe").string() });
    intruder.setEnvironment(environment);
    intruder.setStandardOutput(base::Task::Stream::Null);
    ASSERT_TRUE(intruder.launch());
    ASSERT_TRUE(intruder.waitUntilExit(10));
    EXPECT_EQ(intruder.termination().status, 0);

    link->setFrozen(true); // the helper still serves its application
    ASSERT_TRUE(endAndWait(link));
    auto lines = readLines(trace("trace"));
    const std::string self = std::to_string(getpid());
    EXPECT_EQ(lines, (std::vector<std::string> { "announced", "connected " + self, "parentPid " + self, "hidden 0", "offset 0 0",
                                                 "frozen 0", "frozenPosition 0 0",
                                                 "refused " + std::to_string(intruder.processIdentifier()),
                                                 "frozen 1", "terminate", "quit terminate" }));
}

TEST_F(VXDuvoVuzodaTest, KillingTheApplicationEndsItsHelper)
{
    auto environment = base::Task::currentEnvironment();
    environment[kAppModeVariable] = "1";
    environment[kTraceVariable] = trace("trace");
    base::Task app({ std::filesystem::read_symlink("/proc/self/exe").string() });
    app.setEnvironment(environment);
    app.setStandardOutput(base::Task::Stream::Pipe);
    ASSERT_TRUE(app.launch());

    std::string output;
    pollfd fd { app.standardOutput(), POLLIN, 0 };
    while (output.find('\n') == std::string::npos && poll(&fd, 1, 10000) > 0) {
        char buffer[64];
        ssize_t n = read(app.standardOutput(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, static_cast<size_t>(n));
    }
    int helper = 0;
    ASSERT_EQ(std::sscanf(output.c_str(), "helper %d", &helper), 1) << output;
    ASSERT_FALSE(processIsGone(helper));

    const auto killed = std::chrono::steady_clock::now();
    app.kill();
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() - killed < std::chrono::seconds(5))
        gone = processIsGone(helper) || (poll(nullptr, 0, 10), processIsGone(helper));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    ASSERT_TRUE(gone);
    RecordProperty("helperEndedAfterMilliseconds", static_cast<int>(seconds * 1000));
    auto lines = readLines(trace("trace"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("quit ", 0), 0u) << lines.back();
}

// The helper announces itself the moment it listens; an application slow to get back to its
// run loop (a loaded machine) still hears it, because it listens before it starts the helper.
TEST_F(VXDuvoVuzodaTest, AnAnnouncementMadeBeforeTheApplicationRunsAgainStillLinks)
{
    const std::string path = trace("trace");
    VXDuvoVuzoda::setAfterLaunchHookForTesting([&](pid_t) {
        // Hold the application up until the helper has announced itself.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            auto lines = readLines(path);
            if (!lines.empty() && lines.front() == "announced")
                return;
            ::poll(nullptr, 0, 5);
        }
    });
    auto link = makeLink("trace");
    VXDuvoVuzoda::setAfterLaunchHookForTesting({});
    ASSERT_TRUE(link->duvoVuzodaAppTask());
    ASSERT_EQ(readLines(path), std::vector<std::string> { "announced" }) << "the helper did not announce itself";
    EXPECT_TRUE(connect(link));
    link->setOffset({ 3, 4 });
    ASSERT_TRUE(endAndWait(link));
    auto lines = readLines(path);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "offset 3 4"), lines.end());
}

// A helper that hangs (stopped here) does not hold up the application's main thread: the
// link's destruction returns while the helper still exists, and the helper is ended later.
TEST_F(VXDuvoVuzodaTest, DestroyingALinkWhoseHelperHangsReturnsAtOnce)
{
    auto link = makeLink("trace");
    ASSERT_TRUE(link->duvoVuzodaAppTask());
    ASSERT_TRUE(connect(link));
    const pid_t helper = link->duvoVuzodaAppTask()->processIdentifier();
    ASSERT_EQ(::kill(helper, SIGSTOP), 0);
    link.reset();
    EXPECT_FALSE(processIsGone(helper)) << "destroying the link waited for its hung helper to be ended";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!processIsGone(helper) && std::chrono::steady_clock::now() < end)
        ::poll(nullptr, 0, 20);
    EXPECT_TRUE(processIsGone(helper)) << "the hung helper was never ended";
}
