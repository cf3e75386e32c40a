#include "Service/Settings/VXCropModeSettings.h"

#include "NotificationCenter.h"
#include "VXNCropDescription.h"

const std::string kVXCropModeSettingsCropDescriptionDidChange = "kVXCropModeSettingsCropDescriptionDidChange";

namespace {
constexpr double kMinimumCropSide = 50;
}

void VXCropModeSettings::setCropDescription(const std::shared_ptr<VXNCropDescription>& description)
{
    if (description == m_cropDescription)
        return;
    m_cropDescription = description;
    if (m_cropDescription)
        m_cropDescription->setCropModeSettings(weak_from_this().lock());
    base::NotificationCenter::defaultCenter().post(kVXCropModeSettingsCropDescriptionDidChange, weak_from_this().lock());
}

bool VXCropModeSettings::isValidCropDescription(const std::shared_ptr<VXNCropDescription>& description)
{
    if (!description)
        return false;
    const gfx::Rect rect = description->cropRect();
    return rect.size.width >= kMinimumCropSide && rect.size.height >= kMinimumCropSide;
}

bool VXCropModeSettings::cropDescriptionHasChanges() const
{
    if (!m_initialCropDescription || !m_cropDescription)
        return true;
    return !m_initialCropDescription->isEqual(*m_cropDescription);
}

void VXCropModeSettings::resetCropDescriptionToOriginalImageSize(const gfx::Size& size)
{
    auto description = std::make_shared<VXNCropDescription>();
    description->setImageSize(size);
    description->setCropRect({ description->cropRect().origin, size });
    if (m_cropDescription)
        description->setGuidesType(m_cropDescription->guidesType());
    setCropDescription(description);
}
