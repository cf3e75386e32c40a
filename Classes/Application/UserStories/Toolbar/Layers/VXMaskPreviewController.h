#pragma once

#include "Common/VXViewController.h"

#include "Controls/ImageView.h"
#include "DispatchQueue.h"
#include "Image.h"

#include <atomic>
#include <memory>

class VXAbstractBackgroundView;
class VXImageLayerProtocol;

// Shows a layer's mask at thumbnail size; Shift-click switches the mask on and off.
class VXMaskImageView : public ui::ImageView {
public:
    using ui::ImageView::ImageView;

    std::shared_ptr<VXMainModelProtocol> mainModel() const { return m_mainModel.lock(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) { m_mainModel = model; }
    std::shared_ptr<VXImageLayerProtocol> associatedLayer() const { return m_layer.lock(); }
    void setAssociatedLayer(const std::shared_ptr<VXImageLayerProtocol>& layer);
    // A mask that is switched off shows the "off" picture; otherwise the image stays.
    void updateMaskImage();
    // Whether the view shows the "off" picture now.
    bool showsMaskOff() const { return m_showsOff; }
    void setImage(const gfx::Image& image);

    void mouseDown(const ui::Event& event) override;
    void rightMouseDown(const ui::Event& event) override;

private:
    std::weak_ptr<VXMainModelProtocol> m_mainModel;
    std::weak_ptr<VXImageLayerProtocol> m_layer;
    bool m_showsOff = false;
};

// The base of the rows that show a layer's mask thumbnail (32 × 20 points): the mask is
// rendered on a one-at-a-time background queue and shown on the main thread. Only the
// answer to the latest request is shown; a render that finishes after a newer request was
// made is dropped.
class VXMaskPreviewController : public VXViewController {
public:
    static constexpr double kThumbnailWidth = 32;
    static constexpr double kThumbnailHeight = 20;

    using VXViewController::VXViewController;
    ~VXMaskPreviewController() override;

    // Outlets.
    std::weak_ptr<VXAbstractBackgroundView> bgMaskView;
    std::weak_ptr<VXMaskImageView> maskImageView;

    virtual std::shared_ptr<VXImageLayerProtocol> layer() const { return m_maskLayer.lock(); }
    virtual void setLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) { m_maskLayer = layer; }
    virtual bool selected() const { return m_selected; }
    virtual void setSelected(bool selected);

    void updateMaskPreview();
    void updateMaskSelection();
    void addObserverMaskDidChangeEnabledStateForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer);
    // The number of mask renders asked for so far (each request supersedes the earlier ones).
    uint64_t maskRequestCount() const { return m_requestGeneration.load(); }
    // Shows a finished render when it answers the latest request (the main-thread step).
    void deliverMaskImage(uint64_t generation, const std::shared_ptr<VXImageLayerProtocol>& layer, const gfx::Image& image);

private:
    std::shared_ptr<base::DispatchQueue> queue();

    std::weak_ptr<VXImageLayerProtocol> m_maskLayer;
    std::weak_ptr<VXImageLayerProtocol> m_maskEnabledLayer;
    std::shared_ptr<base::DispatchQueue> m_queue;
    std::atomic<uint64_t> m_requestGeneration { 0 };
    bool m_selected = false;
};
