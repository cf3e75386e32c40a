#include "Service/Settings/VXTransformSettings.h"

#include "NotificationCenter.h"

const std::string VXTransformSettingsDidChangeNotification = "VXTransformSettingsDidChangeNotification";
const std::string VXTransformSettingsLockStatusDidChange = "VXTransformSEttingsLockStatusDidChange";
const std::string VXTransformVCDidChangeParam = "VXTransformVCDidChangeParam";

void VXTransformSettings::post(const std::string& name)
{
    base::NotificationCenter::defaultCenter().post(name, weak_from_this().lock());
}

void VXTransformSettings::setSize(const gfx::Size& size)
{
    if (size == m_size)
        return;
    m_size = size;
    post(VXTransformSettingsDidChangeNotification);
}

void VXTransformSettings::setAngle(double angle)
{
    if (angle == m_angle)
        return;
    m_angle = angle;
    post(VXTransformSettingsDidChangeNotification);
}

void VXTransformSettings::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    // A size without height keeps the ratio it had.
    if (m_size.width > 0 && m_size.height > 0)
        m_aspectRatio = m_size.width / m_size.height;
    post(VXTransformSettingsLockStatusDidChange);
}
