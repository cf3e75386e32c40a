#include "Application/UserStories/OptionBar/VXTransformConfigurator.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "NotificationCenter.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXTransformSettings.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXLayerMaskProtocol.h"

const std::string kVXTransformModeConfigurationDidFinish = "kVXTransformModeConfigurationDidFinish";

void VXTransformConfigurator::configure(const std::shared_ptr<VXTransitHold>& hold)
{
    beginPreparing(hold);
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!state || !processor)
        return finish(false, "no document processor");
    auto settings = state->transformSettings();
    auto layer = processor->getLastTextureLayer();
    settings->setTransformLayer(layer);
    if (!layer)
        return finish(false, "no texture layer to transform");

    std::weak_ptr<VXToolConfigurator> weak = shared_from_this();
    processor->obtainImageLayerPreviewAndBackgroundProcessors(
        [weak, layer](VXImageProcessorProtocol::ProcessorRef preview, VXImageProcessorProtocol::ProcessorRef background) {
            auto self = std::static_pointer_cast<VXTransformConfigurator>(weak.lock());
            if (!self)
                return;
            if (!preview || !background)
                return self->finish(false, "the engine made no layer preview");
            // The three images come back one by one; the set-up ends when the last one has.
            struct Pending {
                VXImageProcessorProtocol::ImageRef preview, background;
                int outstanding = 2;
            };
            auto pending = std::make_shared<Pending>();
            auto arrived = [weak, layer, pending, preview, background] {
                if (--pending->outstanding > 0)
                    return;
                auto self = std::static_pointer_cast<VXTransformConfigurator>(weak.lock());
                if (!self)
                    return;
                auto model = self->mainModel();
                auto state = model ? model->appState() : nullptr;
                auto mask = layer->mask();
                if (!state || !pending->preview || !pending->background)
                    return self->finish(false, "the engine rendered no layer preview");
                auto settings = state->transformSettings();
                settings->setPreviewProcessor(preview);
                settings->setPreviewImage(pending->preview);
                settings->setBackgroundImage(pending->background);
                settings->setMaskImage(mask ? mask->maskImage() : nullptr);
                if (auto history = model->historyManager()) {
                    history->startTemporaryHistoryMode();
                    history->registerHistoryWithActionName("Transform: Apply");
                }
                auto toolHistory = makeToolHistoryManager("Transform mode entered");
                model->setAlternateHistoryManager(toolHistory);
                self->finish(true);
                base::NotificationCenter::defaultCenter().post(kVXTransformModeConfigurationDidFinish, settings);
            };
            preview->processLowResWithCompletionHandler(
                [pending, arrived](VXImageProcessorProtocol::ImageRef image, auto, auto, auto, auto) {
                    pending->preview = image;
                    arrived();
                });
            background->processLowResWithCompletionHandler(
                [pending, arrived](VXImageProcessorProtocol::ImageRef image, auto, auto, auto, auto) {
                    pending->background = image;
                    arrived();
                });
        },
        layer);
}
