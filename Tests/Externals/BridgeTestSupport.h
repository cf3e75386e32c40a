#pragma once

#include "Task.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Runs the real SolvaneBridge program against the stand-in application bundles in a private
// folder (its own data home for the application registry, its own run log and gate folder),
// and reads back what the stand-in recorded.
class BridgeSandbox {
public:
    BridgeSandbox();
    ~BridgeSandbox();

    struct Run {
        int sequence = 0;
        int pid = 0;
        std::vector<std::string> arguments;
        bool ended = false;
        bool overlapped = false;
    };

    const std::string& folder() const { return m_folder; }
    std::string path(const std::string& name) const { return m_folder + "/" + name; }
    // Creates a small file (an image as far as the bridge cares) and returns its path.
    std::string makeFile(const std::string& name);
    std::string makeFolder(const std::string& name);
    // Writes a bundle with the identifier whose executable is the stand-in's.
    std::string makeBundle(const std::string& name, const std::string& identifier);
    // Records the stand-in bundle in the sandbox's application registry.
    void registerStandIn();

    // Runs a copy of the bridge program instead (for lookups beside its executable).
    void setBridgeExecutable(std::string path) { m_bridgeExecutable = std::move(path); }

    // Runs the bridge to its end with captured output.
    base::Task::CaptureResult runBridge(const std::vector<std::string>& arguments, bool gated = false);
    // Starts the bridge without waiting for it.
    base::Task& startBridge(const std::vector<std::string>& arguments, bool gated = false);

    std::vector<Run> runs() const;
    // Waits (on file-change events, at most timeoutSeconds) until predicate holds for the runs.
    bool waitForRuns(const std::function<bool(const std::vector<Run>&)>& predicate, double timeoutSeconds = 20);
    bool waitForStart(int sequence) { return waitForRuns([&](const auto& r) { return (int)r.size() >= sequence; }); }
    bool waitForEnd(int sequence);
    void release(int sequence);

private:
    std::map<std::string, std::string> environment(bool gated) const;
    // Lets every held run end, waits for the bridge and reaps every run it started.
    void finish();

    std::string m_folder;
    std::string m_dataHome;
    std::string m_gate;
    std::string m_log;
    std::string m_previousDataHome;
    bool m_hadDataHome = false;
    std::string m_bridgeExecutable = SOLVANE_BRIDGE_EXECUTABLE;
    std::unique_ptr<base::Task> m_bridge;
};
