#include "Task.h"

#include "Log.h"
#include "RunLoop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace base {

struct Task::State {
    std::mutex mutex;
    std::condition_variable condition;
    pid_t pid = -1;
    bool exited = false;
    Termination termination;
    std::function<void(const Task::Termination&)> handler;
};

namespace {

constexpr double kKillWait = 5.0;

Task::Termination decodeStatus(int status)
{
    Task::Termination t;
    if (WIFSIGNALED(status)) {
        t.reason = Task::TerminationReason::UncaughtSignal;
        t.status = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        t.status = WEXITSTATUS(status);
    }
    return t;
}

void reap(std::shared_ptr<Task::State> state)
{
    // Wait without reaping first: the pid stays ours until `exited` is set under the lock,
    // so a signal sent under that lock can never reach a recycled pid.
    siginfo_t info{};
    int rc;
    do {
        rc = waitid(P_PID, static_cast<id_t>(state->pid), &info, WEXITED | WNOWAIT);
    } while (rc == -1 && errno == EINTR);
    std::function<void(const Task::Termination&)> handler;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        int status = 0;
        pid_t reaped;
        do {
            reaped = waitpid(state->pid, &status, 0);
        } while (reaped == -1 && errno == EINTR);
        if (reaped == state->pid) {
            state->termination = decodeStatus(status);
        } else {
            VXLogError("could not collect process ", state->pid, ": ", std::strerror(errno));
            state->termination = {Task::TerminationReason::UncaughtSignal, 0};
        }
        state->exited = true;
        handler = state->handler;
    }
    state->condition.notify_all();
    if (handler) {
        std::weak_ptr<Task::State> weak = state;
        RunLoop::main().post([weak] {
            auto s = weak.lock();
            if (!s) return;
            std::function<void(const Task::Termination&)> h;
            Task::Termination t;
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                h = s->handler;
                t = s->termination;
            }
            if (h) h(t);
        });
    }
}

void closeFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Writes to a pipe whose reader may be gone without letting SIGPIPE end this process.
ssize_t writeWithoutSigpipe(int fd, const char* data, size_t size)
{
    sigset_t pipeSet, previous;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
    ssize_t written = ::write(fd, data, size);
    int savedErrno = errno;
    if (written == -1 && savedErrno == EPIPE && !wasPending) {
        timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) == -1 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = savedErrno;
    return written;
}

} // namespace

Task::Task()
    : state_(std::make_shared<State>())
{
}

Task::Task(std::vector<std::string> arguments)
    : arguments_(std::move(arguments))
    , state_(std::make_shared<State>())
{
}

Task::~Task()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->handler = nullptr;
    }
    closeParentFds();
    if (pid_ > 0 && !detached_) terminate();
    if (reaper_.joinable()) {
        if (isRunning()) {
            reaper_.detach(); // could not end it; the thread still reaps it later
        } else {
            reaper_.join();
        }
    }
}

void Task::setArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }

void Task::setEnvironment(std::map<std::string, std::string> environment) { environment_ = std::move(environment); }

std::map<std::string, std::string> Task::currentEnvironment()
{
    std::map<std::string, std::string> result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals == nullptr) continue;
        result.emplace(std::string(*entry, static_cast<std::size_t>(equals - *entry)), std::string(equals + 1));
    }
    return result;
}

void Task::setCurrentDirectory(std::string path) { currentDirectory_ = std::move(path); }

void Task::setTerminationHandler(std::function<void(const Termination&)> handler)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->handler = std::move(handler);
}

bool Task::launch(std::string* error)
{
    auto fail = [&](const std::string& message) {
        if (error != nullptr) *error = message;
        return false;
    };
    if (pid_ > 0) return fail("the task was already launched");
    if (arguments_.empty() || arguments_[0].empty()) return fail("no program given");

    std::vector<std::string> envStrings;
    if (environment_) {
        for (const auto& [key, value] : *environment_) {
            if (key.empty() || key.find('=') != std::string::npos || key.find('\0') != std::string::npos)
                return fail("invalid environment variable name '" + key + "'");
            envStrings.push_back(key + "=" + value);
        }
    }

    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    auto closeAllPipes = [&] {
        for (auto& p : pipes) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
    };
    for (int i = 0; i < 3; ++i) {
        if (streams_[i] == Stream::Pipe && pipe2(pipes[i], O_CLOEXEC) != 0) {
            std::string message = std::string("pipe: ") + std::strerror(errno);
            closeAllPipes();
            return fail(message);
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int i = 0; i < 3; ++i) {
        if (streams_[i] == Stream::Pipe) {
            int childEnd = i == 0 ? pipes[i][0] : pipes[i][1];
            posix_spawn_file_actions_adddup2(&actions, childEnd, i);
        } else if (streams_[i] == Stream::Null) {
            posix_spawn_file_actions_addopen(&actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
        }
    }
    if (!currentDirectory_.empty()) posix_spawn_file_actions_addchdir_np(&actions, currentDirectory_.c_str());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals, defaults;
    sigemptyset(&noSignals);
    sigemptyset(&defaults);
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) sigaddset(&defaults, s);
    }
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (startsGroup_) {
        // Group 0: the child's own pid becomes the group's id.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<char*> argv;
    for (auto& argument : arguments_) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char** environment = environment_ ? envp.data() : environ;

    pid_t pid = -1;
    bool hasSlash = arguments_[0].find('/') != std::string::npos;
    int rc = hasSlash ? posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environment)
                      : posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    if (rc != 0) {
        closeAllPipes();
        return fail("could not start " + arguments_[0] + ": " + std::strerror(rc));
    }

    for (int i = 0; i < 3; ++i) {
        if (streams_[i] != Stream::Pipe) continue;
        int parentEnd = i == 0 ? 1 : 0;
        parentFds_[i] = pipes[i][parentEnd];
        pipes[i][parentEnd] = -1;
    }
    closeAllPipes();

    pid_ = pid;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->pid = pid;
    }
    reaper_ = std::thread(reap, state_);
    return true;
}

bool Task::isRunning() const
{
    if (pid_ <= 0) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return !state_->exited;
}

void Task::closeStandardInput() { closeFd(parentFds_[0]); }

void Task::closeParentFds()
{
    for (int& fd : parentFds_) closeFd(fd);
}

void Task::waitUntilExit()
{
    if (pid_ <= 0) return;
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->condition.wait(lock, [&] { return state_->exited; });
}

bool Task::waitUntilExit(double timeoutSeconds)
{
    if (pid_ <= 0) return true;
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->condition.wait_for(lock, std::chrono::duration<double>(std::max(0.0, timeoutSeconds)),
                                      [&] { return state_->exited; });
}

Task::Termination Task::termination() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->termination;
}

void Task::signal(int signalNumber)
{
    if (pid_ <= 0) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Until the child is reaped its pid (and so its group's id) cannot be given to another
    // process.
    if (state_->exited) return;
    if (startsGroup_ && ::kill(-pid_, signalNumber) == 0) return;
    ::kill(pid_, signalNumber);
}

void Task::terminate()
{
    if (!isRunning()) return;
    signal(SIGTERM);
    if (waitUntilExit(gracePeriod_)) return;
    signal(SIGKILL);
    if (!waitUntilExit(kKillWait)) VXLogError("process ", pid_, " did not end after SIGKILL");
}

void Task::kill() { signal(SIGKILL); }

void Task::detach() { detached_ = true; }

Task::CaptureResult Task::runAndCapture(const std::string& input, std::optional<double> timeoutSeconds)
{
    CaptureResult result;
    streams_[0] = streams_[1] = streams_[2] = Stream::Pipe;
    if (!launch(&result.error)) return result;
    result.launched = true;

    for (int fd : parentFds_) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (input.empty()) closeStandardInput();

    using SteadyClock = std::chrono::steady_clock;
    auto deadline = timeoutSeconds ? SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                              std::chrono::duration<double>(std::max(0.0, *timeoutSeconds)))
                                   : SteadyClock::time_point::max();
    size_t written = 0;
    std::string* sinks[3] = {nullptr, &result.standardOutput, &result.standardError};
    char buffer[65536];

    while (parentFds_[1] >= 0 || parentFds_[2] >= 0) {
        pollfd fds[3];
        int slots[3];
        nfds_t count = 0;
        if (parentFds_[0] >= 0) {
            fds[count] = {parentFds_[0], POLLOUT, 0};
            slots[count++] = 0;
        }
        for (int i = 1; i < 3; ++i) {
            if (parentFds_[i] < 0) continue;
            fds[count] = {parentFds_[i], POLLIN, 0};
            slots[count++] = i;
        }
        int waitMs = -1;
        if (timeoutSeconds) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
            if (left <= 0) {
                result.timedOut = true;
                break;
            }
            waitMs = static_cast<int>(std::min<long long>(left + 1, 1 << 30));
        }
        int ready = ::poll(fds, count, waitMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            result.error = std::string("poll: ") + std::strerror(errno);
            break;
        }
        for (nfds_t k = 0; k < count; ++k) {
            if (fds[k].revents == 0) continue;
            int slot = slots[k];
            if (slot == 0) {
                ssize_t n = writeWithoutSigpipe(parentFds_[0], input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<size_t>(n);
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) closeStandardInput();
            } else {
                ssize_t n = ::read(parentFds_[slot], buffer, sizeof buffer);
                if (n > 0) {
                    sinks[slot]->append(buffer, static_cast<size_t>(n));
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    closeFd(parentFds_[slot]);
                }
            }
        }
    }
    closeParentFds();
    if (!result.timedOut && result.error.empty()) {
        if (!timeoutSeconds) {
            waitUntilExit();
        } else if (!waitUntilExit(std::chrono::duration<double>(deadline - SteadyClock::now()).count())) {
            result.timedOut = true; // closed its output but kept running
        }
    }
    if (result.timedOut || !result.error.empty()) terminate();
    // terminate() returns only once the child is reaped, unless it could not be ended.
    if (!isRunning()) result.termination = termination();
    return result;
}

Task::CaptureResult Task::capture(std::vector<std::string> arguments, const std::string& input,
                                  std::optional<double> timeoutSeconds)
{
    Task task(std::move(arguments));
    return task.runAndCapture(input, timeoutSeconds);
}

} // namespace base
