#include "VXParamViewController.h"

#include "VXCoreNotifications.h"
#include "VXEffectControlsInterfaces.h"
#include "VXExifInfo.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"

const std::string VXEffectParamDisableNotificationName = "VXEffectParamDisableNotificationName";
const std::string kVXParameterUserInfo = "kVXParameterUserInfo";

VXParamViewController::VXParamViewController(std::shared_ptr<VXEffectParameterProtocol> parameter,
                                             std::string interfaceName)
    : VXViewController(std::move(interfaceName))
    , m_parameter(std::move(parameter))
{
    VXEffectControlsInterfaces::registerInterfaces();
    observeNotificationsFromParameter(m_parameter);
}

VXParamViewController::~VXParamViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXParamViewController::observeNotificationsFromParameter(const std::shared_ptr<VXEffectParameterProtocol>& parameter)
{
    if (!parameter)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, VXEffectParamDidChangeNotification, parameter,
                       [this](const base::Notification& n) { parameterValueDidChange(n); });
    center.addObserver(this, VXEffectParamResetNotification, parameter,
                       [this](const base::Notification& n) { parameterValueReset(n); });
    center.addObserver(this, VXEffectPramaDidChangeOptionalData, parameter,
                       [this](const base::Notification& n) { parameterOptionalDataDidChange(n); });
    center.addObserver(this, VXEffectParamDisableNotificationName, parameter,
                       [this](const base::Notification& n) { parameterDisable(n); });
}

void VXParamViewController::stopObservingNotificationsFromParameter(
    const std::shared_ptr<VXEffectParameterProtocol>& parameter)
{
    if (!parameter)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    for (const std::string* name : { &VXEffectParamDidChangeNotification, &VXEffectParamResetNotification,
                                     &VXEffectPramaDidChangeOptionalData, &VXEffectParamDisableNotificationName })
        center.removeObserver(this, *name, parameter);
}

bool VXParamViewController::isRawImage() const
{
    if (!m_parameter)
        return false;
    auto effect = m_parameter->parent();
    auto layer = effect ? effect->layer() : nullptr;
    auto processor = layer ? layer->processor() : nullptr;
    auto exif = processor ? processor->exifInfo() : nullptr;
    return exif && exif->isRaw;
}
