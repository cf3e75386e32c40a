#pragma once

#include "Object.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace base {

// A child process started from an argument vector (never through a shell).
//
// The child inherits only standard input, output and error (each inherited, a pipe, or
// /dev/null); every other descriptor is closed, signal handling is reset to the defaults.
// A background thread reaps the child as soon as it ends, so no zombie is left; the
// destructor of a Task whose child still runs ends it (terminate()) unless detach() was
// called.
class Task : public Object {
public:
    enum class Stream { Inherit, Pipe, Null };
    enum class TerminationReason { Exit, UncaughtSignal };

    struct Termination {
        TerminationReason reason = TerminationReason::Exit;
        int status = 0; // the exit status, or the signal number that ended the child
    };

    struct CaptureResult {
        bool launched = false;
        std::string error;        // why it did not launch
        bool timedOut = false;    // the child was ended after the time-out
        Termination termination;
        std::string standardOutput;
        std::string standardError;

        bool succeeded() const
        {
            return launched && !timedOut && termination.reason == TerminationReason::Exit && termination.status == 0;
        }
    };

    Task();
    explicit Task(std::vector<std::string> arguments);
    ~Task() override;

    // arguments[0] names the program: a path, or a bare name looked up in PATH.
    void setArguments(std::vector<std::string> arguments);
    const std::vector<std::string>& arguments() const { return arguments_; }
    // Replaces the inherited environment.
    void setEnvironment(std::map<std::string, std::string> environment);
    static std::map<std::string, std::string> currentEnvironment();
    void setCurrentDirectory(std::string path);
    void setStandardInput(Stream stream) { streams_[0] = stream; }
    void setStandardOutput(Stream stream) { streams_[1] = stream; }
    void setStandardError(Stream stream) { streams_[2] = stream; }
    // How long terminate() (and the destructor) waits after SIGTERM before SIGKILL.
    void setTerminationGracePeriod(double seconds) { gracePeriod_ = seconds; }
    // Starts the child as the leader of a process group of its own, so that terminate(),
    // kill() and the destructor end the child together with every process it started and
    // that stayed in its group. Set before launch().
    void setStartsProcessGroup(bool startsGroup) { startsGroup_ = startsGroup; }
    bool startsProcessGroup() const { return startsGroup_; }
    // Called on the main run loop once the child has ended (not after the Task is gone).
    void setTerminationHandler(std::function<void(const Termination&)> handler);

    // Starts the child; false (and error) when it could not be started. Once only.
    bool launch(std::string* error = nullptr);

    pid_t processIdentifier() const { return pid_; }
    bool isRunning() const;

    // The parent's ends of piped streams (-1 otherwise). The Task closes them.
    int standardInput() const { return parentFds_[0]; }
    int standardOutput() const { return parentFds_[1]; }
    int standardError() const { return parentFds_[2]; }
    void closeStandardInput();

    void waitUntilExit();
    // False if the child still runs after timeoutSeconds (real time).
    bool waitUntilExit(double timeoutSeconds);
    // Valid once the child has ended.
    Termination termination() const;

    // SIGTERM, then SIGKILL after the grace period; returns once the child is reaped (or,
    // should even SIGKILL not end it, after a further bounded wait). With a process group of
    // its own, each signal goes to the whole group while the child has not been reaped.
    void terminate();
    // SIGKILL, without waiting.
    void kill();
    // Lets the child outlive this Task (it is still reaped if it ends while we run).
    void detach();

    // Launches with all three streams piped, writes input to the child's standard input,
    // reads its output and error until both close (poll, no deadlock), waits for it, and
    // ends it after timeoutSeconds if given.
    CaptureResult runAndCapture(const std::string& input = {}, std::optional<double> timeoutSeconds = std::nullopt);
    static CaptureResult capture(std::vector<std::string> arguments, const std::string& input = {},
                                 std::optional<double> timeoutSeconds = std::nullopt);

    struct State; // shared with the reaping thread

private:
    void signal(int signalNumber);
    void closeParentFds();

    std::vector<std::string> arguments_;
    std::optional<std::map<std::string, std::string>> environment_;
    std::string currentDirectory_;
    Stream streams_[3] = {Stream::Inherit, Stream::Inherit, Stream::Inherit};
    int parentFds_[3] = {-1, -1, -1};
    double gracePeriod_ = 2.0;
    pid_t pid_ = -1;
    bool detached_ = false;
    bool startsGroup_ = false;
    std::shared_ptr<State> state_;
    std::thread reaper_;
};

} // namespace base
