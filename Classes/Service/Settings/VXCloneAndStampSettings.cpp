#include "Service/Settings/VXCloneAndStampSettings.h"

#include "NotificationCenter.h"

#include <algorithm>

const std::string kVXCloneAndStampEraseModeDidChange = "VXCloneAndStampEraseModeDidChange";
const std::string kVXCloneAndStampHandModeDidChange = "VXCloneAndStampHandModeDidChange";
const std::string kVXCloneAndStampAdjustModeModeDidChange = "VXCloneAndStampAdjustModeDidChange";
const std::string kVXCloneAndStampBrushRadiusDidChange = "VXCloneAndStampBrushRadiusDidChange";
const std::string kVXCloneAndStampSoftnessDidChange = "VXCloneAndStampSoftnessDidChange";
const std::string kVXCloneAndStampOpacityDidChange = "VXCloneAndStampOpacityDidChange";
const std::string kVXCloneAndStampDidApply = "VXCloneAndStampDidApply";

VXCloneAndStampSettings::VXCloneAndStampSettings()
{
    setOpacityValues({ 0, 100, 100 });
    VXBaseSettings::setOpacity(100);
}

void VXCloneAndStampSettings::post(const std::string& name)
{
    base::NotificationCenter::defaultCenter().post(name, weak_from_this().lock());
}

void VXCloneAndStampSettings::setBrushRadius(double radius)
{
    if (radius == brushRadius())
        return;
    VXBaseSettings::setBrushRadius(radius);
    post(kVXCloneAndStampBrushRadiusDidChange);
}

void VXCloneAndStampSettings::setOpacity(double opacity)
{
    if (opacity == this->opacity())
        return;
    VXBaseSettings::setOpacity(opacity);
    post(kVXCloneAndStampOpacityDidChange);
}

void VXCloneAndStampSettings::setSoftness(double softness)
{
    if (softness == this->softness())
        return;
    VXBaseSettings::setSoftness(softness);
    post(kVXCloneAndStampSoftnessDidChange);
}

void VXCloneAndStampSettings::setEraseMode(bool eraseMode)
{
    if (eraseMode == m_eraseMode)
        return;
    m_eraseMode = eraseMode;
    post(kVXCloneAndStampEraseModeDidChange);
}

void VXCloneAndStampSettings::setHandMode(bool handMode)
{
    if (handMode == m_handMode)
        return;
    m_handMode = handMode;
    post(kVXCloneAndStampHandModeDidChange);
    post(kVXCloneAndStampEraseModeDidChange);
}

void VXCloneAndStampSettings::setAdjustMode(bool adjustMode)
{
    if (adjustMode == m_adjustMode)
        return;
    m_adjustMode = adjustMode;
    post(kVXCloneAndStampAdjustModeModeDidChange);
}

void VXCloneAndStampSettings::setTemporaryHandMode(bool temporary)
{
    if (temporary == m_temporaryHandMode)
        return;
    if (temporary) {
        if (m_handMode)
            return;
        m_temporaryHandMode = true;
        m_permanentHandMode = m_handMode;
        setHandMode(true);
    } else {
        m_temporaryHandMode = false;
        setHandMode(m_permanentHandMode);
    }
}

void VXCloneAndStampSettings::apply() { post(kVXCloneAndStampDidApply); }

bool VXCloneAndStampSettings::isCloneSoftnessMin() const { return softness() == static_cast<double>(softnessValues().min); }
bool VXCloneAndStampSettings::isCloneSoftnessMax() const { return softness() == static_cast<double>(softnessValues().max); }

// The radius is kept within the size range, so the bounds are the range's own.
bool VXCloneAndStampSettings::isCloneBrushRadiusMin() const { return brushRadius() <= static_cast<double>(sizeValues().min); }
bool VXCloneAndStampSettings::isCloneBrushRadiusMax() const { return brushRadius() >= static_cast<double>(sizeValues().max); }

void VXCloneAndStampSettings::changeCloneBrushRadiusWithStep(std::int64_t step)
{
    setBrushRadius(std::min(brushRadius() + 6.0 * static_cast<double>(step), static_cast<double>(sizeValues().max)));
}

void VXCloneAndStampSettings::changeCloneSoftnessWithStep(std::int64_t step)
{
    const auto& range = softnessValues();
    setSoftness(std::clamp(softness() + 10.0 * static_cast<double>(step), static_cast<double>(range.min),
                           static_cast<double>(std::max(range.min, range.max))));
}
