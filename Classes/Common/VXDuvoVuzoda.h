#pragma once

#include "DuvoVuzodaCommunicationProtocol.h"
#include "Geometry.h"
#include "Object.h"
#include "Observable.h"

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace base {
class DistributedNotificationCenter;
class Task;
}

// The application's side of the twin cursor: starts the helper "DuvoVuzoda.app" from the
// application's resources, connects to it once it announces that it is ready, and forwards
// the twin cursor's four values to it. Values set before the connection are sent once it
// is made, after the application's process identifier; an unchanged value sends nothing.
// Destroying the object asks the helper to quit and returns at once; a helper that has
// not quit within two seconds is ended from a background thread. Main thread only.
class VXDuvoVuzoda : public base::Object {
public:
    // The helper's announcement and the prefix of its connection's name (+ its pid).
    static constexpr const char* kDidFinishLaunchingNotification = "DuvoVuzodaAppDidFinishLaunching";
    static constexpr const char* kConnectionNameFormat = "HZK4518WRN.com.veltrix.solvaneQE.%d";

    // Starts the helper; usable even when it cannot be started (the setters then only store).
    VXDuvoVuzoda();
    ~VXDuvoVuzoda() override;

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    gfx::Point offset() const { return m_offset; }
    void setOffset(gfx::Point offset);
    bool isFrozen() const { return m_frozen; }
    void setFrozen(bool frozen);
    gfx::Point frozenPosition() const { return m_frozenPosition; }
    void setFrozenPosition(gfx::Point position);

    // The helper's object once connected, else null.
    std::shared_ptr<DuvoVuzodaCommunicationProtocol> communicationObject() const { return m_communicationObject; }
    // The helper's process while it was started, else null.
    std::shared_ptr<base::Task> duvoVuzodaAppTask() const { return m_duvoVuzodaAppTask; }

    // Connects to the helper whose process identifier the notification's object names.
    void duvoVuzodaAppDidFinishLaunching(const std::string& object);

    // "HZK4518WRN.com.veltrix.solvaneQE.<pid>".
    static std::string connectionName(pid_t pid);

    // Called on the constructing thread right after the helper is started, before the
    // constructor returns (tests use it to hold the application up until the helper has
    // announced itself). Empty removes it.
    static void setAfterLaunchHookForTesting(std::function<void(pid_t helper)> hook);

private:
    bool m_hidden = false;
    gfx::Point m_offset;
    bool m_frozen = false;
    gfx::Point m_frozenPosition;
    std::shared_ptr<DuvoVuzodaCommunicationProtocol> m_communicationObject;
    std::shared_ptr<base::Task> m_duvoVuzodaAppTask;
    std::unique_ptr<base::DistributedNotificationCenter> m_center;
    base::Observation m_observation;
};
