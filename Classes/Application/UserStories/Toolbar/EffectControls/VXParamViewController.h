#pragma once

#include "Common/VXViewController.h"
#include "NotificationCenter.h"
#include "VXEffectParameterProtocol.h"
#include "VXPreferredContentSizeProtocol.h"

#include <memory>
#include <string>

// Posted (through the main-thread posting of the services component) with a parameter as
// object when its hidden condition was evaluated; userInfo kVXParameterUserInfo is true
// when the condition holds and the parameter's control should be disabled.
extern const std::string VXEffectParamDisableNotificationName;
extern const std::string kVXParameterUserInfo;

// The base of the controls that drive one effect parameter. It observes the parameter's
// four notifications from construction until it goes away and hands each to a hook.
class VXParamViewController : public VXViewController, public VXPreferredContentSizeProtocol {
public:
    // initWithParameter: the view comes from the interface named interfaceName (the class's
    // own name).
    VXParamViewController(std::shared_ptr<VXEffectParameterProtocol> parameter, std::string interfaceName);
    ~VXParamViewController() override;

    std::shared_ptr<VXEffectParameterProtocol> parameter() const { return m_parameter; }

    void observeNotificationsFromParameter(const std::shared_ptr<VXEffectParameterProtocol>& parameter);
    void stopObservingNotificationsFromParameter(const std::shared_ptr<VXEffectParameterProtocol>& parameter);

    // Hooks, called on the main thread.
    virtual void parameterValueDidChange(const base::Notification&) {}
    virtual void parameterValueReset(const base::Notification&) {}
    virtual void parameterOptionalDataDidChange(const base::Notification&) {}
    virtual void parameterDisable(const base::Notification&) {}

    ui::Size preferredContentSize() override { return { 1, 25 }; }

    // Whether the document shows a camera raw picture: the document's processor, reached
    // through the parameter's effect and filter.
    bool isRawImage() const;

private:
    std::shared_ptr<VXEffectParameterProtocol> m_parameter;
};

using VXParamViewControllerPtr = std::shared_ptr<VXParamViewController>;
