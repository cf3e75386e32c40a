#pragma once

#include "ApertureEditInterface.h"
#include "Observable.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace base {
class DistributedNotificationCenter;
struct DistributedNotification;
class Task;
}

class VXWaitingWindowController_A5340B54148A4ECB93193E6DF6A875CF;

// The edit plug-in: asks the host for an editable copy of the first selected version, starts
// the editor on it through the launcher helper "VXLauncherBridge" (in the plug-in bundle's
// resources) and ends or cancels the host's edit session on the editor's answer.
//
// The session ends on whichever comes first: the helper's first output line ("Apply" exactly
// means applied, anything else or no line means cancelled), the distributed notifications
// "app_termination_ok" / "app_termination_cancel", or the host's import callbacks. Later
// signals change nothing.
//
// Every launch makes a fresh session token, handed to the editor through the helper
// ("-VXPluginSessionToken"); only notifications whose object is that token are heard, so no
// other process (another editor instance, another session) can end this session. A host that
// reports it did not import the image ends the session as cancelled.
class VXApertureEditPlugin_A5340B54148A4ECB93193E6DF6A875CF
    : public ApertureEditPlugIn {
public:
    using Self = VXApertureEditPlugin_A5340B54148A4ECB93193E6DF6A875CF;

    // Null when the API manager has no edit manager.
    static std::shared_ptr<Self> initWithAPIManager(const std::shared_ptr<ApertureAPIManager>& apiManager);
    ~VXApertureEditPlugin_A5340B54148A4ECB93193E6DF6A875CF() override;

    // ApertureEditPlugIn
    void beginEditSession() override;
    std::shared_ptr<ui::Window> editWindow() override;
    void editManagerDidImportImageAtPath(ApertureEditManager& editManager, const std::string& path,
                                         const std::string& versionUniqueID) override;
    void editManagerDidNotImportImageAtPath(ApertureEditManager& editManager, const std::string& path,
                                            const std::string& error) override;

    void launchApplication();
    // On the main queue, later: appTerminationOK when ok, else appTerminationCancel.
    void handlePluginEndWithOK(bool ok);
    // End the session as applied or cancelled, once per launch. A notification given must
    // carry this session's token.
    void appTerminationOK(const base::DistributedNotification* notification);
    void appTerminationCancel(const base::DistributedNotification* notification);

    bool isNotificationHandled() const { return m_notificationHandled; }
    // The token of the current launch; empty before the first.
    const std::string& sessionToken() const { return m_sessionToken; }
    std::shared_ptr<ApertureEditManager> editManager() const { return m_editManager; }

    // Where the plug-in finds its parts. Defaults: the bundle holding this library, the
    // editor registered under "com.veltrix.solvaneQE", the user's distributed centre.
    void setPluginBundlePath(std::string path) { m_pluginBundlePath = std::move(path); }
    const std::string& pluginBundlePath() const { return m_pluginBundlePath; }
    void setApplicationURLProvider(std::function<std::string()> provider) { m_applicationURL = std::move(provider); }
    void setNotificationCenter(base::DistributedNotificationCenter* center) { m_center = center; }
    // Arguments for the editor put before the owner flag (an integration may ask for
    // automatic processing this way).
    void setAdditionalApplicationArguments(std::vector<std::string> arguments)
    {
        m_additionalArguments = std::move(arguments);
    }
    // Whether the helper of the last launch still runs.
    bool isHelperRunning() const;
    // The helper's arguments of the last launch.
    const std::vector<std::string>& lastHelperArguments() const { return m_lastHelperArguments; }

    static std::string applicationURL();
    // A new random token of 32 hexadecimal digits.
    static std::string makeSessionToken();
    // Reads fd up to its first line feed (or its end) and answers whether that line is
    // exactly "Apply". At most kMaximumLineLength bytes are read.
    static bool readApplyLine(int fd);
    static constexpr std::size_t kMaximumLineLength = 4096;

private:
    explicit VXApertureEditPlugin_A5340B54148A4ECB93193E6DF6A875CF(std::shared_ptr<ApertureAPIManager> apiManager,
                                                                    std::shared_ptr<ApertureEditManager> editManager);

    base::DistributedNotificationCenter& center() const;
    void stopObserving();
    bool isThisSession(const base::DistributedNotification* notification) const;

    std::weak_ptr<ApertureAPIManager> m_apiManager;
    std::shared_ptr<ApertureEditManager> m_editManager;
    std::shared_ptr<VXWaitingWindowController_A5340B54148A4ECB93193E6DF6A875CF> m_waitingController;
    bool m_notificationHandled = false;
    std::string m_sessionToken;
    base::Observation m_okObservation;
    base::Observation m_cancelObservation;
    std::shared_ptr<base::Task> m_helper;

    std::string m_pluginBundlePath;
    std::function<std::string()> m_applicationURL;
    base::DistributedNotificationCenter* m_center = nullptr;
    std::vector<std::string> m_additionalArguments;
    std::vector<std::string> m_lastHelperArguments;
};

using VXApertureEditPlugin = VXApertureEditPlugin_A5340B54148A4ECB93193E6DF6A875CF;

// The bundle's entry: the principal class made for the host's API manager (null when the
// host offers no edit manager). The caller owns the returned object.
extern "C" std::shared_ptr<ApertureEditPlugIn>* SolvaneApertureEditCreatePlugIn(
    const std::shared_ptr<ApertureAPIManager>* apiManager);
