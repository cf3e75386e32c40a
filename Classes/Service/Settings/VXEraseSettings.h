#pragma once

#include "Cursor.h"
#include "Event.h"
#include "Geometry.h"
#include "Object.h"
#include "Service/Settings/VXTabletEvents.h"

#include <cstdint>
#include <memory>
#include <string>

class VXAppStateProtocol;
class VXImageLayerProtocol;

extern const std::string kVXEraseSettingsModeDidChangeNotification;
extern const std::string kVXEraseSettingsHandModeDidChangeNotification;
extern const std::string kVXEraseSettingsModeNeedInvalidateCursorNotification;

// The content-aware erase tool (mode 5): what the pointer does on the canvas and the size
// of its brush. Announcements carry the settings as object unless noted.
class VXEraseSettings : public base::Object {
public:
    enum DrawMode : std::int32_t { None = 0, Brush = 1, Eraser = 2, Polygon = 3, Move = 4 };

    explicit VXEraseSettings(const std::weak_ptr<VXAppStateProtocol>& appState);

    std::shared_ptr<VXAppStateProtocol> appState() const { return m_appState.lock(); }

    std::int32_t drawMode() const { return m_drawMode; }
    void setDrawMode(std::int32_t mode);
    bool handMode() const { return m_handMode; }
    void setHandMode(bool handMode);
    double brushRadius() const { return m_brushRadius; }
    // Takes any value that differs (only the step operation keeps it within 10..100) and
    // posts VXCursorDidChangeNotification.
    void setBrushRadius(double radius);
    void invalidateCursor();

    void showBrushMode() { setDrawMode(Brush); }
    void showEraseMode() { setDrawMode(Eraser); }
    void showPoligonMode() { setDrawMode(Polygon); }
    void showMotionMode() { setDrawMode(Move); }
    void hidePoligonMode() { setDrawMode(Brush); }

    bool altPressed() const { return m_altPressed; }
    // On a change, swaps brush and eraser: to the eraser from the brush, otherwise to the brush.
    void setAltPressed(bool pressed);
    bool tabletEraserActivated() const { return m_tabletEraserActivated; }
    void setTabletEraserActivated(bool activated) { m_tabletEraserActivated = activated; }

    // Only in the brush and eraser modes.
    void flagsChanged(const ui::Event& event);
    void proximityChanged(const ui::Event& event);
    void proximityChanged(int pointingDeviceType, bool enteringProximity);

    bool isEraseBrush() const;
    static bool optionKeyPressed();

    ui::CursorPtr eraseCursorInEraseMode() const { return eraseCursorInEraseModeForAdjustMode(false); }
    // Brush or eraser: the hard brush cursor; polygon: the lasso; otherwise the arrow.
    ui::CursorPtr eraseCursorInEraseModeForAdjustMode(bool adjustMode) const;

    // In the eraser mode, gives a layer without a mask one.
    void prepareMaskOfLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) const;

    // 6 points of radius per step, kept within 10..100.
    void changeEraseBrushRadiusWithStep(std::int64_t step);
    bool isEraseBrushRadiusMin() const { return m_brushRadius == 10; }
    bool isEraseBrushRadiusMax() const { return m_brushRadius == 100; }

    gfx::Rect polygonRect() const { return m_polygonRect; }
    void setPolygonRect(const gfx::Rect& rect) { m_polygonRect = rect; }
    gfx::Rect visibleRegion() const { return m_visibleRegion; }
    void setVisibleRegion(const gfx::Rect& rect) { m_visibleRegion = rect; }

private:
    bool isDrawing() const { return m_drawMode == Brush || m_drawMode == Eraser; }
    void post(const std::string& name, const base::ObjectPtr& object);

    std::weak_ptr<VXAppStateProtocol> m_appState;
    std::int32_t m_drawMode = None;
    double m_brushRadius = 15;
    bool m_handMode = false;
    bool m_altPressed = false;
    bool m_tabletEraserActivated = false;
    gfx::Rect m_polygonRect;
    gfx::Rect m_visibleRegion;
};
