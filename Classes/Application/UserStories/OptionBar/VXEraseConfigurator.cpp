#include "Application/UserStories/OptionBar/VXEraseConfigurator.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "VXHistoryManager.h"
#include "VXImageProcessorProtocol.h"

std::shared_ptr<VXEraseConfigurator> VXEraseConfigurator::configureWithMainModel(
    const std::shared_ptr<VXMainModelProtocol>& mainModel, const std::shared_ptr<VXTransitHold>& hold)
{
    auto configurator = std::make_shared<VXEraseConfigurator>(mainModel);
    configurator->beginPreparing(hold);
    auto processor = mainModel ? mainModel->imageProcessor() : nullptr;
    if (!processor) {
        configurator->finish(false, "no document processor");
        return configurator;
    }
    // The engine's answer keeps the configurator (and with it the hold) alive.
    processor->obtainProcessorWithRasterizedImage([configurator](VXImageProcessorProtocol::ProcessorRef copy) {
        auto model = configurator->mainModel();
        auto state = model ? model->appState() : nullptr;
        if (!copy || !state)
            return configurator->finish(false, "the engine made no rasterized copy");
        auto history = makeToolHistoryManager("Erase mode entered");
        copy->setHistoryManager(history);
        model->setAlternateHistoryManager(history);
        copy->makeNewEraseLayer();
        state->setWorkingProcessor(copy);
        configurator->finish(true);
    });
    return configurator;
}
