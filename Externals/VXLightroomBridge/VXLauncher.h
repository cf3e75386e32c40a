#pragma once

#include "Object.h"
#include "Observable.h"

#include <memory>
#include <string>
#include <vector>

namespace base {
class RunLoop;
class Task;
}

namespace ui {
class RunningApplication;
}

// Starts the application for the bridge, as a new instance through the workspace or by
// running its executable directly, and optionally waits until that instance has ended.
class VXLauncher : public base::Object {
public:
    VXLauncher();
    ~VXLauncher() override;

    // "com.veltrix.solvaneQE".
    static std::string targetedAppId();
    // The bundle path of the application with targetedAppId(), or empty.
    static std::string targetedAppURL();

    // Starts the application at appURL (a bundle path) with the arguments. silent runs the
    // bundle's executable directly as a child process; otherwise the workspace starts a new
    // instance. waitUntilFinish blocks (silent) or runs the main run loop (otherwise) until
    // the started instance has terminated. Returns whether a start was made.
    bool launchApplicationAtURL(const std::string& appURL, const std::vector<std::string>& arguments,
                                bool waitUntilFinish, bool silent);

    // The instance last started through the workspace, or null.
    std::shared_ptr<ui::RunningApplication> application() const { return m_application; }

private:
    // The observer of the started instance's isTerminated value.
    void observeValueForKeyPath(bool isTerminated);

    std::shared_ptr<ui::RunningApplication> m_application;
    base::Observation m_terminationObservation;
    base::RunLoop* m_runLoop = nullptr;
    // A directly started executable that is left running when the bridge ends.
    std::unique_ptr<base::Task> m_silentTask;
};
