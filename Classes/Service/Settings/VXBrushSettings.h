#pragma once

#include "Cursor.h"
#include "Event.h"
#include "Service/Settings/VXBaseSettings.h"
#include "Service/Settings/VXTabletEvents.h"

#include <cstdint>
#include <string>

extern const std::string kVXBrushSettingsDidChangeNotification;
extern const std::string kVXBrushSettingsStateDidChangeNotification;
extern const std::string kVXBrushSettingsShowMaskDidChangeNotification;

// The mask brush (mode 1): paints into (draw state 0) or erases from (1) the mask. Holding
// Option or turning the pen to its eraser end swaps the two; doing both cancels out.
class VXBrushSettings : public VXBaseSettings {
public:
    // Changes of radius, opacity and softness (any requested value that differs from the
    // current one, even when clamping keeps the stored value) post VXCursorDidChangeNotification
    // with no object, then kVXBrushSettingsDidChangeNotification.
    void setBrushRadius(double radius) override;
    void setOpacity(double opacity) override;
    void setSoftness(double softness) override;

    std::int32_t drawState() const { return m_drawState; }
    // Always announces, changed or not.
    void setDrawState(std::int32_t state);
    bool showMask() const { return m_showMask; }
    void setShowMask(bool show);
    bool altPressed() const { return m_altPressed; }
    void setAltPressed(bool pressed) { m_altPressed = pressed; }
    bool tabletEraserActivated() const { return m_tabletEraserActivated; }
    void setTabletEraserActivated(bool activated) { m_tabletEraserActivated = activated; }

    bool isEraseBrush() const;
    // Whether Option is held now.
    static bool optionKeyPressed();

    ui::CursorPtr currentBrushCursor() const { return currentBrushCursorInAdjustMode(false); }
    ui::CursorPtr currentBrushCursorInAdjustMode(bool adjustMode) const;

    bool isBrushRadiusMin() const;
    bool isBrushRadiusMax() const;
    bool isSoftnessMin() const;
    bool isSoftnessMax() const;
    // 6 points of radius and 10 of softness per step.
    void changeBrushRadiusWithStep(std::int64_t step);
    void changeSoftnessWithStep(std::int64_t step);

    void flagsChanged(const ui::Event& event);
    void proximityChanged(const ui::Event& event);
    // The proximity change of a pen end; only the eraser end matters.
    void proximityChanged(int pointingDeviceType, bool enteringProximity);

private:
    void announceChange();

    std::int32_t m_drawState = 0;
    bool m_showMask = false;
    bool m_altPressed = false;
    bool m_tabletEraserActivated = false;
};
