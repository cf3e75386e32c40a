// The image view's pictures: the low-resolution cropped image, the processed preview of the
// visible region, the uncropped original; region updates and tiles drawn through the delegate.

#include "Application/UserStories/Preview/Views/VXImageView.h"

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCropLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXOriginalImageLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXPreviewLayer.h"

#include "GraphicsContext.h"
#include "Window.h"

#include <cmath>

// --- Receiving images

void VXImageView::configureForOriginalImage(const ImageRef& image)
{
    if (!image) {
        m_originalImageLayer->setContentsWhenShown(nullptr);
        RunNoAnimationBlock([&] { m_croppedImageLayer->setContents({}); });
        m_croppedPreview = nullptr;
        return;
    }
    m_croppedImageLayer->resetPreviuosParameters();
    m_previewImage = nullptr;
    auto& layer = *m_originalImageLayer;
    // Only crop mode shows the original: drawn into the layer when crop mode begins (of a
    // picture just opened, from what is decoded already, not a full-size decode), until
    // the render of the uncropped picture takes its place.
    layer.setContentsWhenShown([image] { return image->standInImage(); });
    RunNoAnimationBlock([&] {
        layer.setContents({});
        layer.setOBounds(ui::Rect(0, 0, image->imageWidth(), image->imageHeight()));
        layer.setOTransform(ui::Transform3D::identity());
        layer.setPosition(m_rotatingLayer->bounds().center());
        layer.setHidden(m_mode != ModeCrop);
    });
    if (m_mode == ModeCrop)
        RunNoAnimationBlock([&] { layer.showWaitingContents(); });
    addShadowPath(layer);
}

void VXImageView::configureForImage(const ImageRef& image, ui::Size size, const ImageRef& preview, const CropRef& cropDescription,
                                    bool /*display*/, bool preserveScale)
{
    if (!image)
        return;
    setCropDescription(cropDescription);
    auto& layer = *m_croppedImageLayer;
    // A canvas that shows no picture yet has no zoom to keep.
    if (preserveScale && layer.oBounds().isEmpty())
        preserveScale = false;
    if (!preserveScale)
        layer.resetPreviuosParameters();
    m_previewImage = nullptr;
    RunNoAnimationBlock([&] { layer.setContents({}); });
    m_croppedPreview = nullptr;
    if (!preserveScale) {
        RunNoAnimationBlock([&] {
            layer.setOTransform(ui::Transform3D::identity());
            layer.setOBounds(ui::Rect(0, 0, std::trunc(size.width), std::trunc(size.height)));
            layer.setPosition(m_rotatingLayer->bounds().center());
        });
        fitToContainerAnimated(false);
    }
    if (preview) {
        RunNoAnimationBlock([&] { layer.setContents(preview->CGImage()); });
        m_croppedPreview = preview;
    } else {
        drawLayerSynchronously(layer);
    }
    addShadowPath(layer);
    adjustAvailableScales();
}

void VXImageView::setPreviewImage(const ImageRef& image)
{
    setPreviewImage(image, ui::Rect());
}

void VXImageView::setPreviewImage(const ImageRef& image, ui::Rect changedRect)
{
    m_previewImage = image;
    RunNoAnimationBlock([&] {
        if (!image)
            hidePreviewLayer();
        else
            setPreviewLayerImage(image, changedRect);
    });
    if (changedRect == ui::Rect()) {
        // A whole render that arrives during a pan or crop drag waits for the drag's end.
        if (!(m_dragging && m_mode != ModeDraw))
            showPreviewLayer();
    }
}

void VXImageView::setPreviewLayerImage(const ImageRef& image)
{
    setPreviewLayerImage(image, ui::Rect());
}

void VXImageView::setPreviewLayerImage(const ImageRef& image, ui::Rect rect)
{
    // A whole render drawn at the geometry it will be shown at.
    if (rect == ui::Rect() && previewLayerHidden())
        RunNoAnimationBlock([&] { adjustPreviewLayerGeometry(*m_previewLayer); });
    m_previewLayer->updateWithImage(image, rect);
}

void VXImageView::setProcessedCroppedLowRes(const ImageRef& image)
{
    setProcessedCroppedLowRes(image, false);
}

void VXImageView::setProcessedCroppedLowRes(const ImageRef& image, bool afterTransform)
{
    if (afterTransform && m_transformedImageBackgroundLayer)
        m_transformedImageBackgroundLayer->removeFromSuperlayer();
    RunNoAnimationBlock([&] { m_croppedImageLayer->setContents(image ? image->CGImage() : gfx::Image()); });
    m_croppedPreview = image;
}

void VXImageView::setProcessedNotCroppedLowResImage(const ImageRef& image)
{
    m_processedNotCropedLowResImage = image;
    m_originalImageLayer->setContentsWhenShown(nullptr);
    RunNoAnimationBlock([&] { m_originalImageLayer->setContents(image ? image->CGImage() : gfx::Image()); });
}

void VXImageView::setCompareVisible(bool visible)
{
    auto d = delegate();
    if (m_mode == ModeCrop) {
        ImageRef original = d ? d->originalPreviewImageForImageView(*this) : nullptr;
        if (!original)
            return;
        ImageRef shown = visible ? original : m_processedNotCropedLowResImage;
        RunNoAnimationBlock([&] { m_originalImageLayer->setContents(shown ? shown->CGImage() : gfx::Image()); });
        return;
    }
    if (visible) {
        showPreviewLayer();
        if (ImageRef original = d ? d->originalPreviewImageForImageView(*this) : nullptr)
            setPreviewLayerImage(original);
        return;
    }
    if (!m_previewImage) {
        hidePreviewLayer();
    } else {
        showPreviewLayer();
        setPreviewLayerImage(m_previewImage);
    }
}

// --- Showing the processed preview

bool VXImageView::previewLayerHidden() const
{
    return !m_previewLayer->superlayer();
}

void VXImageView::showPreviewLayer()
{
    if (m_croppedImageLayer->isAnimating() || m_mode == ModeCrop || !m_previewImage) {
        hidePreviewLayer();
        return;
    }
    RunNoAnimationBlock([&] {
        if (previewLayerHidden()) {
            adjustPreviewLayerGeometry(*m_previewLayer);
            if (m_maskPreviewLayer->superlayer() == m_rotatingLayer)
                m_rotatingLayer->insertSublayerBelow(m_previewLayer, m_maskPreviewLayer);
            else
                m_rotatingLayer->addSublayer(m_previewLayer);
            addShadowPath(*m_previewLayer);
        }
    });
    validateCroppedImageLayer();
}

void VXImageView::hidePreviewLayer()
{
    if (!previewLayerHidden())
        RunNoAnimationBlock([&] { m_previewLayer->removeFromSuperlayer(); });
    validateCroppedImageLayer();
}

void VXImageView::validateCroppedImageLayer()
{
    RunNoAnimationBlock([&] { m_croppedImageLayer->setHidden(!previewLayerHidden() || m_mode == ModeCrop); });
}

void VXImageView::adjustPreviewLayerGeometry(ui::Layer& layer)
{
    ui::Size v = m_croppedImageLayer->visibleSize();
    ui::Rect o = m_croppedImageLayer->overlayerFrame();
    if (!(v.width > 0 && v.height > 0))
        return;
    if (o.width() / v.width == 0.5 && o.height() / v.height == 0.5) {
        layer.setTransform(ui::Transform3D::identity());
        layer.setContentsScale(m_croppedImageLayer->contentsScale());
        layer.setFrame(o);
        return;
    }
    ui::Point a = layer.anchorPoint();
    layer.setBounds(ui::Rect(0, 0, v.width, v.height));
    layer.setPosition({ o.minX() * a.x + o.maxX() * (1 - a.x), o.minY() * a.y + o.maxY() * (1 - a.y) });
    layer.setTransform(ui::Transform3D::scale(o.width() / v.width, o.height() / v.height, 1));
    layer.setContentsScale(1.0);
}

void VXImageView::regionDidChange()
{
    auto& layer = *m_croppedImageLayer;
    if (layer.isParametersNotChange()) {
        RunNoAnimationBlock([&] { showPreviewLayer(); });
        return;
    }
    if (m_mode == ModeCrop)
        return;
    auto other = syncView();
    if (m_sendingSyncEvents && other && other->superview())
        other->regionDidChange();
    m_previewImage = nullptr;
    hidePreviewLayer();
    hideMaskPreviewLayer();
    if (auto d = delegate())
        d->imageViewDidUpdateRegion(*this, croppedImageRegion(), croppedImageScale() * viewContentsScale());
    layer.updatePreviuosParameters();
}

void VXImageView::validateCroppedImageLayerContents()
{
    RunNoAnimationBlock([&] {
        if (!m_croppedPreview) {
            drawLayerSynchronously(*m_croppedImageLayer);
        } else {
            m_croppedImageLayer->setContents({});
            m_croppedImageLayer->setContents(m_croppedPreview->CGImage());
            if (m_transformedImageBackgroundLayer && m_transformedImageBackgroundLayer->superlayer())
                m_transformedImageBackgroundLayer->removeFromSuperlayer();
        }
    });
}

void VXImageView::hideMaskPreviewLayer()
{
    RunNoAnimationBlock([&] {
        if (m_maskPreviewLayer->superlayer())
            m_maskPreviewLayer->removeFromSuperlayer();
        if (m_lowResMaskPreviewLayer->superlayer())
            m_lowResMaskPreviewLayer->removeFromSuperlayer();
    });
}

void VXImageView::validateMaskPreviewLayerVisibility()
{
    // The mask overlays come back with the next mask render.
}

// --- Drawing

void VXImageView::drawLayerSynchronously(ui::Layer& layer)
{
    // Only a layer with an image to show asks for tiles.
    if (layer.bounds().isEmpty())
        return;
    // Drawn at the size it is shown at, never above its own resolution: a canvas a few
    // hundred pixels wide has no use for a drawing of the picture at the layer's full
    // bounds, which costs a large render and its memory before the first frame. The
    // contents stretch over the bounds; a later draw at a larger zoom is sharper again.
    const double scale = layer.contentsScale();
    const ui::Transform3D t = layer.transform();
    const double shown = std::hypot(t.m11, t.m12) * scale;
    const bool reduced = std::isfinite(shown) && shown > 0 && shown < scale;
    if (reduced)
        layer.setContentsScale(shown);
    layer.setDelegate(selfAsLayerDelegate());
    layer.setNeedsDisplay();
    layer.displayIfNeeded();
    layer.setDelegate(nullptr);
    if (reduced)
        layer.setContentsScale(scale);
}

void VXImageView::drawLayerInContext(ui::Layer& layer, gfx::GraphicsContext& context)
{
    double cs = layer.contentsScale();
    bool original = &layer == m_originalImageLayer.get();
    if (original || &layer == m_croppedImageLayer.get()) {
        auto& tiled = static_cast<VXRestrictedBoundsLayer&>(layer);
        double m = original ? m_originalImageLayer->transform().m11 : m_croppedImageLayer->transform().m11;
        gfx::Interpolation quality = m * cs < 1 ? gfx::Interpolation::High : gfx::Interpolation::None;
        context.setAntialiasing(true);
        ui::Rect r = context.clipBoundingBox().intersection(layer.bounds());
        if (r.isNull() || r.isEmpty())
            return;
        ui::Size n { std::round(r.width() * cs), std::round(r.height() * cs) };
        ui::Rect region = tiled.convertRectToOriginal(r);
        auto d = delegate();
        ImageRef tile = d ? d->imageViewTileForRect(*this, region, n, original) : nullptr;
        if (tile)
            context.drawImage(tile->CGImage(), r, 1.0, quality);
        return;
    }
    if (&layer == m_cropLayer.get())
        m_cropLayer->drawGrid(context, *m_originalImageLayer);
}

gfx::Image VXImageView::lensImageForPoint(ui::Point p, ui::Size s)
{
    auto w = window();
    if (!w || !frameForImageVisiblePart().contains(p))
        return {};
    double f = w->backingScaleFactor();
    double pw = s.width / f, ph = s.height / f;
    ui::Rect area(p.x - std::trunc(pw * 0.5), p.y - std::trunc(ph * 0.5), pw, ph);
    ui::Rect inWindow = convertRectToView(area, nullptr);
    gfx::Image shot = w->snapshot();
    double windowHeight = w->frame().height();
    gfx::IntRect pixels { int(std::lround(inWindow.x() * f)), int(std::lround((windowHeight - inWindow.maxY()) * f)),
                          int(std::lround(s.width)), int(std::lround(s.height)) };
    return shot.cropped(pixels);
}

void VXImageView::viewDidMoveToSuperview()
{
    VXMouseEventTrackingView::viewDidMoveToSuperview();
    if (superview())
        return;
    RunNoAnimationBlock([&] {
        m_originalImageLayer->setContents({});
        m_croppedImageLayer->setContents({});
    });
    m_originalImageLayer->setContentsWhenShown(nullptr);
    m_croppedPreview = nullptr;
    m_previewLayer->updateWithImage(nullptr, ui::Rect());
    m_previewImage = nullptr;
}
