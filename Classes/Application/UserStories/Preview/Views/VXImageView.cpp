#include "Application/UserStories/Preview/Views/VXImageView.h"

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCropLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXOriginalImageLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXPreviewLayer.h"

#include "DispatchQueue.h"
#include "Path.h"
#include "Window.h"

#include <algorithm>
#include <cmath>
#include <numbers>

VXImageView::VXImageView(ui::Rect frame)
    : VXMouseEventTrackingView(frame)
{
}

VXImageView::~VXImageView()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
    removeCropMonitor();
}

std::shared_ptr<VXImageView> VXImageView::create(ui::Rect frame)
{
    auto view = std::make_shared<VXImageView>(frame);
    view->commonInit();
    return view;
}

std::shared_ptr<ui::LayerDelegate> VXImageView::selfAsLayerDelegate()
{
    return std::shared_ptr<ui::LayerDelegate>(self<VXImageView>(), static_cast<ui::LayerDelegate*>(this));
}

std::shared_ptr<ui::AnimationDelegate> VXImageView::selfAsAnimationDelegate()
{
    return std::shared_ptr<ui::AnimationDelegate>(self<VXImageView>(), static_cast<ui::AnimationDelegate*>(this));
}

void VXImageView::commonInit()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_navigationEnabled = true;

    m_cropLayer = std::make_shared<VXCropLayer>();
    m_cropLayer->setDelegate(selfAsLayerDelegate());

    setWantsLayer(true);
    m_orientation = 1;

    m_rotatingLayer = ui::Layer::create();
    m_rotatingLayer->name = "rotating";
    RunNoAnimationBlock([&] { viewLayer()->addSublayer(m_rotatingLayer); });
    adjustRotatingLayerGeometry();
    m_lastRotatingBounds = m_rotatingLayer->bounds();

    m_originalImageLayer = std::make_shared<VXOriginalImageLayer>();
    m_originalImageLayer->name = "original";
    RunNoAnimationBlock([&] {
        m_rotatingLayer->addSublayer(m_originalImageLayer);
        m_originalImageLayer->setHidden(false);
    });

    m_croppedImageLayer = std::make_shared<VXCroppedImageLayer>();
    m_croppedImageLayer->name = "cropped";

    validateZoomInAvailability();
    validateZoomOutAvailability();

    m_previewLayer = std::make_shared<VXPreviewLayer>();
    m_previewLayer->name = "preview";
    m_maskPreviewLayer = std::make_shared<VXPreviewLayer>();
    m_maskPreviewLayer->name = "maskPreview";
    m_lowResMaskPreviewLayer = std::make_shared<VXPreviewLayer>();
    m_lowResMaskPreviewLayer->name = "lowResMaskPreview";

    addShadow(*m_previewLayer, 0);
    RunNoAnimationBlock([&] {
        for (ui::Layer* l : std::initializer_list<ui::Layer*> { m_croppedImageLayer.get(), m_originalImageLayer.get(), m_previewLayer.get() }) {
            l->setShadowColor(gfx::Color::black());
            l->setShadowOpacity(1.0);
        }
        viewLayer()->setMasksToBounds(true);
        m_rotatingLayer->addSublayer(m_croppedImageLayer);
    });

    observeLayers();
    observeCursorChanges();

    auto& center = base::NotificationCenter::defaultCenter();
    for (const auto* name : { &ui::WindowWillEnterFullScreenNotification, &ui::WindowWillExitFullScreenNotification })
        center.addObserver(this, *name, nullptr, [this](const base::Notification&) { windowWillChangeState(); });

    m_pressure = 1.0;
}

void VXImageView::observeLayers()
{
    std::weak_ptr<VXImageView> weak = self<VXImageView>();
    // The rotating layer fills the view layer.
    m_layerObservations.push_back(viewLayer()->observe("bounds", [weak](ui::Layer&) {
        if (auto view = weak.lock())
            view->adjustRotatingLayerGeometry();
    }));
    m_layerObservations.push_back(m_rotatingLayer->observe("bounds", [weak](ui::Layer&) {
        if (auto view = weak.lock())
            view->rotatingLayerBoundsDidChange();
    }));
    m_lastCroppedTransform = m_croppedImageLayer->transform();
    m_layerObservations.push_back(m_croppedImageLayer->observe("transform", [weak](ui::Layer&) {
        if (auto view = weak.lock())
            view->croppedImageLayerTransformDidChange();
    }));
}

void VXImageView::setMode(unsigned mode)
{
    if (mode == m_mode) {
        cursorDidChange();
        return;
    }
    m_lastMode = m_mode;
    if (mode == ModeCrop || m_mode == ModeCrop)
        setCropMode(mode);
    else
        m_mode = mode;
    validateCroppedImageLayer();
    RunNoAnimationBlock([&] { m_originalImageLayer->setHidden(m_mode != ModeCrop); });
    if (auto d = delegate())
        d->imageViewDidChangePipetMode(*this, m_mode == ModePipet);
}

void VXImageView::setDragging(bool dragging)
{
    m_dragging = dragging;
}

void VXImageView::setOrientation(unsigned orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    adjustRotatingLayerGeometry();
    becomeSendingSyncView();
    sendSyncEvent();
}

double VXImageView::viewContentsScale() const
{
    auto l = viewLayer();
    double cs = l ? l->contentsScale() : 1.0;
    return cs > 0 ? cs : 1.0;
}

ui::Rect VXImageView::croppedImageRegion() const { return m_croppedImageLayer->visibleRegion(); }
ui::Size VXImageView::croppedImageSize() const { return m_croppedImageLayer->visibleSize(); }
double VXImageView::croppedImageLayerSizeScale() const { return m_croppedImageLayer->visibleSizeScale(); }
double VXImageView::croppedImageScale() const { return m_croppedImageLayer->currentScale(); }

base::Observation VXImageView::observe(const std::string& key, std::function<void(bool)> observer)
{
    base::Observable<bool>* value = key == "isFit" ? &m_isFit
        : key == "isZoomInAvailable"              ? &m_isZoomInAvailable
        : key == "isZoomOutAvailable"             ? &m_isZoomOutAvailable
                                                  : nullptr;
    if (!value)
        return {};
    return value->observe([observer = std::move(observer)](bool, bool now) { observer(now); });
}

// --- Geometry

namespace {

ui::Transform3D transformForOrientation(unsigned orientation)
{
    using T = ui::Transform3D;
    constexpr double halfPi = std::numbers::pi / 2;
    switch (orientation) {
    case 2: return T::scale(-1, 1, 1);
    case 3: return T::scale(-1, -1, 1);
    case 4: return T::scale(1, -1, 1);
    case 5: return T::scale(1, -1, 1).rotatedBy(halfPi);
    case 6: return T::rotation(-halfPi);
    case 7: return T::scale(1, -1, 1).rotatedBy(-halfPi);
    case 8: return T::rotation(halfPi);
    default: return T::identity();
    }
}

// Rounds away the last bits a quarter turn leaves (cos(pi/2) is not exactly 0).
ui::Transform3D cleaned(ui::Transform3D t)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::abs(t.at(r, c)) < 1e-12)
                t.at(r, c) = 0;
    return t;
}

} // namespace

void VXImageView::adjustRotatingLayerGeometry()
{
    if (!m_rotatingLayer)
        return;
    ui::Transform3D t = cleaned(transformForOrientation(m_orientation));
    ui::Rect viewBounds = viewLayer()->bounds();
    // A frame through a transform: the bounds whose transformed box fills the view layer.
    bool quarterTurn = std::abs(t.m11) < 0.5;
    ui::Size size = quarterTurn ? ui::Size { viewBounds.height(), viewBounds.width() } : viewBounds.size;
    RunNoAnimationBlock([&] {
        m_rotatingLayer->setTransform(t);
        m_rotatingLayer->setBounds(ui::Rect({ 0, 0 }, size));
        m_rotatingLayer->setPosition(viewBounds.center());
    });
}

void VXImageView::rotatingLayerBoundsDidChange()
{
    ui::Rect now = m_rotatingLayer->bounds();
    if (now == m_lastRotatingBounds)
        return;
    ui::Rect old = m_lastRotatingBounds;
    m_lastRotatingBounds = now;
    bool sending = m_sendingSyncEvents;
    m_sendingSyncEvents = false;
    adjustGeometryForNewBounds(now, old);
    m_sendingSyncEvents = sending;
}

void VXImageView::keepRelativePosition(ui::Rect newBounds, ui::Rect oldBounds)
{
    if (oldBounds.width() > 0 && oldBounds.height() > 0) {
        ui::Point p = m_croppedImageLayer->position();
        m_croppedImageLayer->updatePosition(
            { newBounds.width() * p.x / oldBounds.width(), p.y / oldBounds.height() * newBounds.height() });
    }
    setPosition(m_croppedImageLayer->calculatedPosition(), NoAnimation, { 0, 0 });
}

void VXImageView::adjustGeometryForNewBounds(ui::Rect newBounds, ui::Rect oldBounds)
{
    m_originalImageLayer->validatePositioningWithCropLayer(*m_cropLayer);
    layoutCropLayer();
    if (oldBounds == ui::Rect())
        oldBounds = newBounds;
    // Whether the fitted image lay inside the old bounds is judged before it follows the new
    // ones: a window that grows in one step would otherwise leave it at the old fit.
    bool wasInside = oldBounds.contains(m_croppedImageLayer->frame());
    keepRelativePosition(newBounds, oldBounds);
    if (isFit()) {
        if (wasInside)
            fitToContainerAnimated(false);
        else
            keepRelativePosition(newBounds, oldBounds);
    } else {
        keepRelativePosition(newBounds, oldBounds);
        ui::Rect frame = m_croppedImageLayer->frame();
        if (m_rotatingLayer->bounds().contains(frame) && oldBounds.contains(frame)) {
            // The whole image stays in view: the shown render only moves with it.
            RunNoAnimationBlock([&] { m_previewLayer->setPosition(m_croppedImageLayer->overlayerFrame().center()); });
        } else {
            regionDidChange();
        }
    }
    std::weak_ptr<VXImageView> weak = self<VXImageView>();
    base::DispatchQueue::main()->async([weak] {
        if (auto view = weak.lock())
            view->updateShadow();
    });
    setPosition(m_croppedImageLayer->calculatedPosition(), NoAnimation, { 0, 0 });
    adjustAvailableScales();
    if (auto d = delegate())
        d->imageViewDidUpdateRegion(*this, croppedImageRegion(), croppedImageScale());
}

void VXImageView::viewDidChangeBackingProperties()
{
    VXMouseEventTrackingView::viewDidChangeBackingProperties();
    if (!m_initialised)
        return;
    double f = backingScaleFactor();
    RunNoAnimationBlock([&] {
        for (ui::Layer* l : std::initializer_list<ui::Layer*> { viewLayer().get(), m_previewLayer.get(), m_maskPreviewLayer.get(),
                                                                 m_croppedImageLayer.get(), m_originalImageLayer.get(), m_cropLayer.get() })
            l->setContentsScale(f);
    });
    validateImageScale();
    validateCroppedImageLayerContents();
    regionDidChange();
}

void VXImageView::windowWillChangeState()
{
    if (isFit())
        return;
    SetAnchorPointAdjustingPosition(*m_croppedImageLayer, m_croppedImageLayer->anchorPointForVisibleCenter());
}

void VXImageView::updateShadow()
{
    // Nothing turns the view's frame, so the quarter-turn count is 0.
    int q = 0;
    addShadow(*m_originalImageLayer, q);
    addShadow(*m_croppedImageLayer, q);
    addShadow(*m_previewLayer, q);
}

void VXImageView::addShadow(ui::Layer& layer, int orientation)
{
    static const ui::Point rotationMultipliers[4] = { { 1, -1 }, { -1, -1 }, { -1, 1 }, { 1, 1 } };
    double r = 4.0;
    if (&layer != m_previewLayer.get()) {
        double m11 = m_croppedImageLayer ? m_croppedImageLayer->transform().m11 : 1;
        r = m11 != 0 ? 4 / m11 : 4;
    }
    ui::Point m = rotationMultipliers[((orientation % 4) + 4) % 4];
    ui::Point d = m_rotatingLayer->convertPointFromLayer(m, viewLayer().get())
        - m_rotatingLayer->convertPointFromLayer({ 0, 0 }, viewLayer().get());
    RunNoAnimationBlock([&] {
        layer.setShadowRadius(r);
        layer.setShadowOffset({ d.x * r, d.y * r });
    });
}

void VXImageView::addShadowPath(ui::Layer& layer)
{
    layer.setShadowPath(gfx::Path::rect(layer.bounds()));
}

// --- Coordinates

ui::Rect VXImageView::frameForImageVisiblePart() const
{
    return m_rotatingLayer->convertRectToLayer(m_croppedImageLayer->overlayerFrame(), viewLayer().get());
}

ui::Point VXImageView::transformPointToCroppedImageCoordinateSystem(ui::Point point) const
{
    ui::Point inLayer = m_croppedImageLayer->convertPointFromLayer(point, viewLayer().get());
    return m_croppedImageLayer->convertPointToOriginal(inLayer);
}

ui::Point VXImageView::transformPointFromCroppedImageCoordinateSystem(ui::Point point) const
{
    ui::Point inLayer = m_croppedImageLayer->convertPointFromOriginal(point);
    return m_croppedImageLayer->convertPointToLayer(inLayer, viewLayer().get());
}

ui::Point VXImageView::transformPointToImageCoordinateSystem(ui::Point point) const
{
    ui::Point o = transformPointToCroppedImageCoordinateSystem(point);
    auto crop = m_cropDescription;
    if (!crop || crop->isIdentity())
        return o;
    double t = crop->rotation();
    ui::Rect r = crop->cropRect();
    ui::Point h { r.width() / 2, r.height() / 2 };
    ui::Point v = o - h;
    return ui::Point { v.x * std::cos(t) - v.y * std::sin(t), v.x * std::sin(t) + v.y * std::cos(t) } + r.origin + h;
}

ui::Point VXImageView::transformPointFromImageCoordinateSystem(ui::Point point) const
{
    ui::Point c = point;
    auto crop = m_cropDescription;
    if (crop && !crop->isIdentity()) {
        double t = crop->rotation();
        ui::Rect r = crop->cropRect();
        ui::Point h { r.width() / 2, r.height() / 2 };
        ui::Point g = point - r.origin - h;
        c = ui::Point { g.x * std::cos(t) + g.y * std::sin(t), g.y * std::cos(t) - g.x * std::sin(t) } + h;
    }
    return transformPointFromCroppedImageCoordinateSystem(c);
}

// --- Second canvas

void VXImageView::becomeSendingSyncView()
{
    m_sendingSyncEvents = true;
    if (auto other = syncView())
        other->m_sendingSyncEvents = false;
}

void VXImageView::sendSyncEvent()
{
    auto other = syncView();
    if (!m_sendingSyncEvents || !other || !other->superview())
        return;
    RunNoAnimationBlock([&] {
        // The turn comes first (it sets up the other canvas's rotating layer); the
        // other canvas takes it without becoming the one the user navigates.
        if (other->m_orientation != m_orientation) {
            other->m_orientation = m_orientation;
            other->adjustRotatingLayerGeometry();
        }
        auto& mine = *m_croppedImageLayer;
        auto& theirs = *other->m_croppedImageLayer;
        theirs.setOTransform(mine.oTransform());
        theirs.setAnchorPoint(mine.anchorPoint());
        theirs.setPosition(mine.position());
        // Through the setter, so whoever follows the other canvas's fit state hears it.
        other->setIsFit(isFit());
    });
    updateShadow();
    other->updateShadow();
}

void VXImageView::clearSyncViewFit()
{
    auto other = syncView();
    if (m_sendingSyncEvents && other)
        other->setIsFit(false);
}
