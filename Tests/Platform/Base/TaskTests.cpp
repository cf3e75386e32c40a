#include "Task.h"

#include "Clock.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <thread>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using base::Task;

namespace {

// The child was reaped: it is no longer our child, not even as a zombie.
bool wasReaped(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == -1 && errno == ECHILD;
}

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/solvane-task-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { rmdir(path.c_str()); }
    std::string path;
};

} // namespace

TEST(Task, ExitStatusAndSignalAreReported)
{
    struct Case {
        std::vector<std::string> arguments;
        Task::TerminationReason reason;
        int status;
    };
    const Case cases[] = {
        {{"/bin/sh", "-c", "exit 3"}, Task::TerminationReason::Exit, 3},
        {{"true"}, Task::TerminationReason::Exit, 0}, // found in PATH
        {{"/bin/sh", "-c", "kill -TERM $$"}, Task::TerminationReason::UncaughtSignal, SIGTERM},
    };
    for (const Case& c : cases) {
        Task task(c.arguments);
        std::string error;
        ASSERT_TRUE(task.launch(&error)) << error;
        pid_t pid = task.processIdentifier();
        task.waitUntilExit();
        EXPECT_FALSE(task.isRunning());
        EXPECT_EQ(task.termination().reason, c.reason) << c.arguments.back();
        EXPECT_EQ(task.termination().status, c.status) << c.arguments.back();
        EXPECT_TRUE(wasReaped(pid));
    }
}

TEST(Task, ArgumentsEnvironmentAndDirectoryReachTheChildVerbatim)
{
    const std::string tricky = "$(touch /tmp/x); `id` | rm -rf * > 'q' \"w\" \\ ; &&\n*";
    auto printed = Task::capture({"/usr/bin/printf", "%s|%s", tricky, ""});
    EXPECT_TRUE(printed.succeeded()) << printed.error;
    EXPECT_EQ(printed.standardOutput, tricky + "|");

    Task env({"/usr/bin/env"});
    env.setEnvironment({{"ONLY", "this value=with equals"}});
    auto envResult = env.runAndCapture();
    EXPECT_EQ(envResult.standardOutput, "ONLY=this value=with equals\n");

    TempDir dir;
    Task pwd({"/bin/pwd"});
    pwd.setCurrentDirectory(dir.path);
    EXPECT_EQ(pwd.runAndCapture().standardOutput, dir.path + "\n");
}

TEST(Task, CatRoundTripsLargeInputThroughPipesWithoutDeadlock)
{
    std::string input;
    for (int i = 0; input.size() < 3 * 1024 * 1024; ++i) input += "line " + std::to_string(i) + "\n";
    auto result = Task::capture({"cat"}, input);
    ASSERT_TRUE(result.succeeded()) << result.error;
    EXPECT_EQ(result.standardOutput.size(), input.size());
    EXPECT_TRUE(result.standardOutput == input);

    auto both = Task::capture({"/bin/sh", "-c", "echo out; echo err >&2; exit 7"});
    EXPECT_EQ(both.standardOutput, "out\n");
    EXPECT_EQ(both.standardError, "err\n");
    EXPECT_EQ(both.termination.status, 7);
}

TEST(Task, TimeOutEndsTheChildAndLeavesNoZombie)
{
    Task task({"sleep", "30"});
    task.setTerminationGracePeriod(5.0);
    auto result = task.runAndCapture({}, 0.2);
    EXPECT_TRUE(result.launched);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.termination.reason, Task::TerminationReason::UncaughtSignal);
    EXPECT_EQ(result.termination.status, SIGTERM);
    EXPECT_TRUE(wasReaped(task.processIdentifier()));
}

TEST(Task, TerminateFallsBackToKillWhenTermIsIgnored)
{
    Task task({"/bin/sh", "-c", "trap '' TERM; echo ready; exec sleep 30"});
    task.setStandardOutput(Task::Stream::Pipe);
    task.setTerminationGracePeriod(0.2);
    ASSERT_TRUE(task.launch());
    char byte = 0;
    ASSERT_EQ(read(task.standardOutput(), &byte, 1), 1); // the trap is in place
    EXPECT_FALSE(task.waitUntilExit(0.0));
    task.terminate();
    EXPECT_EQ(task.termination().status, SIGKILL);
    EXPECT_TRUE(wasReaped(task.processIdentifier()));
}

TEST(Task, DestroyingARunningTaskEndsAndReapsTheChild)
{
    pid_t pid;
    {
        Task task({"sleep", "30"});
        ASSERT_TRUE(task.launch());
        pid = task.processIdentifier();
        EXPECT_TRUE(task.isRunning());
    }
    EXPECT_TRUE(wasReaped(pid));
}

TEST(Task, ChildSeesOnlyTheStandardDescriptors)
{
    int leaked = open("/dev/null", O_RDONLY); // no O_CLOEXEC: would be inherited by a plain fork
    ASSERT_GE(leaked, 0);
    ASSERT_EQ(dup2(leaked, 77), 77);
    auto result = Task::capture({"/bin/ls", "/proc/self/fd"});
    close(77);
    close(leaked);
    EXPECT_EQ(result.standardOutput.find("77"), std::string::npos) << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("2\n"), std::string::npos) << result.standardOutput;
}

TEST(Task, MissingProgramFailsToLaunchWithAReason)
{
    Task task({"/nonexistent/program"});
    std::string error;
    EXPECT_FALSE(task.launch(&error));
    EXPECT_NE(error.find("/nonexistent/program"), std::string::npos);
    EXPECT_FALSE(task.isRunning());
    task.waitUntilExit(); // returns at once

    EXPECT_FALSE(Task({"no-such-program-anywhere"}).launch());
}

TEST(Task, TerminationHandlerRunsOnTheMainRunLoop)
{
    base::Clock::setShared(nullptr);
    Task task({"/bin/sh", "-c", "exit 5"});
    int status = -1;
    bool onMain = false;
    task.setTerminationHandler([&](const Task::Termination& t) {
        status = t.status;
        onMain = base::RunLoop::main().isMainThread();
        base::RunLoop::main().stop();
    });
    ASSERT_TRUE(task.launch());
    base::RunLoop::main().runFor(30.0); // returns as soon as the handler stops it
    EXPECT_EQ(status, 5);
    EXPECT_TRUE(onMain);
}

namespace {

// The process is gone: no such process, or only its exit status left for a parent to collect.
bool processIsGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

bool waitUntilGone(pid_t pid, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!processIsGone(pid)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct GroupEnding {
    const char* name;
    void (*end)(std::unique_ptr<Task>&);
};

class TaskGroupTest : public ::testing::TestWithParam<GroupEnding> {};

} // namespace

// A child in a group of its own takes the processes it started with it, however it is ended.
TEST_P(TaskGroupTest, EndingTheChildEndsWhatItStarted)
{
    auto task = std::make_unique<Task>(std::vector<std::string> {"/bin/sh", "-c", "sleep 30 & echo $!; wait"});
    task->setStandardOutput(Task::Stream::Pipe);
    task->setTerminationGracePeriod(0.2);
    task->setStartsProcessGroup(true);
    ASSERT_TRUE(task->launch());
    std::string line;
    char byte = 0;
    while (read(task->standardOutput(), &byte, 1) == 1 && byte != '\n')
        line += byte;
    const pid_t grandchild = pid_t(std::atol(line.c_str()));
    ASSERT_GT(grandchild, 0) << line;
    EXPECT_EQ(getpgid(task->processIdentifier()), task->processIdentifier());
    EXPECT_EQ(getpgid(grandchild), task->processIdentifier());

    GetParam().end(task);
    const bool gone = waitUntilGone(grandchild, 10.0);
    if (!gone)
        kill(grandchild, SIGKILL);
    EXPECT_TRUE(gone);
}

INSTANTIATE_TEST_SUITE_P(
    Task, TaskGroupTest,
    ::testing::Values(GroupEnding {"kill", [](std::unique_ptr<Task>& task) { task->kill(); }},
                      GroupEnding {"terminate", [](std::unique_ptr<Task>& task) { task->terminate(); }},
                      GroupEnding {"destroy", [](std::unique_ptr<Task>& task) { task.reset(); }}),
    [](const auto& info) { return std::string(info.param.name); });
