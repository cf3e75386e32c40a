#pragma once

#include "Common/VXPolygonViewDelegate.h"
#include "Geometry.h"
#include "Object.h"
#include "View.h"

#include <memory>

class VXMainModelProtocol;
class VXPolygonView;
namespace base {
class Notification;
}

// The erase tool's lasso: shows the polygon overlay over the canvas while the erase
// settings are in polygon mode (and not in the space-bar hand), and turns each closed
// polygon into marked pixels of the working copy's edited layer, united with what is
// already marked, as one step of the tool's history.
class VXEraseModeController : public base::Object, public VXPolygonViewDelegate {
public:
    explicit VXEraseModeController(const std::shared_ptr<VXMainModelProtocol>& mainModel);
    ~VXEraseModeController() override;

    // Starts following the erase settings' mode and hand mode (after construction, so the
    // observers can hold the controller weakly).
    void startObserving();

    std::shared_ptr<VXMainModelProtocol> mainModel() const { return m_mainModel.lock(); }
    ui::ViewPtr container() const { return m_container.lock(); }
    // The view that hosts the overlay.
    void setContainer(const ui::ViewPtr& container) { m_container = container; }
    std::shared_ptr<VXPolygonView> polygonView() const { return m_polygonView; }

    // The overlay's frame becomes the erase settings' polygonRect.
    void updatePolygonFrame();
    // Removes the overlay (an open polygon is dropped).
    void hide();
    // Shows or hides the overlay for the settings' current modes.
    void validatePolygonView();

    void polygonViewPoligonPath(VXPolygonView& polygonView, const gfx::Path& path) override;

    // Where a point of the overlay (origin top left, y down) lies in the working picture:
    // turned back by the picture's EXIF orientation about the overlay's centre, then scaled
    // from the overlay's bounds onto the visible region (image pixels, y up) and placed in
    // the picture's rows from the top (originalHeight: the stored picture's height).
    static gfx::Point imagePointForOverlayPoint(gfx::Point point, const gfx::Rect& overlayBounds,
                                                const gfx::Rect& visibleRegion, int orientation,
                                                double originalHeight);

private:
    void showPolygonView();
    void hidePolygonView();
    void eraseSettingsModeDidChange(const base::Notification& notification);

    std::weak_ptr<VXMainModelProtocol> m_mainModel;
    std::weak_ptr<ui::View> m_container;
    std::shared_ptr<VXPolygonView> m_polygonView;
};
