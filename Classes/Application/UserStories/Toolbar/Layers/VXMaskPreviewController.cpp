#include "VXMaskPreviewController.h"

#include "VXLayerMenuController.h"

#include "Application/Document/VXMainModelProtocol.h"

#include "Event.h"
#include "Modal/Menu.h"

#include <cstdlib>
#include "NotificationCenter.h"
#include "VXAbstractBackgroundView.h"
#include "VXCoreNotifications.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXLayerMaskProtocol.h"

namespace {

// The picture of a mask that is switched off: a grey frame crossed out.
gfx::Image maskOffImage()
{
    const int w = static_cast<int>(VXMaskPreviewController::kThumbnailWidth);
    const int h = static_cast<int>(VXMaskPreviewController::kThumbnailHeight);
    gfx::Image image(w, h, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            const bool cross = std::abs(x * h - y * w) < w || std::abs((w - 1 - x) * h - y * w) < w;
            image.setPixel(x, y, edge || cross ? gfx::Color(0.8, 0.25, 0.2, 1) : gfx::Color(0.3, 0.3, 0.3, 1));
        }
    return image;
}

} // namespace

void VXMaskImageView::setAssociatedLayer(const std::shared_ptr<VXImageLayerProtocol>& layer)
{
    if (layer == m_layer.lock())
        return;
    m_layer = layer;
    updateMaskImage();
}

void VXMaskImageView::setImage(const gfx::Image& image)
{
    m_showsOff = false;
    ui::ImageView::setImage(image);
}

void VXMaskImageView::updateMaskImage()
{
    auto layer = associatedLayer();
    if (layer && layer->hasMask() && !layer->maskEnabled()) {
        ui::ImageView::setImage(maskOffImage());
        m_showsOff = true;
    }
}

void VXMaskImageView::mouseDown(const ui::Event& event)
{
    ui::ImageView::mouseDown(event);
    if (!(event.modifierFlags() & 0x20000))
        return;
    if (auto layer = associatedLayer()) {
        layer->setMaskEnabled(!layer->maskEnabled());
        updateMaskImage();
    }
}

void VXMaskImageView::rightMouseDown(const ui::Event& event)
{
    auto commands = std::dynamic_pointer_cast<VXLayerDocumentCommandsProtocol>(mainModel());
    auto layer = associatedLayer();
    if (!commands || !layer)
        return;
    if (auto menu = commands->editMaskMenuForLayer(layer, 1))
        ui::Menu::popUpContextMenu(menu, event, std::static_pointer_cast<ui::View>(shared_from_this()));
}

VXMaskPreviewController::~VXMaskPreviewController() { base::NotificationCenter::defaultCenter().removeObserver(this); }

void VXMaskPreviewController::setSelected(bool selected)
{
    m_selected = selected;
    updateMaskSelection();
}

std::shared_ptr<base::DispatchQueue> VXMaskPreviewController::queue()
{
    if (!m_queue)
        m_queue = base::DispatchQueue::createSerial("mask thumbnail");
    return m_queue;
}

void VXMaskPreviewController::updateMaskSelection()
{
    auto bg = bgMaskView.lock();
    auto imageView = maskImageView.lock();
    if (!bg)
        return;
    const bool hasImage = imageView && !imageView->image().isEmpty();
    bg->setHidden(!(hasImage && selected()));
}

void VXMaskPreviewController::updateMaskPreview()
{
    // Every request supersedes the ones before it, queued or running.
    const uint64_t generation = ++m_requestGeneration;
    m_queue.reset();
    auto layer = this->layer();
    auto imageView = maskImageView.lock();
    if (!layer || !layer->hasMask()) {
        if (imageView)
            imageView->setImage({});
        updateMaskSelection();
        return;
    }
    if (!layer->maskEnabled()) {
        if (imageView) {
            imageView->setAssociatedLayer(layer);
            imageView->updateMaskImage();
        }
        updateMaskSelection();
        return;
    }
    auto mask = layer->mask();
    auto processor = layer->processor();
    std::weak_ptr<VXMaskPreviewController> weakSelf = std::static_pointer_cast<VXMaskPreviewController>(shared_from_this());
    queue()->async([weakSelf, layer, mask, processor, generation] {
        gfx::Image picture;
        if (mask) {
            auto image = mask->getMaskImageWithBackgroundColor(gfx::Color(0, 0, 0, 1), gfx::Color(1, 1, 1, 1),
                                                               gfx::Size(kThumbnailWidth, kThumbnailHeight));
            const int orientation = processor ? processor->orientation() : 1;
            if (image && orientation != 1)
                image = image->imageByApplyingOrientation(orientation);
            if (image)
                picture = image->CGImage();
        }
        base::DispatchQueue::main()->async([weakSelf, layer, picture, generation] {
            if (auto self = weakSelf.lock())
                self->deliverMaskImage(generation, layer, picture);
        });
    });
}

void VXMaskPreviewController::deliverMaskImage(uint64_t generation, const std::shared_ptr<VXImageLayerProtocol>& layer,
                                               const gfx::Image& image)
{
    // A render asked for before the latest request answers a question no longer asked.
    if (generation != m_requestGeneration.load())
        return;
    auto imageView = maskImageView.lock();
    if (imageView) {
        if (!image.isEmpty() && layer && layer->hasMask() && layer->maskEnabled())
            imageView->setImage(image);
        else
            imageView->setImage({});
    }
    updateMaskSelection();
}

void VXMaskPreviewController::addObserverMaskDidChangeEnabledStateForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer)
{
    auto& center = base::NotificationCenter::defaultCenter();
    if (auto old = m_maskEnabledLayer.lock())
        center.removeObserver(this, VXLayerMaskDidChangeEnabledStateNotification, old);
    m_maskEnabledLayer = layer;
    if (layer)
        center.addObserver(this, VXLayerMaskDidChangeEnabledStateNotification, layer,
                           [this](const base::Notification&) { updateMaskPreview(); });
}
