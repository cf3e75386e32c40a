#include "Application/UserStories/OptionBar/VXToolConfigurator.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Log.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXTransitHold.h"
#include "VXHistoryManager.h"
#include "VXSLocalization.h"

VXToolConfigurator::VXToolConfigurator(const std::shared_ptr<VXMainModelProtocol>& mainModel)
    : m_mainModel(mainModel)
{
}

std::string VXToolConfigurator::preparingTitle()
{
    return VXSLocalization::localizedStringForKey("Preparing...", "Preparing...");
}

std::shared_ptr<VXHistoryManager> VXToolConfigurator::makeToolHistoryManager(const std::string& firstStepKey)
{
    auto manager = std::make_shared<VXHistoryManager>();
    manager->setShowProgressByDefault(false);
    manager->setFirstHistoryStepName(VXSLocalization::localizedStringForKey(firstStepKey, firstStepKey));
    return manager;
}

void VXToolConfigurator::beginPreparing(const std::shared_ptr<VXTransitHold>& hold)
{
    m_hold = hold;
    m_succeeded = false;
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto window = state ? state->currentWindow() : nullptr;
    if (window && !VXProgress::isProgressActive(window))
        VXProgress::beginProgressForWindow(window, preparingTitle());
}

void VXToolConfigurator::finish(bool succeeded, const std::string& failure)
{
    m_succeeded = succeeded;
    if (!succeeded)
        VXLogError("the tool could not be prepared: ", failure);
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto window = state ? state->currentWindow() : nullptr;
    if (window && VXProgress::isProgressActive(window))
        VXProgress::endProgressForWindow(window);
    if (auto hold = std::move(m_hold))
        hold->release();
}
