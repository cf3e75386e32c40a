#include "Service/Settings/VXEraseSettings.h"

#include "Common/VXBrushCursor.h"
#include "NotificationCenter.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXTabletEvents.h"
#include "VXImageLayerProtocol.h"
#include "VXLayerMaskProtocol.h"

#include <algorithm>

const std::string kVXEraseSettingsModeDidChangeNotification = "kVXEraseSettingsModeDidChangeNotification";
const std::string kVXEraseSettingsHandModeDidChangeNotification = "kVXEraseSettingsHandModeDidChangeNotification";
const std::string kVXEraseSettingsModeNeedInvalidateCursorNotification = "kVXEraseSettingsModeNeedInvalidateCursorNotification";

VXEraseSettings::VXEraseSettings(const std::weak_ptr<VXAppStateProtocol>& appState)
    : m_appState(appState)
{
}

void VXEraseSettings::post(const std::string& name, const base::ObjectPtr& object)
{
    base::NotificationCenter::defaultCenter().post(name, object);
}

void VXEraseSettings::setDrawMode(std::int32_t mode)
{
    if (mode == m_drawMode)
        return;
    m_drawMode = mode;
    post(kVXEraseSettingsModeDidChangeNotification, weak_from_this().lock());
}

void VXEraseSettings::setHandMode(bool handMode)
{
    if (handMode == m_handMode)
        return;
    m_handMode = handMode;
    post(kVXEraseSettingsHandModeDidChangeNotification, weak_from_this().lock());
}

void VXEraseSettings::setBrushRadius(double radius)
{
    if (radius == m_brushRadius)
        return;
    m_brushRadius = radius;
    post(VXCursorDidChangeNotification, weak_from_this().lock());
}

void VXEraseSettings::invalidateCursor()
{
    post(kVXEraseSettingsModeNeedInvalidateCursorNotification, weak_from_this().lock());
}

void VXEraseSettings::setAltPressed(bool pressed)
{
    if (pressed == m_altPressed)
        return;
    m_altPressed = pressed;
    setDrawMode(m_drawMode == Brush ? Eraser : Brush);
}

void VXEraseSettings::flagsChanged(const ui::Event& event)
{
    if (!isDrawing())
        return;
    if (event.modifierFlags() & ui::ModifierFlags::Option)
        setAltPressed(true);
    else if (m_altPressed)
        setAltPressed(false);
}

void VXEraseSettings::proximityChanged(const ui::Event& event)
{
    proximityChanged(VXTabletPointingDeviceType(event), event.isEnteringProximity());
}

void VXEraseSettings::proximityChanged(int pointingDeviceType, bool enteringProximity)
{
    if (!isDrawing() || pointingDeviceType != kVXTabletPointingDeviceEraser)
        return;
    m_tabletEraserActivated = enteringProximity;
    post(VXCursorDidChangeNotification, nullptr);
}

bool VXEraseSettings::optionKeyPressed() { return (ui::Event::currentModifierFlags() & ui::ModifierFlags::Option) != 0; }

bool VXEraseSettings::isEraseBrush() const { return (m_drawMode == Eraser) != m_tabletEraserActivated; }

ui::CursorPtr VXEraseSettings::eraseCursorInEraseModeForAdjustMode(bool adjustMode) const
{
    if (isDrawing())
        return VXBrushCursor::brushCursorWithDiameter(2 * m_brushRadius, 0, isEraseBrush(), adjustMode);
    if (m_drawMode == Polygon)
        return VXBrushCursor::polygonalCursor();
    return ui::Cursor::arrowCursor();
}

void VXEraseSettings::prepareMaskOfLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) const
{
    if (m_drawMode != Eraser || !layer || layer->hasMask())
        return;
    // A mask with pixels that cover nothing yet: the strokes then mark what to erase.
    if (auto mask = layer->mask())
        mask->prepareMaskPixels();
}

void VXEraseSettings::changeEraseBrushRadiusWithStep(std::int64_t step)
{
    setBrushRadius(std::clamp(m_brushRadius + 12.0 * static_cast<double>(step) * 0.5, 10.0, 100.0));
}
