#include "Service/Settings/VXPipetSettings.h"

#include "NotificationCenter.h"
#include "VXImageEffectProtocol.h"

const std::string kVXPipetModeOffNotification = "kVXPipetModeOffNotification";
const std::string kVXPipetModeOnNotification = "kVXPipetModeOnNotification";
const std::string kVXPipetHotSpotNotification = "kVXPipetHotSpotNotification";

void VXPipetSettings::setEffect(const std::shared_ptr<VXImageEffectProtocol>& effect)
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.post(kVXPipetModeOffNotification, m_effect.lock());
    m_effect = effect;
    center.post(kVXPipetModeOnNotification, effect);
}

void VXPipetSettings::setHotSpot(const gfx::Point& point)
{
    m_hotSpot = point;
    base::NotificationCenter::defaultCenter().post(kVXPipetHotSpotNotification, m_effect.lock());
}
