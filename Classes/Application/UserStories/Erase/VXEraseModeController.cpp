#include "Application/UserStories/Erase/VXEraseModeController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Common/VXPolygonView.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXEraseSettings.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXImageProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "VXNCropDescription.h"
#include "VXSLocalization.h"

#include <cmath>

VXEraseModeController::VXEraseModeController(const std::shared_ptr<VXMainModelProtocol>& mainModel)
    : m_mainModel(mainModel)
{
}

VXEraseModeController::~VXEraseModeController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_polygonView)
        m_polygonView->close();
}

void VXEraseModeController::startObserving()
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto settings = state ? state->eraseSettings() : nullptr;
    if (!settings)
        return;
    std::weak_ptr<VXEraseModeController> weak = self<VXEraseModeController>();
    auto handler = [weak](const base::Notification& n) {
        if (auto self = weak.lock())
            self->eraseSettingsModeDidChange(n);
    };
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, kVXEraseSettingsModeDidChangeNotification, settings, handler);
    center.addObserver(this, kVXEraseSettingsHandModeDidChangeNotification, settings, handler);
}

void VXEraseModeController::eraseSettingsModeDidChange(const base::Notification& notification)
{
    validatePolygonView();
    if (notification.name != kVXEraseSettingsModeDidChangeNotification)
        return;
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto settings = state ? state->eraseSettings() : nullptr;
    auto working = state ? state->workingProcessor() : nullptr;
    if (settings && working && settings->drawMode() == VXEraseSettings::Eraser)
        settings->prepareMaskOfLayer(working->editedLayer());
}

void VXEraseModeController::validatePolygonView()
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto settings = state ? state->eraseSettings() : nullptr;
    if (settings && settings->drawMode() == VXEraseSettings::Polygon && !settings->handMode())
        showPolygonView();
    else
        hidePolygonView();
}

void VXEraseModeController::showPolygonView()
{
    if (m_polygonView)
        return;
    auto container = this->container();
    if (!container)
        return;
    std::shared_ptr<VXPolygonViewDelegate> delegate(self<VXEraseModeController>(), this);
    m_polygonView = std::make_shared<VXPolygonView>(delegate);
    container->addSubview(m_polygonView);
    updatePolygonFrame();
}

void VXEraseModeController::hidePolygonView()
{
    if (!m_polygonView)
        return;
    // A later show starts without any half-drawn polygon.
    m_polygonView->close();
    m_polygonView = nullptr;
}

void VXEraseModeController::hide()
{
    hidePolygonView();
}

void VXEraseModeController::updatePolygonFrame()
{
    if (!m_polygonView)
        return;
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto settings = state ? state->eraseSettings() : nullptr;
    const gfx::Rect r = settings ? settings->polygonRect() : gfx::Rect();
    m_polygonView->setFrame(r);
}

gfx::Point VXEraseModeController::imagePointForOverlayPoint(gfx::Point p, const gfx::Rect& b, const gfx::Rect& v,
                                                            int orientation, double originalHeight)
{
    const double cx = b.x() + b.width() / 2, cy = b.y() + b.height() / 2;
    if (orientation >= 2 && orientation <= 8) {
        const double x = p.x - cx, y = p.y - cy;
        double nx = x, ny = y;
        switch (orientation) {
        case 2: nx = -x; ny = y; break;
        case 3: nx = -x; ny = -y; break;
        case 4: nx = x; ny = -y; break;
        case 5: nx = y; ny = x; break;
        case 6: nx = y; ny = -x; break;
        case 7: nx = -y; ny = -x; break;
        case 8: nx = -y; ny = x; break;
        }
        // A quarter turn swaps the overlay's sides, and with them its centre.
        const bool swapped = orientation >= 5;
        p = { nx + (swapped ? cy : cx), ny + (swapped ? cx : cy) };
    }
    p = { p.x - b.x(), p.y - b.y() };
    const bool swapped = orientation >= 5 && orientation <= 8;
    const double sx = swapped ? v.width() / b.height() : v.width() / b.width();
    const double sy = swapped ? v.height() / b.width() : v.height() / b.height();
    return { p.x * sx + v.x(), p.y * sy + (originalHeight - v.y() - v.height()) };
}

void VXEraseModeController::polygonViewPoligonPath(VXPolygonView& polygonView, const gfx::Path& path)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto settings = state ? state->eraseSettings() : nullptr;
    auto working = state ? state->workingProcessor() : nullptr;
    auto layer = working ? working->editedLayer() : nullptr;
    auto mask = layer ? layer->mask() : nullptr;
    auto original = working ? working->originalImage() : nullptr;
    if (!settings || !mask || !original)
        return;
    const gfx::Size stored = original->size();
    gfx::Rect visible = settings->visibleRegion();
    auto crop = working->cropDescription();
    const bool cropped = crop && !crop->isIdentity();
    if (visible.isEmpty() && !cropped) {
        const gfx::Size s = working->imageSize();
        visible = gfx::Rect(0, 0, s.width, s.height);
    }
    if (visible.isEmpty() && cropped) {
        const gfx::Size s = working->imageSize();
        visible = gfx::Rect(0, 0, s.width, s.height);
    }
    mask->finishDrawing();
    if (!(stored.width > 0) || !(stored.height > 0) || visible.isEmpty())
        return;
    const gfx::Rect b = polygonView.bounds();
    if (b.isEmpty())
        return;
    std::vector<gfx::Point> polygon;
    const gfx::Size frame = working->imageSize();
    if (cropped && !(frame.width > 0 && frame.height > 0))
        return;
    for (const auto& element : path.elements()) {
        if (element.verb == gfx::Path::Verb::Close)
            continue;
        if (cropped) {
            // A cropped picture: the overlay covers the visible part of the cropped frame (y
            // down); its points go to the stored picture through the crop's corner and turn
            // and the orientation, as brush strokes do.
            const gfx::Point o = element.points[0];
            const double fx = visible.x() + (o.x - b.x()) * visible.width() / b.width();
            const double fy = visible.maxY() - (o.y - b.y()) * visible.height() / b.height();
            const gfx::Point p = working->croppedRelativeToStoredPixel({ fx / frame.width, fy / frame.height });
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return;
            polygon.push_back(p);
            continue;
        }
        const gfx::Point p = imagePointForOverlayPoint(element.points[0], b, visible, working->orientation(), stored.height);
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        // The mask takes image pixels with y up.
        polygon.push_back({ p.x, stored.height - p.y });
    }
    if (polygon.size() < 3)
        return;
    // The visible part bounds a polygon in the stored picture's pixels only without a crop.
    if (cropped)
        visible = gfx::Rect();
    std::weak_ptr<VXImageLayerProtocol> weakLayer = layer;
    std::weak_ptr<VXImageProcessorProtocol> weakWorking = working;
    std::weak_ptr<VXMainModelProtocol> weakModel = model;
    mask->generatePolygon(polygon, stored, visible, [weakLayer, weakWorking, weakModel](std::shared_ptr<VXMaskProtocol> marked) {
        auto layer = weakLayer.lock();
        auto working = weakWorking.lock();
        auto model = weakModel.lock();
        auto state = model ? model->appState() : nullptr;
        // The tool closed in between: the polygon changes nothing.
        if (!layer || !working || !marked || !state || state->workingProcessor() != working)
            return true;
        auto mask = layer->mask();
        auto current = mask ? mask->getMask() : nullptr;
        auto united = current && current->buffer() ? marked->unionMask(current) : marked;
        if (auto history = working->historyManager())
            history->registerHistoryWithActionName(
                layer->name() + ": " + VXSLocalization::localizedStringForKey("Polygonal Mask", "Polygonal Mask"));
        layer->applyMask(united, nullptr);
        state->setNeedAlert(true);
        return true;
    });
}
