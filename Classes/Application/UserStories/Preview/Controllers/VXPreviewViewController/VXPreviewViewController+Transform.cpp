// Transform mode on the canvas: the overlay with handles that lies over the canvas, fitted
// to the corners of the layer's image, and the way back: after every drag the overlay's
// corners become the layer's new transform, and the resulting size and angle go to the
// transform settings the tool panel shows.

#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Preview/Views/VXTransformControlView.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXTransformSettings.h"

#include "Log.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {
constexpr double kTransformViewRefitDelay = 0.3;
}

void VXPreviewViewController::configureTransformView()
{
    auto root = view();
    if (!root || m_transformView)
        return;
    m_transformView = std::make_shared<VXTransformControlView>(m_imageViewsContainer->frame());
    m_transformView->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    m_transformView->setIdentifier("transformView");
    m_transformView->setControlPointColor(gfx::Color::whiteColor());
    m_transformView->setControlPointRadius(6);
    root->addSubview(m_transformView, ui::View::Place::Above, m_imageViewsContainer);
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    m_transformView->eventCallback = [weak](const ui::Event& event) {
        auto self = weak.lock();
        if (!self)
            return;
        // Zooming and moving the canvas under the overlay leave the transform as it is;
        // the overlay is fitted again once the canvas has settled.
        switch (event.type()) {
        case ui::EventType::SmartMagnify:
            self->m_imageView->smartZoom(&event);
            break;
        case ui::EventType::Magnify:
            self->m_imageView->magnifyWithEvent(event);
            break;
        case ui::EventType::ScrollWheel:
            self->m_imageView->scrollWheel(event);
            break;
        default:
            self->updateTransform();
        }
    };
    validateTransformViewVisibility();
}

void VXPreviewViewController::validateTransformViewVisibility()
{
    auto state = appState();
    if (m_transformView)
        m_transformView->setHidden(!(state && state->currentMode() == kVXModeTransform));
}

ui::Point VXPreviewViewController::convertPointFromTransformImageCoordinatesToTransformViewCoordinates(ui::Point point) const
{
    if (m_transformImageSize.isEmpty() || m_canvasSize.isEmpty() || !m_transformView)
        return {};
    const ui::Point canvas = m_affineTransform.apply(point);
    const ui::Point inImageView = m_imageView->transformPointFromImageCoordinateSystem(canvas);
    return m_transformView->convertPointFromView(inImageView, m_imageView.get());
}

void VXPreviewViewController::adjustTransformView()
{
    auto state = appState();
    if (!state || state->toMode() != kVXModeTransform || !m_transformModeConfigured || !m_transformView)
        return;
    m_transformView->setHidden(false);
    const double w = m_transformImageSize.width, h = m_transformImageSize.height;
    m_transformView->adjustParametersForPoints({
        { 1, convertPointFromTransformImageCoordinatesToTransformViewCoordinates({ 0, h }) },
        { 7, convertPointFromTransformImageCoordinatesToTransformViewCoordinates({ 0, 0 }) },
        { 5, convertPointFromTransformImageCoordinatesToTransformViewCoordinates({ w, 0 }) },
    });
}

std::vector<ui::Point> VXPreviewViewController::newTransformPoints() const
{
    std::vector<ui::Point> points;
    if (!m_transformView)
        return points;
    for (ui::Point p : { m_transformView->absoluteTopLeft(), m_transformView->absoluteBottomLeft(),
                         m_transformView->absoluteBottomRight() }) {
        const ui::Point inImageView = m_imageView->convertPointFromView(p, m_transformView.get());
        points.push_back(m_imageView->transformPointToImageCoordinateSystem(inImageView));
    }
    return points;
}

void VXPreviewViewController::updateTransformWithNewPoints(const std::vector<ui::Point>& points)
{
    if (points.size() != 3 || m_transformImageSize.isEmpty())
        return;
    const double w = m_transformImageSize.width, h = m_transformImageSize.height;
    const std::array<gfx::Point, 3> corners = { { { 0, h }, { 0, 0 }, { w, 0 } } };
    const gfx::AffineTransform t = gfx::AffineTransform::affineTransformForTransformPoints(corners, points);
    // A rectangle squeezed to a line (or points that are not numbers) places the layer nowhere.
    gfx::Size scale;
    double rotation = 0;
    if (!t.obtainScale(scale, rotation)) {
        VXLogError("the handles give no transform of the layer");
        return;
    }
    m_affineTransform = t;
    if (m_transformLayer)
        m_transformLayer->setAffineTransform(t);
    updateTransformPointsToFit();
}

void VXPreviewViewController::updateTransform()
{
    updateTransformWithNewPoints(newTransformPoints());
    if (auto state = appState())
        state->setNeedAlert(true);
}

gfx::Size VXPreviewViewController::computeTransformedSize() const
{
    auto points = newTransformPoints();
    if (points.size() != 3)
        return {};
    auto distance = [](ui::Point a, ui::Point b) {
        const float dx = float(b.x - a.x), dy = float(b.y - a.y);
        return double(std::sqrt(dx * dx + dy * dy));
    };
    return { distance(points[1], points[2]), distance(points[1], points[0]) };
}

void VXPreviewViewController::updateTransformSettings()
{
    auto state = appState();
    if (!state || !m_transformView)
        return;
    auto settings = state->transformSettings();
    settings->setSize(computeTransformedSize());
    settings->setAngle(m_transformView->angle() * 180 / std::numbers::pi);
}

void VXPreviewViewController::layerAffinTransformDidChange(const base::Notification&)
{
    if (!m_transformLayer)
        return;
    m_affineTransform = m_transformLayer->affineTransform();
    updateTransformPointsToFit();
    adjustTransformView();
    updateTransformSettings();
}

void VXPreviewViewController::transformLockStatusDidChange(const base::Notification&)
{
    auto state = appState();
    if (!state || !m_transformView)
        return;
    auto settings = state->transformSettings();
    m_transformView->setLocked(settings->isLocked());
    m_transformView->setAspectRatio(settings->aspectRatio());
}

void VXPreviewViewController::transformVCDidChangeParam(const base::Notification& notification)
{
    auto state = appState();
    if (!state || !m_transformView || !m_transformModeConfigured)
        return;
    auto settings = state->transformSettings();
    double W = settings->size().width, H = settings->size().height;
    double angle = m_transformView->angle();
    const double r = settings->aspectRatio();
    const bool locked = settings->isLocked() && r > 0 && std::isfinite(r);
    const base::Value& info = notification.userInfo;
    auto number = [&](const char* key, double& out) {
        const base::Value& v = info[key];
        if (!v.isNumber() || !std::isfinite(v.asDouble()))
            return false;
        out = v.asDouble();
        return true;
    };
    double value = 0;
    if (number("angle", value))
        angle = value * std::numbers::pi / 180;
    if (number("width", value)) {
        W = value;
        if (locked) {
            H = std::round(W / r);
            if (H == 0) {
                H = 1;
                W = r;
            }
        }
    }
    if (number("height", value)) {
        H = value;
        if (locked) {
            W = std::round(H * r);
            if (W == 0) {
                W = 1;
                H = 1 / r;
            }
        }
    }
    m_transformView->setAngle(angle);
    const gfx::Size now = computeTransformedSize();
    const ui::Size view = m_transformView->size();
    if (now.width > 0 && now.height > 0 && W > 0 && H > 0)
        m_transformView->setSize({ view.width * W / now.width, view.height * H / now.height });
    updateTransform();
    state->setNeedAlert(true);
}

// --- The display while the mode is open

void VXPreviewViewController::beginTransformDisplay()
{
    auto state = appState();
    if (!state || !m_transformLayer)
        return;
    auto settings = state->transformSettings();
    auto& center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    auto rebind = [weak](void (VXPreviewViewController::*handler)(const base::Notification&)) {
        return [weak, handler](const base::Notification& n) {
            if (auto self = weak.lock())
                (self.get()->*handler)(n);
        };
    };
    center.addObserver(this, VXTransformSettingsLockStatusDidChange, settings,
                       rebind(&VXPreviewViewController::transformLockStatusDidChange));
    center.addObserver(this, VXTransformVCDidChangeParam, settings,
                       rebind(&VXPreviewViewController::transformVCDidChangeParam));
    m_imageView->beginTransformModeForLayer(m_transformLayer, settings->previewImage(), settings->backgroundImage(),
                                            settings->maskImage());
    adjustTransformView();
    updateTransformSettings();
    if (m_transformView) {
        m_transformView->setLocked(settings->isLocked());
        m_transformView->setAspectRatio(settings->aspectRatio());
        m_transformView->setNeedsDisplay(true);
    }
    // The fit takes in the whole layer: one that reaches past the picture keeps its handles
    // in the window.
    updateTransformPointsToFit();
    m_imageView->fitToScreenAnimated(true);
    if (m_transformView)
        m_transformView->setHidden(false);
}

void VXPreviewViewController::updateTransformPointsToFit()
{
    if (!m_imageView)
        return;
    if (!m_transformModeConfigured || !m_transformLayer || m_transformImageSize.isEmpty()) {
        m_imageView->setPointsToFit({});
        return;
    }
    const double w = m_transformImageSize.width, h = m_transformImageSize.height;
    std::vector<ui::Point> corners;
    for (ui::Point p : { ui::Point { 0, 0 }, ui::Point { w, 0 }, ui::Point { 0, h }, ui::Point { w, h } })
        corners.push_back(m_affineTransform.apply(p));
    m_imageView->setPointsToFit(corners);
}

void VXPreviewViewController::endTransformDisplay()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this, VXTransformVCDidChangeParam);
    if (m_adjustTransformViewTimer) {
        m_adjustTransformViewTimer->invalidate();
        m_adjustTransformViewTimer = nullptr;
    }
    if (m_transformView)
        m_transformView->setHidden(true);
    m_imageView->endTransformMode();
    // The fit takes in the picture alone again once the next mode is entered (where the
    // document's renders show on the canvas again).
    if (!m_imageView->pointsToFit().empty()) {
        m_imageView->setPointsToFit({});
        m_fitPictureAfterTransform = true;
    }
    // The document's own history records again, whatever way the tool was left.
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    auto history = model ? model->historyManager() : nullptr;
    if (processor && history && processor->historyManager() != history)
        processor->setHistoryManager(history);
}

void VXPreviewViewController::transformRegionDidChange()
{
    if (!m_transformModeConfigured || !m_transformView)
        return;
    m_transformView->setHidden(true);
    if (m_adjustTransformViewTimer)
        m_adjustTransformViewTimer->invalidate();
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    m_adjustTransformViewTimer = base::Timer::scheduled(kTransformViewRefitDelay, false, [weak](base::Timer&) {
        if (auto self = weak.lock()) {
            self->m_adjustTransformViewTimer = nullptr;
            self->adjustTransformView();
        }
    });
}
