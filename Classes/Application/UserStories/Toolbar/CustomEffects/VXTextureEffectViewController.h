#pragma once

#include "VXCustomEffectViewController.h"

#include "Application/UserStories/Toolbar/EffectControls/VXParamSliderView.h"

#include "DispatchQueue.h"
#include "Image.h"
#include "VXAbstractBackgroundView.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>

class VXButton;

namespace ui {
class ProgressIndicator;
}

// The dark plate that shows the texture's thumbnail, fitted and centred.
class VXTextureThumbnailView : public VXAbstractBackgroundView {
public:
    using VXAbstractBackgroundView::VXAbstractBackgroundView;
    const gfx::Image& image() const { return m_image; }
    void setImage(const gfx::Image& image);
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    gfx::Image m_image;
};

// The texture overlay panel: the user picks an image file as the texture and sees a
// thumbnail of it with the chosen flips, and sets how strongly and at what zoom it lies
// over the photograph. The file is copied into the document's texture cache before its
// path is stored in the "Texture" parameter. Thumbnails are made one at a time off the
// main thread; a request overtaken by a newer one before it started is skipped.
class VXTextureEffectViewController : public VXCustomEffectViewController {
public:
    static constexpr const char* kTextureDirURLKey = "VXTextureParamDirURL";
    static constexpr double kMinimumTextureSide = 50;

    VXTextureEffectViewController();
    ~VXTextureEffectViewController() override;

    // Outlets.
    std::weak_ptr<VXParamSliderView> amountSlider;
    std::weak_ptr<VXParamSliderView> zoomSlider;
    std::weak_ptr<VXButton> keepAspectRatioButton;
    std::weak_ptr<VXButton> flipHButton;
    std::weak_ptr<VXButton> flipVButton;
    std::weak_ptr<VXButton> chooseTextureButton;
    std::weak_ptr<VXTextureThumbnailView> textureView;
    std::weak_ptr<ui::ProgressIndicator> progress;

    void viewDidLoad() override;
    void setEffect(const std::shared_ptr<VXImageEffectProtocol>& effect);
    void configureView();
    void updateUI();
    void configureSlider(const std::shared_ptr<VXParamSliderView>& slider,
                         const std::shared_ptr<VXEffectParameterProtocol>& parameter);
    std::shared_ptr<VXEffectParameterProtocol> parameter(const std::string& identifier) const;

    // Actions.
    void onChooseTexture(ui::Control& sender);
    void keepAspectRatioPressed(ui::Control& sender);
    void flipHPressed(ui::Control& sender);
    void flipVPressed(ui::Control& sender);
    // What the open panel's answer does: an OK with the chosen file caches and stores it
    // (after the size check); any answer unpushes the choose button.
    void textureChosen(int response, const std::string& path);

    void effectParameterDidChange(const base::Notification& notification) override;
    void effectDidResetParams(const base::Notification& notification) override;

    // Makes the thumbnail for the current texture on the panel's queue.
    void updateTextureImage();
    void showProgress();
    void hideProgress();
    long long progressRequestsCount() const { return m_progressRequestsCount; }
    // How many times a texture file was read for a thumbnail (flips reuse the last one).
    int thumbnailReads() const { return m_cache->reads.load(); }

    ui::Size preferredContentSize() override { return { 293, 188 }; }

private:
    struct Operation {
        std::atomic<bool> cancelled { false };
    };
    // The last thumbnail made (unflipped) and its file. Only the thumbnail operations touch
    // it, one at a time on the queue; they hold it, never the panel, off the main thread.
    struct PreviewCache {
        gfx::Image preview;
        std::string lastPath;
        std::atomic<int> reads { 0 };
    };
    void setToggleValue(const std::string& identifier, ui::Control& sender);
    std::string loadTextureTitle() const;

    std::map<std::string, std::shared_ptr<VXEffectParameterProtocol>> m_parametersDictionary;
    std::shared_ptr<base::DispatchQueue> m_updateTextureQueue;
    std::shared_ptr<Operation> m_updateTextureOperation;
    long long m_progressRequestsCount = 0;
    std::shared_ptr<PreviewCache> m_cache = std::make_shared<PreviewCache>();
    bool m_loaded = false;
};
