#include "Service/Settings/VXBrushSettings.h"

#include "Common/VXBrushCursor.h"
#include "NotificationCenter.h"

#include <algorithm>

const std::string kVXBrushSettingsDidChangeNotification = "kVXBrushSettingsDidChangeNotification";
const std::string kVXBrushSettingsStateDidChangeNotification = "kVXBrushSettingsStateDidChangeNotification";
const std::string kVXBrushSettingsShowMaskDidChangeNotification = "kVXBrushSettingsShowMaskDidChangeNotification";

void VXBrushSettings::announceChange()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.post(VXCursorDidChangeNotification);
    center.post(kVXBrushSettingsDidChangeNotification, weak_from_this().lock());
}

void VXBrushSettings::setBrushRadius(double radius)
{
    if (radius == brushRadius())
        return;
    VXBaseSettings::setBrushRadius(radius);
    announceChange();
}

void VXBrushSettings::setOpacity(double opacity)
{
    if (opacity == this->opacity())
        return;
    VXBaseSettings::setOpacity(opacity);
    announceChange();
}

void VXBrushSettings::setSoftness(double softness)
{
    if (softness == this->softness())
        return;
    VXBaseSettings::setSoftness(softness);
    announceChange();
}

void VXBrushSettings::setDrawState(std::int32_t state)
{
    m_drawState = state;
    base::NotificationCenter::defaultCenter().post(kVXBrushSettingsStateDidChangeNotification, weak_from_this().lock());
}

void VXBrushSettings::setShowMask(bool show)
{
    if (show == m_showMask)
        return;
    m_showMask = show;
    base::NotificationCenter::defaultCenter().post(kVXBrushSettingsShowMaskDidChangeNotification, weak_from_this().lock());
}

bool VXBrushSettings::optionKeyPressed() { return (ui::Event::currentModifierFlags() & ui::ModifierFlags::Option) != 0; }

bool VXBrushSettings::isEraseBrush() const
{
    return ((m_drawState == 1) != optionKeyPressed()) != m_tabletEraserActivated;
}

ui::CursorPtr VXBrushSettings::currentBrushCursorInAdjustMode(bool adjustMode) const
{
    return VXBrushCursor::brushCursorWithDiameter(2 * brushRadius(), softness(), isEraseBrush(), adjustMode);
}

bool VXBrushSettings::isBrushRadiusMin() const { return static_cast<std::int32_t>(brushRadius()) == sizeValues().min; }
bool VXBrushSettings::isBrushRadiusMax() const { return static_cast<std::int32_t>(brushRadius()) == sizeValues().max; }
bool VXBrushSettings::isSoftnessMin() const { return softness() == static_cast<double>(softnessValues().min); }
bool VXBrushSettings::isSoftnessMax() const { return softness() == static_cast<double>(softnessValues().max); }

void VXBrushSettings::changeBrushRadiusWithStep(std::int64_t step)
{
    // The setter keeps the radius at or above the minimum.
    setBrushRadius(std::min(brushRadius() + 6.0 * static_cast<double>(step), static_cast<double>(sizeValues().max)));
}

void VXBrushSettings::changeSoftnessWithStep(std::int64_t step)
{
    const auto& range = softnessValues();
    setSoftness(std::clamp(softness() + 10.0 * static_cast<double>(step), static_cast<double>(range.min),
                           static_cast<double>(std::max(range.min, range.max))));
}

void VXBrushSettings::flagsChanged(const ui::Event& event)
{
    auto& center = base::NotificationCenter::defaultCenter();
    if (event.modifierFlags() & ui::ModifierFlags::Option) {
        center.post(VXCursorDidChangeNotification);
        m_altPressed = true;
    } else if (m_altPressed) {
        m_altPressed = false;
        center.post(VXCursorDidChangeNotification);
    }
}

void VXBrushSettings::proximityChanged(const ui::Event& event)
{
    proximityChanged(VXTabletPointingDeviceType(event), event.isEnteringProximity());
}

void VXBrushSettings::proximityChanged(int pointingDeviceType, bool enteringProximity)
{
    if (pointingDeviceType != kVXTabletPointingDeviceEraser)
        return;
    m_tabletEraserActivated = enteringProximity;
    base::NotificationCenter::defaultCenter().post(VXCursorDidChangeNotification);
}
