#include "BridgeTestSupport.h"

#include "FileManager.h"
#include "PropertyList.h"
#include "Workspace.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> split(const std::string& line, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(line);
    while (std::getline(stream, part, separator)) parts.push_back(part);
    return parts;
}

} // namespace

BridgeSandbox::BridgeSandbox()
{
    // Runs the bridge leaves behind become children of this process, so they can be reaped.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    m_folder = base::FileManager::makeTemporaryDirectory("bridge-test-");
    m_dataHome = makeFolder("data");
    m_gate = makeFolder("gate");
    m_log = path("runs.log");
    if (const char* previous = std::getenv("XDG_DATA_HOME")) {
        m_hadDataHome = true;
        m_previousDataHome = previous;
    }
    setenv("XDG_DATA_HOME", m_dataHome.c_str(), 1);
}

BridgeSandbox::~BridgeSandbox()
{
    finish();
    if (m_hadDataHome) {
        setenv("XDG_DATA_HOME", m_previousDataHome.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    std::error_code code;
    fs::remove_all(m_folder, code);
}

std::string BridgeSandbox::makeFile(const std::string& name)
{
    std::string file = path(name);
    base::FileManager::writeAtomically(file, std::string_view("not really an image"));
    return file;
}

std::string BridgeSandbox::makeFolder(const std::string& name)
{
    std::string folder = path(name);
    base::FileManager::createDirectory(folder, true);
    return folder;
}

std::string BridgeSandbox::makeBundle(const std::string& name, const std::string& identifier)
{
    std::string bundle = path(name);
    base::FileManager::createDirectory(bundle + "/Contents/MacOS", true);
    base::Value info = base::Value::Dictionary {};
    info.set("CFBundleIdentifier", identifier);
    info.set("CFBundleExecutable", "Solvane");
    base::PropertyList::writeFile(info, bundle + "/Contents/Info.plist", base::PropertyList::Format::XML);
    fs::create_symlink(std::string(SOLVANE_STANDIN_BUNDLE) + "/Contents/MacOS/Solvane", bundle + "/Contents/MacOS/Solvane");
    return bundle;
}

void BridgeSandbox::registerStandIn()
{
    std::string error;
    ASSERT_TRUE(ui::Workspace::registerApplication(SOLVANE_STANDIN_BUNDLE, &error)) << error;
}

std::map<std::string, std::string> BridgeSandbox::environment(bool gated) const
{
    auto environment = base::Task::currentEnvironment();
    environment["XDG_DATA_HOME"] = m_dataHome;
    environment["SOLVANE_STANDIN_LOG"] = m_log;
    environment["SOLVANE_HEADLESS"] = "1";
    if (gated) {
        environment["SOLVANE_STANDIN_GATE"] = m_gate;
    } else {
        environment.erase("SOLVANE_STANDIN_GATE");
    }
    return environment;
}

base::Task::CaptureResult BridgeSandbox::runBridge(const std::vector<std::string>& arguments, bool gated)
{
    std::vector<std::string> argv { m_bridgeExecutable };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    base::Task task(argv);
    task.setEnvironment(environment(gated));
    return task.runAndCapture({}, 60.0);
}

base::Task& BridgeSandbox::startBridge(const std::vector<std::string>& arguments, bool gated)
{
    std::vector<std::string> argv { m_bridgeExecutable };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    m_bridge = std::make_unique<base::Task>(argv);
    m_bridge->setEnvironment(environment(gated));
    m_bridge->setStandardInput(base::Task::Stream::Null);
    m_bridge->setStandardOutput(base::Task::Stream::Null);
    std::string error;
    EXPECT_TRUE(m_bridge->launch(&error)) << error;
    return *m_bridge;
}

std::vector<BridgeSandbox::Run> BridgeSandbox::runs() const
{
    std::vector<Run> result;
    auto bytes = base::FileManager::readFile(m_log);
    if (!bytes) return result;
    std::string text(bytes->begin(), bytes->end());
    for (const auto& line : split(text, '\n')) {
        auto fields = split(line, '\t');
        if (fields.size() < 2) continue;
        int sequence = std::atoi(fields[1].c_str());
        if (fields[0] == "start" && fields.size() >= 3) {
            Run run;
            run.sequence = sequence;
            run.pid = std::atoi(fields[2].c_str());
            run.arguments.assign(fields.begin() + 3, fields.end());
            result.push_back(run);
        } else {
            for (auto& run : result) {
                if (run.sequence != sequence) continue;
                if (fields[0] == "end") run.ended = true;
                if (fields[0] == "overlap") run.overlapped = true;
            }
        }
    }
    return result;
}

bool BridgeSandbox::waitForRuns(const std::function<bool(const std::vector<Run>&)>& predicate, double timeoutSeconds)
{
    int watch = inotify_init1(IN_CLOEXEC);
    if (watch >= 0) inotify_add_watch(watch, m_folder.c_str(), IN_CREATE | IN_MODIFY);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    bool satisfied = false;
    while (!(satisfied = predicate(runs())) && std::chrono::steady_clock::now() < deadline) {
        pollfd entry { watch, POLLIN, 0 };
        // The wait ends on the next change of the log; the bound only keeps a lost event
        // from stalling the test.
        if (watch >= 0 && ::poll(&entry, 1, 200) > 0) {
            char buffer[4096];
            (void)::read(watch, buffer, sizeof buffer);
        }
    }
    if (watch >= 0) ::close(watch);
    return satisfied;
}

bool BridgeSandbox::waitForEnd(int sequence)
{
    return waitForRuns([&](const std::vector<Run>& runs) {
        for (const auto& run : runs)
            if (run.sequence == sequence) return run.ended;
        return false;
    });
}

void BridgeSandbox::release(int sequence)
{
    base::FileManager::writeAtomically(m_gate + "/release-" + std::to_string(sequence), std::string_view("go"));
}

void BridgeSandbox::finish()
{
    base::FileManager::writeAtomically(m_gate + "/release-all", std::string_view("go"));
    if (m_bridge && !m_bridge->waitUntilExit(30)) m_bridge->terminate();
    m_bridge.reset();
    for (const auto& run : runs()) {
        if (run.pid <= 0) continue;
        int status = 0;
        pid_t reaped;
        do {
            reaped = ::waitpid(run.pid, &status, 0);
        } while (reaped == -1 && errno == EINTR);
        if (reaped == -1 && ::kill(run.pid, 0) == 0 && !run.ended) {
            // Not ours to reap and still there: do not leave it running.
            ::kill(run.pid, SIGKILL);
            ADD_FAILURE() << "run " << run.sequence << " was still running";
        }
    }
}
