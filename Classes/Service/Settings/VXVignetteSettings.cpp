#include "Service/Settings/VXVignetteSettings.h"

#include "NotificationCenter.h"
#include "VXImageEffectProtocol.h"

#include <cmath>
#include <limits>

const std::string kVXWillChangeActiveVingetteNotification = "kVXWillChangeActiveVingetteNotification";
const std::string kVXVignetteOffsetNotification = "kVXVignetteOffsetNotification";

void VXVignetteSettings::setEffect(const std::shared_ptr<VXImageEffectProtocol>& effect)
{
    auto previous = m_effect.lock();
    if (previous == effect)
        return;
    base::NotificationCenter::defaultCenter().post(kVXWillChangeActiveVingetteNotification, previous);
    m_effect = effect;
}

void VXVignetteSettings::setOffset(const gfx::Point& offset)
{
    m_offset = offset;
    base::NotificationCenter::defaultCenter().post(kVXVignetteOffsetNotification, m_effect.lock());
}

std::int64_t VXVignetteSettings::cropMode() const
{
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    auto effect = m_effect.lock();
    auto parameter = effect ? effect->parameterWithIdentifier("CropMode") : nullptr;
    if (!parameter)
        return kNone;
    const double value = std::trunc(parameter->value());
    // A value outside the integer range (or not a number) has no integer to give.
    if (!(value >= -9.2e18 && value <= 9.2e18))
        return kNone;
    return static_cast<std::int64_t>(value);
}
