#include "VXSUpdater.h"

#include "Bundle.h"
#include "Modal/Alert.h"
#include "VXSLocalization.h"
#include "VXServiceUtils.h"

namespace {

std::string infoString(const char* key)
{
    const base::Value value = base::Bundle::main().objectForInfoDictionaryKey(key);
    return value.isString() ? value.asString() : std::string();
}

} // namespace

std::shared_ptr<VXSUpdater> VXSUpdater::sharedUpdater()
{
    static const std::shared_ptr<VXSUpdater> updater = std::make_shared<VXSUpdater>();
    return updater;
}

std::string VXSUpdater::runningVersion()
{
    const std::string version = infoString("CFBundleShortVersionString");
    const std::string build = infoString("CFBundleVersion");
    if (version.empty())
        return build;
    if (build.empty() || build == version)
        return version;
    return version + " (" + build + ")";
}

std::string VXSUpdater::checkResultMessage()
{
    const std::string name = VXServiceUtils::applicationName();
    const std::string version = runningVersion();
    if (version.empty())
        return VXSLocalization::localizedStringWithFormat("%@ is updated through your system\u2019s package manager.",
                                                          { name });
    return VXSLocalization::localizedStringWithFormat("%@ %@ is updated through your system\u2019s package manager.",
                                                      { name, version });
}

std::string VXSUpdater::checkResultInformativeText()
{
    return VXSLocalization::stringByReplacingAppName(
        VXSLocalization::localizedStringForKey(
            "Newer versions of <AppName> come with your system\u2019s updates: install them with its software updater "
            "or package manager. A copy built from source is updated by pulling the latest source and building it "
            "again."),
        VXServiceUtils::applicationName());
}

void VXSUpdater::checkForUpdates()
{
    auto alert = std::make_shared<ui::Alert>();
    alert->setAlertStyle(ui::AlertStyle::Informational);
    alert->setMessageText(checkResultMessage());
    alert->setInformativeText(checkResultInformativeText());
    alert->addButtonWithTitle(VXSLocalization::localizedStringForKey("OK"));
    alert->runModal();
    if (auto d = delegate())
        d->updaterDidFinishCheck(*this);
}

bool VXSUpdater::respondsToMenuAction(const std::string& action) const
{
    return action == kCheckForUpdatesAction;
}

void VXSUpdater::performMenuAction(const std::string& action, ui::MenuItem&)
{
    if (action == kCheckForUpdatesAction)
        checkForUpdates();
}
