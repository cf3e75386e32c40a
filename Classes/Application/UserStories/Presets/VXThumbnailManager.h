#pragma once

#include "Geometry.h"
#include "Image.h"
#include "Object.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace base {
class DispatchQueue;
class Timer;
}
class VXImageCache;
class VXImageLayerProtocol;
class VXImageProcessorProtocol;
class VXPresetModelProtocol;
class VXThumbnailManager;

// What the presets strip tells the thumbnail manager; every answer has a default.
class VXThumbnailManagerDelegate {
public:
    virtual ~VXThumbnailManagerDelegate() = default;
    // May a pending countdown be restarted by a new request.
    virtual bool thumbnailManagerShouldDiscardPreviousUpdate(VXThumbnailManager&) { return true; }
    // May a refresh start now.
    virtual bool thumbnailManagerShouldBeginUpdate(VXThumbnailManager&) { return true; }
    // A countdown has ended.
    virtual void thumbnailManagerWillBeginUpdate(VXThumbnailManager&) { }
    // The processor whose copy the thumbnails render on.
    virtual std::shared_ptr<VXImageProcessorProtocol> thumbnailManagerWantsImageProcessor(VXThumbnailManager&)
    {
        return nullptr;
    }
    // A new presetProcessor is ready: the strip asks its visible cells for thumbnails again.
    virtual void thumbnailManagerDidFinishUpdate(VXThumbnailManager&) { }
};

// Renders what each preset would do to the current picture, one render at a time on a
// copy of the document's processor, after a short quiet period, and keeps every render
// in the image cache so that scrolling and reloading the strip render nothing again.
//
// The cache holds the render as the picture is stored (before orientation) and uncropped
// to the strip's aspect; orientation and the fit crop are applied on every delivery.
class VXThumbnailManager : public base::Object {
public:
    using ImageCompletion = std::function<void(const gfx::Image& image)>;

    // The quiet period between the last request and the refresh.
    static constexpr double kRefreshDelay = 0.2;
    // The size thumbnails are delivered at: twice the strip's 225 × 150 point cell.
    static constexpr double kThumbnailWidth = 450;
    static constexpr double kThumbnailHeight = 300;

    // Uses the global image cache unless another is given.
    explicit VXThumbnailManager(const std::shared_ptr<VXThumbnailManagerDelegate>& delegate,
                                std::shared_ptr<VXImageCache> cache = nullptr);
    ~VXThumbnailManager() override;

    std::shared_ptr<VXThumbnailManagerDelegate> delegate() const { return m_delegate.lock(); }
    // The copy thumbnails render on; none before the first refresh and during a clearing one.
    std::shared_ptr<VXImageProcessorProtocol> presetProcessor() const;
    const std::shared_ptr<VXImageCache>& cache() const { return m_cache; }

    // Asks for a refresh after the quiet period; clear drops every cached thumbnail first.
    void updateThumbnails(bool clear);
    // Stops and forgets the pending countdown.
    void cancelThumbnails();
    bool isAboutToUpdate() const;

    // Delivers the thumbnail for the filters (built for presetProcessor) at fitSize:
    // synchronously from the cache, else after a render in the background. The completion
    // runs at most once, on the main thread; never when the render is dropped.
    void createThumbnailFromLayers(std::vector<std::shared_ptr<VXImageLayerProtocol>> filters, const gfx::Size& fitSize,
                                   const std::string& cacheKey, ImageCompletion completion);

    // The image with the EXIF orientation applied (1 = upright), then the largest centred
    // part of fitSize's aspect scaled to exactly fitSize. Empty for an empty image.
    static gfx::Image imageByRotatingImage(const gfx::Image& image, int orientation, const gfx::Size& fitSize);

    // The cache key of a preset's thumbnail on a document processor: its original picture,
    // its active layer, the preset's uuid and group.
    static std::string cacheKeyForPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                         const std::shared_ptr<VXImageProcessorProtocol>& processor);
    // A cell's request: the preset's filters built for presetProcessor, delivered at
    // 450 × 300 under the preset's key on documentProcessor.
    void thumbnailForPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                            const std::shared_ptr<VXImageProcessorProtocol>& documentProcessor,
                            ImageCompletion completion);

    // How many renders have been started.
    int renderCount() const { return m_renderCount.load(); }

private:
    struct Operation;

    void scheduleCountdown();
    void countdownEnded();
    void refresh();
    void setPresetProcessor(std::shared_ptr<VXImageProcessorProtocol> processor);
    void runOperation(const std::shared_ptr<Operation>& operation);

    std::weak_ptr<VXThumbnailManagerDelegate> m_delegate;
    std::shared_ptr<VXImageCache> m_cache;
    mutable std::mutex m_processorMutex; // presetProcessor is read by the render thread
    std::shared_ptr<VXImageProcessorProtocol> m_presetProcessor;
    std::shared_ptr<base::Timer> m_refreshThumbnailsTimer;
    std::shared_ptr<base::DispatchQueue> m_thumbGenerationQueue;
    std::vector<std::weak_ptr<Operation>> m_operations;
    std::atomic<int> m_renderCount { 0 };
};
