#pragma once

#include "Object.h"
#include "Observable.h"

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace base {
class Task;
}

namespace ui {

// An application instance started through the workspace. Its termination is reported on
// the main run loop through isTerminated().
class RunningApplication : public base::Object {
public:
    RunningApplication(std::string bundlePath, std::string bundleIdentifier, std::unique_ptr<base::Task> task);
    ~RunningApplication() override;

    const std::string& bundlePath() const { return m_bundlePath; }
    const std::string& bundleIdentifier() const { return m_bundleIdentifier; }
    pid_t processIdentifier() const;

    bool isTerminated() const { return m_terminated.get(); }
    // Called with (old, new) when isTerminated changes; keep the token while observing.
    [[nodiscard]] base::Observation observeIsTerminated(base::Observable<bool>::Observer observer);

    // Asks the instance to end (SIGTERM, then SIGKILL after a grace period).
    void terminate();

private:
    friend class Workspace;
    void didTerminate();

    std::string m_bundlePath;
    std::string m_bundleIdentifier;
    std::unique_ptr<base::Task> m_task;
    base::Observable<bool> m_terminated { false };
};

// Finds applications by bundle identifier and starts new instances of them.
//
// An application makes itself known by calling registerApplication() at start: the bundle
// is recorded in <data home>/solvane/applications.plist (identifier → bundle path). A
// lookup reads that registry first, then looks for bundles beside the running executable
// (its folder and, when it lies inside a bundle, the folder holding that bundle).
class Workspace {
public:
    static Workspace& shared();

    // The registry file; <data home> follows XDG_DATA_HOME.
    static std::string registryPath();
    // Records the bundle under its identifier. False when the bundle has no identifier or
    // the registry cannot be written.
    static bool registerApplication(const std::string& bundlePath, std::string* error = nullptr);

    // The bundle path of the application with that identifier (compared without regard to
    // case), or empty. A registered bundle counts only while its identifier still matches.
    std::string URLForApplicationWithBundleIdentifier(const std::string& bundleIdentifier) const;

    struct LaunchConfiguration {
        std::vector<std::string> arguments; // passed after the executable, one by one
    };
    // Starts a new instance of the bundle's executable with the arguments (an argument vector,
    // never a shell). The instance is detached from the caller's standard streams and
    // outlives the caller. Null (and error) when it could not be started.
    std::shared_ptr<RunningApplication> launchApplicationAtURL(const std::string& bundlePath,
                                                               const LaunchConfiguration& configuration,
                                                               std::string* error = nullptr);
};

} // namespace ui
