#include "VXApertureEditPlugin.h"

#include "Bundle.h"
#include "DispatchQueue.h"
#include "DistributedNotificationCenter.h"
#include "FileManager.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "RunLoop.h"
#include "Task.h"
#include "VXWaitingWindowController.h"
#include "Workspace.h"

#include <cerrno>
#include <dlfcn.h>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

const std::string kApplicationIdentifier = "com.veltrix.solvaneQE";
const std::string kApplicationName = "Solvane";
const std::string kHelperName = "VXLauncherBridge";
const std::string kOKNotification = "app_termination_ok";
const std::string kCancelNotification = "app_termination_cancel";
const std::string kOriginalImageNameArgument = "-VXPluginOriginalImageName";
const std::string kOwnerArgument = "-VXAperturePluginOwner";
const std::string kPluginModeArgument = "-VXPluginMode";
const std::string kSessionTokenArgument = "-VXPluginSessionToken";

// The bundle that holds this library: <bundle>/Contents/MacOS/<library>.
std::string ownBundlePath()
{
    Dl_info info {};
    if (::dladdr(reinterpret_cast<void*>(&ownBundlePath), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::filesystem::path library = std::filesystem::absolute(info.dli_fname).lexically_normal();
    std::filesystem::path macos = library.parent_path();
    if (macos.filename() != "MacOS" || macos.parent_path().filename() != "Contents")
        return {};
    return macos.parent_path().parent_path().string();
}

// A path made plain the way a file URL would: absolute, without "." and "..".
std::string normalisedPath(const std::string& path)
{
    if (path.empty())
        return path;
    return std::filesystem::absolute(path).lexically_normal().string();
}

} // namespace

std::shared_ptr<VXApertureEditPlugin> VXApertureEditPlugin::initWithAPIManager(
    const std::shared_ptr<ApertureAPIManager>& apiManager)
{
    if (!apiManager)
        return nullptr;
    auto editManager = std::dynamic_pointer_cast<ApertureEditManager>(apiManager->apiForProtocol(kApertureEditManagerProtocol));
    if (!editManager)
        return nullptr;
    return std::shared_ptr<VXApertureEditPlugin>(new VXApertureEditPlugin(apiManager, std::move(editManager)));
}

VXApertureEditPlugin::VXApertureEditPlugin_A5340B54148A4ECB93193E6DF6A875CF(
    std::shared_ptr<ApertureAPIManager> apiManager, std::shared_ptr<ApertureEditManager> editManager)
    : m_apiManager(apiManager)
    , m_editManager(std::move(editManager))
    , m_pluginBundlePath(ownBundlePath())
    , m_applicationURL(&VXApertureEditPlugin::applicationURL)
{
}

VXApertureEditPlugin::~VXApertureEditPlugin_A5340B54148A4ECB93193E6DF6A875CF()
{
    stopObserving();
}

std::string VXApertureEditPlugin::applicationURL()
{
    return ui::Workspace::shared().URLForApplicationWithBundleIdentifier(kApplicationIdentifier);
}

std::string VXApertureEditPlugin::makeSessionToken()
{
    std::random_device device;
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i) {
        uint32_t word = device();
        for (int j = 0; j < 8; ++j, word >>= 4)
            token.push_back(digits[word & 0xF]);
    }
    return token;
}

bool VXApertureEditPlugin::readApplyLine(int fd)
{
    std::string line;
    while (line.size() < kMaximumLineLength) {
        char byte = 0;
        ssize_t got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || byte == '\n')
            break;
        line.push_back(byte);
    }
    return line == "Apply";
}

base::DistributedNotificationCenter& VXApertureEditPlugin::center() const
{
    return m_center ? *m_center : base::DistributedNotificationCenter::defaultCenter();
}

void VXApertureEditPlugin::beginEditSession()
{
    std::weak_ptr<VXApertureEditPlugin> weak = weakSelf<VXApertureEditPlugin>();
    base::RunLoop::main().scheduleAfter(0.5, [weak] {
        if (auto self = weak.lock())
            self->launchApplication();
    });
}

std::shared_ptr<ui::Window> VXApertureEditPlugin::editWindow()
{
    if (!m_waitingController)
        m_waitingController = VXWaitingWindowController::controller();
    return m_waitingController->window();
}

void VXApertureEditPlugin::editManagerDidImportImageAtPath(ApertureEditManager&, const std::string&, const std::string&)
{
    std::weak_ptr<VXApertureEditPlugin> weak = weakSelf<VXApertureEditPlugin>();
    base::RunLoop::main().post([weak] {
        if (auto self = weak.lock())
            self->appTerminationOK(nullptr);
    });
}

void VXApertureEditPlugin::editManagerDidNotImportImageAtPath(ApertureEditManager&, const std::string& path,
                                                              const std::string& error)
{
    // The host kept nothing of the edit: the session is cancelled, not reported as applied.
    VXLogWarning("the host did not import ", path, ": ", error);
    std::weak_ptr<VXApertureEditPlugin> weak = weakSelf<VXApertureEditPlugin>();
    base::RunLoop::main().post([weak] {
        if (auto self = weak.lock())
            self->appTerminationCancel(nullptr);
    });
}

void VXApertureEditPlugin::launchApplication()
{
    std::vector<std::string> arguments;
    auto selected = m_editManager->selectedVersionIds();
    if (!selected.empty()) {
        auto entries = m_editManager->editableVersionsOfVersions({ selected.front() }, true);
        if (!entries.empty()) {
            const auto& entry = entries.front();
            auto id = entry.find(kExportKeyUniqueID);
            std::string path = m_editManager->pathOfEditableFileForVersion(id != entry.end() ? id->second : std::string());
            arguments.push_back(normalisedPath(path));
            auto master = entry.find(kExportKeyReferencedMasterPath);
            if (master != entry.end() && !master->second.empty()) {
                arguments.push_back(kOriginalImageNameArgument);
                arguments.push_back(std::filesystem::path(master->second).filename().string());
            }
        }
    }

    m_notificationHandled = false;
    m_sessionToken = makeSessionToken();
    stopObserving();
    std::weak_ptr<VXApertureEditPlugin> weak = weakSelf<VXApertureEditPlugin>();
    m_cancelObservation = center().addObserver(kCancelNotification, m_sessionToken,
                                               [weak](const base::DistributedNotification& notification) {
                                                   if (auto self = weak.lock())
                                                       self->appTerminationCancel(&notification);
                                               });
    m_okObservation = center().addObserver(kOKNotification, m_sessionToken,
                                           [weak](const base::DistributedNotification& notification) {
                                               if (auto self = weak.lock())
                                                   self->appTerminationOK(&notification);
                                           });

    arguments.insert(arguments.end(), m_additionalArguments.begin(), m_additionalArguments.end());
    arguments.push_back(kSessionTokenArgument);
    arguments.push_back(m_sessionToken);
    arguments.push_back(kOwnerArgument);
    arguments.push_back(kPluginModeArgument);

    std::string helper;
    if (!m_pluginBundlePath.empty()) {
        helper = base::Bundle(m_pluginBundlePath).pathForResource(kHelperName, "");
        if (!helper.empty() && ::access(helper.c_str(), X_OK) != 0)
            helper.clear();
    }
    std::string application = m_applicationURL ? m_applicationURL() : std::string();
    if (helper.empty() || application.empty() || !base::FileManager::isDirectory(application)) {
        auto alert = std::make_shared<ui::Alert>();
        alert->setMessageText("Error");
        alert->setInformativeText("Could not find " + kApplicationName + " on your computer.");
        alert->addButtonWithTitle("OK");
        alert->runModal();
        appTerminationCancel(nullptr);
        return;
    }

    arguments.push_back(application);
    m_lastHelperArguments = arguments;
    std::vector<std::string> argv { helper };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto task = std::make_shared<base::Task>(std::move(argv));
    task->setStandardOutput(base::Task::Stream::Pipe);
    std::string error;
    if (!task->launch(&error)) {
        VXLogError("cannot start the launcher helper ", helper, ": ", error);
        appTerminationCancel(nullptr);
        return;
    }
    // The helper keeps running while the editor runs, also past this object.
    task->detach();
    m_helper = task;
    base::DispatchQueue::global()->async([weak, task] {
        bool applied = readApplyLine(task->standardOutput());
        if (auto self = weak.lock())
            self->handlePluginEndWithOK(applied);
    });
}

bool VXApertureEditPlugin::isHelperRunning() const
{
    return m_helper && m_helper->isRunning();
}

void VXApertureEditPlugin::handlePluginEndWithOK(bool ok)
{
    std::weak_ptr<VXApertureEditPlugin> weak = weakSelf<VXApertureEditPlugin>();
    base::RunLoop::main().post([weak, ok] {
        if (auto self = weak.lock()) {
            if (ok)
                self->appTerminationOK(nullptr);
            else
                self->appTerminationCancel(nullptr);
        }
    });
}

bool VXApertureEditPlugin::isThisSession(const base::DistributedNotification* notification) const
{
    return notification == nullptr || (!m_sessionToken.empty() && notification->object == m_sessionToken);
}

void VXApertureEditPlugin::appTerminationOK(const base::DistributedNotification* notification)
{
    if (m_notificationHandled || !isThisSession(notification))
        return;
    m_notificationHandled = true;
    stopObserving();
    m_editManager->endEditSession();
}

void VXApertureEditPlugin::appTerminationCancel(const base::DistributedNotification* notification)
{
    if (m_notificationHandled || !isThisSession(notification))
        return;
    m_notificationHandled = true;
    stopObserving();
    m_editManager->cancelEditSession();
}

void VXApertureEditPlugin::stopObserving()
{
    m_okObservation.cancel();
    m_cancelObservation.cancel();
}

extern "C" std::shared_ptr<ApertureEditPlugIn>* SolvaneApertureEditCreatePlugIn(
    const std::shared_ptr<ApertureAPIManager>* apiManager)
{
    if (apiManager == nullptr)
        return nullptr;
    auto plugin = VXApertureEditPlugin::initWithAPIManager(*apiManager);
    return plugin ? new std::shared_ptr<ApertureEditPlugIn>(std::move(plugin)) : nullptr;
}
