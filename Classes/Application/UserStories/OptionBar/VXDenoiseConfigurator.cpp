#include "Application/UserStories/OptionBar/VXDenoiseConfigurator.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "VXHistoryManager.h"
#include "VXImageProcessorProtocol.h"

void VXDenoiseConfigurator::configure(const std::shared_ptr<VXTransitHold>& hold)
{
    beginPreparing(hold);
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!processor)
        return finish(false, "no document processor");
    std::weak_ptr<VXToolConfigurator> weak = shared_from_this();
    processor->obtainProcessorWithRasterizedImage([weak](VXImageProcessorProtocol::ProcessorRef copy) {
        auto self = std::static_pointer_cast<VXDenoiseConfigurator>(weak.lock());
        if (!self)
            return;
        auto model = self->mainModel();
        auto state = model ? model->appState() : nullptr;
        if (!copy || !state)
            return self->finish(false, "the engine made no rasterized copy");
        auto history = makeToolHistoryManager("Denoise mode entered");
        copy->setHistoryManager(history);
        model->setAlternateHistoryManager(history);
        state->setWorkingProcessor(copy);
        // The grain the tool works on shows at twice the pixel size.
        state->zoomWithType(4);
        self->finish(true);
    });
}
