#include "Application/UserStories/OptionBar/VXDenoiseConfigurator.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXDenoiseSettings.h"
#include "VXHistoryManager.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"

#include <algorithm>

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
        history->setDisableHistoryRegistration(true);
        state->setWorkingProcessor(copy);
        // The noise-reduction filter sits in a new layer right above the copy's active one.
        const auto& layers = copy->layers();
        auto active = std::find(layers.begin(), layers.end(), copy->activeLayer());
        const size_t index = copy->activeLayer() && active != layers.end() ? size_t(active - layers.begin()) + 1 : layers.size();
        auto layer = copy->createLayerAtIndex(index);
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("QuietusEffectAdjustmentLayer");
        if (layer && filter) {
            layer->addLayer(filter);
            copy->setActiveLayer(layer);
        }
        // The history starts from the copy with its filter: undo never goes back to a copy
        // without it.
        copy->setHistoryManager(history);
        model->setAlternateHistoryManager(history);
        if (!layer || !filter) {
            history->setDisableHistoryRegistration(false);
            return self->finish(false, "the engine made no noise-reduction layer");
        }
        if (auto settings = state->denoiseSettings()) {
            settings->setDenoiseLayer(layer);
            settings->setDenoiseEffectLayer(filter);
        }
        // The grain the tool works on shows at twice the pixel size.
        state->zoomWithType(4);
        history->setDisableHistoryRegistration(false);
        self->finish(true);
    });
}
