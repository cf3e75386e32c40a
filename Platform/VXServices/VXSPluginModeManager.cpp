#include "VXSPluginModeManager.h"

#include "DistributedNotificationCenter.h"
#include "FileManager.h"
#include "Log.h"

#include <fstream>

const std::string kVXSAppTerminationOKNotification = "app_termination_ok";
const std::string kVXSAppTerminationCancelNotification = "app_termination_cancel";

namespace {

std::mutex& sharedMutex()
{
    static std::mutex m;
    return m;
}

std::optional<std::vector<std::string>>& pendingArguments()
{
    static std::optional<std::vector<std::string>> arguments;
    return arguments;
}

// The process's own arguments after the program name.
std::vector<std::string> processArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0'))
        arguments.push_back(argument);
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    return arguments;
}

} // namespace

std::shared_ptr<VXSPluginModeManager> VXSPluginModeManager::sharedManager()
{
    std::lock_guard lock(sharedMutex());
    static std::shared_ptr<VXSPluginModeManager> shared;
    if (!shared) {
        auto& pending = pendingArguments();
        shared = std::make_shared<VXSPluginModeManager>(pending ? *pending : processArguments());
    }
    return shared;
}

void VXSPluginModeManager::setLaunchArguments(std::vector<std::string> arguments)
{
    std::lock_guard lock(sharedMutex());
    pendingArguments() = std::move(arguments);
}

VXSPluginModeManager::VXSPluginModeManager(const std::vector<std::string>& arguments)
    : m_arguments(VXSPluginLaunchArguments::parse(arguments))
    , m_poster([token = m_arguments.pluginMode ? m_arguments.sessionToken : m_arguments.refusedSessionToken](
                   const std::string& name) {
        // The host's session token is the notification's object, so the host can tell
        // this instance's answer from anyone else's.
        if (!base::DistributedNotificationCenter::defaultCenter().postNotificationName(name, token))
            VXLogError("cannot post the distributed notification ", name);
    })
{
    if (!m_arguments.error.empty())
        VXLogWarning("plug-in mode off, malformed launch arguments: ", m_arguments.error);
}

std::string VXSPluginModeManager::refusalReason() const
{
    if (!m_arguments.error.empty())
        return m_arguments.error;
    if (m_arguments.pluginMode && m_arguments.imagePath.empty() && m_arguments.exportPresetsPath.empty())
        return "no picture was handed over";
    return {};
}

void VXSPluginModeManager::cancelRefusedLaunch()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_editEnded)
            return;
        m_editEnded = true;
    }
    const VXSPluginOwner owner = m_arguments.pluginMode ? m_arguments.owner : m_arguments.refusedOwner;
    if (owner == VXSPluginOwnerAperture)
        postToHost(kVXSAppTerminationCancelNotification);
}

bool VXSPluginModeManager::isValidConditionsForPSSmartObject() const
{
    return isPluginMode() && !m_arguments.presetPath.empty();
}

bool VXSPluginModeManager::psSmartObjectDataExists() const
{
    return isValidConditionsForPSSmartObject() && !smartPressetData().empty();
}

std::vector<uint8_t> VXSPluginModeManager::smartPressetData() const
{
    std::lock_guard lock(m_mutex);
    if (!m_stateData) {
        m_stateData.emplace();
        if (isValidConditionsForPSSmartObject()) {
            if (base::FileManager::fileExists(m_arguments.presetPath)) {
                std::string error;
                if (auto bytes = base::FileManager::readFile(m_arguments.presetPath,
                                                             VXSPluginLaunchArguments::kMaximumStateFileSize, &error))
                    m_stateData = std::move(*bytes);
                else
                    VXLogWarning("cannot read the state file ", m_arguments.presetPath, ": ", error);
            }
        }
    }
    return *m_stateData;
}

bool VXSPluginModeManager::storeSmartPressetData(const std::vector<uint8_t>& data)
{
    if (!isValidConditionsForPSSmartObject()) {
        VXLogWarning("no state file to store the editing state in");
        return false;
    }
    std::string error;
    if (!base::FileManager::writeAtomically(m_arguments.presetPath, data, &error)) {
        VXLogError("cannot write the state file ", m_arguments.presetPath, ": ", error);
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_stateData = data;
    return true;
}

void VXSPluginModeManager::applyPluginMode()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_editEnded || !isPluginMode())
            return;
        m_editEnded = true;
    }
    if (pluginOwner() == VXSPluginOwnerAperture)
        postToHost(kVXSAppTerminationOKNotification);
}

void VXSPluginModeManager::cancelEditImage()
{
    std::function<void()> terminate;
    {
        std::lock_guard lock(m_mutex);
        if (m_editEnded || !isPluginMode())
            return;
        m_editEnded = true;
        terminate = m_terminationHandler;
    }
    if (pluginOwner() == VXSPluginOwnerAperture)
        postToHost(kVXSAppTerminationCancelNotification);
    if (terminate)
        terminate();
    else
        VXLogWarning("edit cancelled but no termination handler is set");
}

bool VXSPluginModeManager::isEditEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_editEnded;
}

void VXSPluginModeManager::setDistributedPoster(DistributedPoster poster)
{
    std::lock_guard lock(m_mutex);
    m_poster = std::move(poster);
}

void VXSPluginModeManager::setTerminationHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_terminationHandler = std::move(handler);
}

void VXSPluginModeManager::postToHost(const std::string& name)
{
    DistributedPoster poster;
    {
        std::lock_guard lock(m_mutex);
        poster = m_poster;
    }
    if (poster)
        poster(name);
    else
        VXLogWarning("no distributed poster to tell the host ", name);
}
