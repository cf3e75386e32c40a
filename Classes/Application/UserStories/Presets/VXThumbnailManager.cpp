#include "VXThumbnailManager.h"

#include "Common/VXGeometry.h"
#include "Common/VXImageCache.h"
#include "DispatchQueue.h"
#include "RunLoop.h"
#include "Timer.h"
#include "UUID.h"
#include "VXCoreInjectorService.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXImageProtocol.h"
#include "VXLayerManager.h"
#include "VXNCropDescription.h"
#include "VXPresetModelProtocol.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

struct VXThumbnailManager::Operation {
    std::atomic<bool> cancelled { false };
    std::vector<std::shared_ptr<VXImageLayerProtocol>> filters;
    gfx::Size fitSize;
    std::string cacheKey;
    ImageCompletion completion;
};

namespace {

// The orientation that turns a picture shown with orientation back into its stored form.
int inverseOrientation(int orientation)
{
    if (orientation == 6)
        return 8;
    if (orientation == 8)
        return 6;
    return orientation;
}

// A name for an engine object that no other object ever gets, in this run or another: the
// image cache outlives both objects and runs, and a freed object's address is soon reused.
std::string identityOf(const char* kind, const std::shared_ptr<const void>& object)
{
    if (!object)
        return std::string("<") + kind + ": none>";
    struct Entry {
        std::weak_ptr<const void> object;
        std::string name;
    };
    static std::mutex mutex;
    static std::map<const void*, Entry> names;
    std::lock_guard lock(mutex);
    for (auto it = names.begin(); it != names.end();)
        it = it->second.object.expired() ? names.erase(it) : std::next(it);
    auto& entry = names[object.get()];
    if (entry.object.expired() || entry.object.lock() != object) {
        entry.object = object;
        entry.name = std::string("<") + kind + ": " + base::makeUUIDString() + ">";
    }
    return entry.name;
}

} // namespace

VXThumbnailManager::VXThumbnailManager(const std::shared_ptr<VXThumbnailManagerDelegate>& delegate,
                                       std::shared_ptr<VXImageCache> cache)
    : m_delegate(delegate)
    , m_cache(cache ? std::move(cache) : VXImageCache::globalCache())
{
}

VXThumbnailManager::~VXThumbnailManager()
{
    for (const auto& weak : m_operations)
        if (auto operation = weak.lock())
            operation->cancelled = true;
    if (m_refreshThumbnailsTimer)
        m_refreshThumbnailsTimer->invalidate();
    if (m_thumbGenerationQueue)
        m_thumbGenerationQueue->cancel();
}

std::shared_ptr<VXImageProcessorProtocol> VXThumbnailManager::presetProcessor() const
{
    std::lock_guard lock(m_processorMutex);
    return m_presetProcessor;
}

void VXThumbnailManager::setPresetProcessor(std::shared_ptr<VXImageProcessorProtocol> processor)
{
    std::lock_guard lock(m_processorMutex);
    m_presetProcessor = std::move(processor);
}

bool VXThumbnailManager::isAboutToUpdate() const
{
    return m_refreshThumbnailsTimer != nullptr;
}

void VXThumbnailManager::updateThumbnails(bool clear)
{
    std::weak_ptr<VXThumbnailManager> weakSelf = std::static_pointer_cast<VXThumbnailManager>(shared_from_this());
    auto next = [weakSelf] {
        base::DispatchQueue::main()->async([weakSelf] {
            if (auto self = weakSelf.lock())
                self->scheduleCountdown();
        });
    };
    if (clear) {
        // Renders still in flight are dropped on delivery once their processor is gone.
        setPresetProcessor(nullptr);
        m_cache->clearCacheWithCompletion(next);
    } else {
        next();
    }
}

void VXThumbnailManager::scheduleCountdown()
{
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->thumbnailManagerShouldDiscardPreviousUpdate(*this)) {
        // Forgotten, not stopped: a countdown already running still ends once.
        m_refreshThumbnailsTimer.reset();
        return;
    }
    if (m_refreshThumbnailsTimer)
        m_refreshThumbnailsTimer->invalidate();
    std::weak_ptr<VXThumbnailManager> weakSelf = std::static_pointer_cast<VXThumbnailManager>(shared_from_this());
    m_refreshThumbnailsTimer = base::Timer::scheduled(kRefreshDelay, false, [weakSelf](base::Timer&) {
        if (auto self = weakSelf.lock())
            self->countdownEnded();
    });
}

void VXThumbnailManager::countdownEnded()
{
    if (auto delegate = m_delegate.lock())
        delegate->thumbnailManagerWillBeginUpdate(*this);
    refresh();
    cancelThumbnails();
}

void VXThumbnailManager::cancelThumbnails()
{
    if (m_refreshThumbnailsTimer)
        m_refreshThumbnailsTimer->invalidate();
    m_refreshThumbnailsTimer.reset();
}

void VXThumbnailManager::refresh()
{
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->thumbnailManagerShouldBeginUpdate(*this))
        return;
    for (const auto& weak : m_operations)
        if (auto operation = weak.lock())
            operation->cancelled = true;
    m_operations.clear();
    auto processor = delegate ? delegate->thumbnailManagerWantsImageProcessor(*this) : nullptr;
    if (!processor)
        return;
    std::weak_ptr<VXThumbnailManager> weakSelf = std::static_pointer_cast<VXThumbnailManager>(shared_from_this());
    processor->obtainCopyAndDisableShowMask(true, [weakSelf](std::shared_ptr<VXImageProcessorProtocol> copy) {
        auto self = weakSelf.lock();
        if (!self || !copy)
            return;
        // The copy only ever renders thumbnails: nothing about it concerns the panels.
        copy->setNotify(false);
        if (auto layer = copy->activeLayer()) {
            layer->setMaskEnabled(false);
            layer->setAmount(1.0);
        }
        self->setPresetProcessor(copy);
        if (auto delegate = self->m_delegate.lock())
            delegate->thumbnailManagerDidFinishUpdate(*self);
    });
}

void VXThumbnailManager::createThumbnailFromLayers(std::vector<std::shared_ptr<VXImageLayerProtocol>> filters,
                                                   const gfx::Size& fitSize, const std::string& cacheKey,
                                                   ImageCompletion completion)
{
    if (m_cache->hasCacheForKey(cacheKey)) {
        const gfx::Image cached = m_cache->imageForKey(cacheKey);
        if (!cached.isEmpty()) {
            const auto processor = presetProcessor();
            const gfx::Image image = imageByRotatingImage(cached, processor ? processor->orientation() : 1, fitSize);
            if (completion && !image.isEmpty())
                completion(image);
            return;
        }
    }
    auto operation = std::make_shared<Operation>();
    operation->filters = std::move(filters);
    operation->fitSize = fitSize;
    operation->cacheKey = cacheKey;
    operation->completion = std::move(completion);
    m_operations.erase(std::remove_if(m_operations.begin(), m_operations.end(),
                                      [](const std::weak_ptr<Operation>& op) { return op.expired(); }),
                       m_operations.end());
    m_operations.push_back(operation);
    if (!m_thumbGenerationQueue)
        m_thumbGenerationQueue = base::DispatchQueue::createSerial("VXThumbnailManager.thumbGenerationQueue");
    std::weak_ptr<VXThumbnailManager> weakSelf = std::static_pointer_cast<VXThumbnailManager>(shared_from_this());
    // The queue holds the operation until it ran; the manager only watches it.
    m_thumbGenerationQueue->async([weakSelf, operation] {
        if (operation->cancelled)
            return;
        if (auto self = weakSelf.lock())
            self->runOperation(operation);
    });
}

void VXThumbnailManager::runOperation(const std::shared_ptr<Operation>& operation)
{
    const auto processor = presetProcessor();
    if (!processor)
        return;
    const auto layer = processor->activeLayer();
    if (!layer)
        return;
    const auto previous = layer->subLayers();
    for (const auto& filter : previous)
        layer->removeLayer(filter);
    for (const auto& filter : operation->filters)
        layer->addLayer(filter);

    gfx::Size whole = processor->canvasSize();
    if (auto crop = processor->cropDescription(); crop && !crop->isIdentity())
        whole = crop->cropRect().size;
    const int orientation = processor->orientation();
    const double fitSide = 0.5 * std::max(operation->fitSize.width, operation->fitSize.height);
    const double shortSide = std::min(whole.width, whole.height);
    if (shortSide > 0 && fitSide > 0) {
        const double scale = shortSide / fitSide;
        const gfx::Size renderSize { whole.width / scale, whole.height / scale };
        ++m_renderCount;
        std::weak_ptr<VXThumbnailManager> weakSelf = std::static_pointer_cast<VXThumbnailManager>(shared_from_this());
        std::weak_ptr<Operation> weakOperation = operation;
        processor->processImageRect(
            gfx::Rect { 0, 0, whole.width, whole.height }, renderSize, false,
            [weakSelf, weakOperation, processor, orientation](std::shared_ptr<VXImageProtocol> image,
                                                              std::shared_ptr<VXImageProtocol>,
                                                              std::shared_ptr<VXImageProtocol>, gfx::Rect, gfx::Size) {
                auto operation = weakOperation.lock();
                if (!operation || operation->cancelled || !image)
                    return;
                // The engine renders upright; the cache keeps the picture as stored so that
                // a change of orientation alone needs no new render.
                auto stored = orientation != 1 ? image->imageByApplyingOrientation(inverseOrientation(orientation)) : image;
                if (!stored)
                    return;
                gfx::Image picture = stored->CGImage();
                base::DispatchQueue::main()->async([weakSelf, operation, processor, orientation, picture] {
                    auto self = weakSelf.lock();
                    if (!self || self->presetProcessor() != processor || operation->cancelled)
                        return;
                    self->m_cache->setImage(picture, operation->cacheKey);
                    const gfx::Image delivered = imageByRotatingImage(picture, orientation, operation->fitSize);
                    if (operation->completion && !delivered.isEmpty())
                        operation->completion(delivered);
                });
            });
    }

    for (const auto& filter : operation->filters)
        layer->removeLayer(filter);
    for (const auto& filter : previous)
        layer->addLayer(filter);
}

gfx::Image VXThumbnailManager::imageByRotatingImage(const gfx::Image& image, int orientation, const gfx::Size& fitSize)
{
    if (image.isEmpty())
        return {};
    base::Value params = base::Value::Dictionary();
    params.set("NSImageKey", base::Value(std::static_pointer_cast<base::Object>(VXBitmapObject::create(image))));
    auto engineImage
        = std::dynamic_pointer_cast<VXImageProtocol>(VXCoreInjectorService::makeInstanceByProtocol("VXImageProtocol", params));
    if (!engineImage)
        return {};
    if (orientation != 1)
        if (auto oriented = engineImage->imageByApplyingOrientation(orientation))
            engineImage = oriented;
    const gfx::Size size = engineImage->size();
    const gfx::Rect rect = CGRectFit(size.width, size.height, fitSize.width, fitSize.height);
    if (rect.size.width <= 0 || rect.size.height <= 0)
        return {};
    auto tile = engineImage->tileForRect(rect, fitSize);
    return tile ? tile->CGImage() : gfx::Image {};
}

std::string VXThumbnailManager::cacheKeyForPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                                  const std::shared_ptr<VXImageProcessorProtocol>& processor)
{
    if (!preset)
        return {};
    const auto original = processor ? processor->originalImage() : nullptr;
    const auto layer = processor ? processor->activeLayer() : nullptr;
    return identityOf("VXImage", original) + "-" + identityOf("VXImageLayer", layer) + "-" + preset->uuid() + "-"
        + preset->groupIdentifier();
}

void VXThumbnailManager::thumbnailForPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                            const std::shared_ptr<VXImageProcessorProtocol>& documentProcessor,
                                            ImageCompletion completion)
{
    if (!preset)
        return;
    const std::string key = cacheKeyForPreset(preset, documentProcessor);
    auto filters = VXLayerManager::createLayersWithPreset(preset, presetProcessor(), true);
    createThumbnailFromLayers(std::move(filters), { kThumbnailWidth, kThumbnailHeight }, key, std::move(completion));
}
