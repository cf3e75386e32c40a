#pragma once

#include "Modal/MenuItem.h"
#include "Object.h"

#include <memory>
#include <string>

class VXSUpdater;

// The updater's delegate: the application's document controller while it runs. The
// updater asks it nothing of its own; a delegate may follow the checks.
class VXSUpdaterDelegate {
public:
    virtual ~VXSUpdaterDelegate() = default;
    // Called once a check has told its result and the user has dismissed it.
    virtual void updaterDidFinishCheck(VXSUpdater&) { }
};

// The application's software updater. On this system software comes from the system's
// package manager, so a check does not fetch or install anything: it tells the user which
// version runs and how a newer one arrives, in an alert. It answers the application menu's
// "Check for Updates..." item (action "checkForUpdates:").
class VXSUpdater : public base::Object, public ui::MenuItemTarget {
public:
    static constexpr const char* kCheckForUpdatesAction = "checkForUpdates:";

    static std::shared_ptr<VXSUpdater> sharedUpdater();

    std::shared_ptr<VXSUpdaterDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXSUpdaterDelegate>& delegate) { m_delegate = delegate; }

    // The running version as the application's Info.plist gives it: the short version, and
    // the build in brackets when it says something else ("2.4.0 (2400)"); empty when the
    // bundle names none.
    static std::string runningVersion();
    // The alert's two texts: the first names the application and the running version and
    // says it is updated through the system's package manager; the second says how.
    static std::string checkResultMessage();
    static std::string checkResultInformativeText();

    // Tells the result in a modal alert, then the delegate.
    void checkForUpdates();

    // --- ui::MenuItemTarget
    bool respondsToMenuAction(const std::string& action) const override;
    void performMenuAction(const std::string& action, ui::MenuItem& sender) override;

private:
    std::weak_ptr<VXSUpdaterDelegate> m_delegate;
};
