#include "Application/UserStories/OptionBar/VXTransformConfigurator.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXTransformSettings.h"
#include "Timer.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXImageProtocol.h"
#include "VXNCropDescription.h"

#include <algorithm>
#include <cmath>

const std::string kVXTransformModeConfigurationDidFinish = "kVXTransformModeConfigurationDidFinish";

namespace {

gfx::Size scaled(const gfx::Size& picture, double scale)
{
    return { std::max(1.0, std::round(picture.width * scale)), std::max(1.0, std::round(picture.height * scale)) };
}

// The size the pictures are made for: the crop's when there is one, else the canvas's.
gfx::Size pictureSize(const std::shared_ptr<VXImageProcessorProtocol>& processor)
{
    auto crop = processor->cropDescription();
    if (crop && !crop->isIdentity())
        return crop->cropRect().size;
    return processor->canvasSize();
}

} // namespace

VXTransformConfigurator::~VXTransformConfigurator()
{
    stopTimer();
}

gfx::Size VXTransformConfigurator::maskPreviewSize(const gfx::Size& picture)
{
    if (!(picture.width > 0 && picture.height > 0))
        return {};
    return scaled(picture, std::min(kPreviewSide / picture.width, kPreviewSide / picture.height));
}

gfx::Size VXTransformConfigurator::substituteBackgroundSize(const gfx::Size& picture)
{
    if (!(picture.width > 0 && picture.height > 0))
        return {};
    return scaled(picture, std::min({ kPreviewSide / picture.width, kPreviewSide / picture.height, 1.0 }));
}

void VXTransformConfigurator::configure(const std::shared_ptr<VXTransitHold>& hold)
{
    beginPreparing(hold);
    m_previewObtained = m_backgroundObtained = m_maskObtained = false;
    m_finished = m_timedOut = false;
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!state || !processor) {
        m_finished = true;
        return finish(false, "no document processor");
    }
    auto settings = state->transformSettings();
    auto layer = processor->getLastTextureLayer();
    settings->setTransformLayer(layer);
    settings->setPreviewProcessor(nullptr);
    settings->setPreviewImage(nullptr);
    settings->setBackgroundImage(nullptr);
    settings->setMaskImage(nullptr);
    if (!layer) {
        m_finished = true;
        return finish(false, "no texture layer to transform");
    }

    std::weak_ptr<VXTransformConfigurator> weak = std::static_pointer_cast<VXTransformConfigurator>(shared_from_this());
    m_timer = base::Timer::scheduled(kPreparingTimeout, false, [weak](base::Timer&) {
        if (auto self = weak.lock())
            self->timeOut();
    });

    const gfx::Size picture = pictureSize(processor);
    processor->obtainImageLayerPreviewAndBackgroundProcessors(
        [weak, picture](VXImageProcessorProtocol::ProcessorRef preview, VXImageProcessorProtocol::ProcessorRef background) {
            auto self = weak.lock();
            if (!self || self->m_finished)
                return;
            if (!preview || !background) {
                self->stopTimer();
                self->m_finished = true;
                return self->finish(false, "the engine made no layer preview");
            }
            auto settingsOf = [](const std::shared_ptr<VXTransformConfigurator>& configurator) {
                auto model = configurator->mainModel();
                auto state = model ? model->appState() : nullptr;
                return state ? state->transformSettings() : nullptr;
            };
            if (auto settings = settingsOf(self))
                settings->setPreviewProcessor(preview);
            preview->processLowResWithCompletionHandler(
                [weak, settingsOf](VXImageProcessorProtocol::ImageRef image, auto, auto, auto, auto) {
                    auto self = weak.lock();
                    if (!self || self->m_finished)
                        return;
                    if (auto settings = settingsOf(self))
                        settings->setPreviewImage(image);
                    self->m_previewObtained = true;
                    self->finishIfNeedConfiguration();
                },
                true);
            self->m_backgroundProc = background;
            background->processLowResWithCompletionHandler(
                [weak, settingsOf, picture](VXImageProcessorProtocol::ImageRef image, auto, auto, auto, auto) {
                    auto self = weak.lock();
                    if (!self || self->m_finished)
                        return;
                    // Nothing under the layer: a dark grey stands in for the rest of the picture.
                    if (!image) {
                        const gfx::Size size = substituteBackgroundSize(picture);
                        gfx::Image grey(int(size.width), int(size.height), gfx::PixelFormat::RGBA8);
                        for (int j = 0; j < grey.pixelHeight(); ++j) {
                            uint8_t* row = grey.mutableRow(j);
                            for (int i = 0; i < grey.pixelWidth(); ++i) {
                                row[i * 4 + 0] = row[i * 4 + 1] = row[i * 4 + 2] = 51;
                                row[i * 4 + 3] = 255;
                            }
                        }
                        image = VXImage::create(std::move(grey));
                    }
                    if (auto settings = settingsOf(self))
                        settings->setBackgroundImage(image);
                    self->m_backgroundObtained = true;
                    self->finishIfNeedConfiguration();
                },
                true);
            auto model = self->mainModel();
            auto state = model ? model->appState() : nullptr;
            auto layer = state ? state->transformSettings()->transformLayer() : nullptr;
            if (!layer)
                return;
            self->requestMaskPreview(
                layer, gfx::Rect(0, 0, picture.width, picture.height), maskPreviewSize(picture),
                [weak, settingsOf](std::shared_ptr<VXImageProtocol> image) {
                    auto self = weak.lock();
                    if (!self || self->m_finished)
                        return;
                    if (auto settings = settingsOf(self))
                        settings->setMaskImage(image);
                    self->m_maskObtained = true;
                    self->finishIfNeedConfiguration();
                });
        },
        layer);
}

void VXTransformConfigurator::requestMaskPreview(const std::shared_ptr<VXImageLayerProtocol>& layer, const gfx::Rect& roi,
                                                 const gfx::Size& size,
                                                 std::function<void(std::shared_ptr<VXImageProtocol>)> completion)
{
    // Without a mask the layer shows whole: no filled stand-in is asked for.
    layer->obtainMaskPreviewAtRoi(roi, size, std::move(completion), false);
}

void VXTransformConfigurator::finishIfNeedConfiguration()
{
    if (m_finished || !m_previewObtained || !m_backgroundObtained || !m_maskObtained)
        return;
    m_finished = true;
    stopTimer();
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (!model || !state)
        return finish(false, "the document went away");
    auto settings = state->transformSettings();
    if (!settings->previewImage())
        return finish(false, "the engine rendered no layer preview");
    if (auto history = model->historyManager()) {
        history->startTemporaryHistoryMode();
        history->registerHistoryWithActionName("Transform: Apply");
    }
    auto toolHistory = makeToolHistoryManager("Transform mode entered");
    model->setAlternateHistoryManager(toolHistory);
    if (auto processor = model->imageProcessor())
        processor->setHistoryManager(toolHistory);
    finish(true);
    base::NotificationCenter::defaultCenter().post(kVXTransformModeConfigurationDidFinish, settings);
}

void VXTransformConfigurator::timeOut()
{
    m_timer = nullptr;
    if (m_finished)
        return;
    // A large picture may keep the engine rendering for long: that is work under way, not
    // a request lost, and the set-up waits on.
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto preview = state ? state->transformSettings()->previewProcessor() : nullptr;
    const bool rendering = (!m_previewObtained && preview && preview->isProcessing())
        || (!m_backgroundObtained && m_backgroundProc && m_backgroundProc->isProcessing());
    if (rendering) {
        std::weak_ptr<VXTransformConfigurator> weak = std::static_pointer_cast<VXTransformConfigurator>(shared_from_this());
        m_timer = base::Timer::scheduled(kPreparingTimeout, false, [weak](base::Timer&) {
            if (auto self = weak.lock())
                self->timeOut();
        });
        return;
    }
    m_finished = true;
    m_timedOut = true;
    // Late arrivals find the set-up finished and change nothing.
    m_backgroundProc = nullptr;
    finish(false, "the engine did not deliver the layer's pictures in time");
}

void VXTransformConfigurator::stopTimer()
{
    if (m_timer) {
        m_timer->invalidate();
        m_timer = nullptr;
    }
}
