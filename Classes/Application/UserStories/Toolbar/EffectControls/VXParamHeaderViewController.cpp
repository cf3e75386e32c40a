#include "VXParamHeaderViewController.h"

#include "VXEffectControlsInterfaces.h"

VXParamHeaderViewController::VXParamHeaderViewController(std::shared_ptr<VXEffectParameterProtocol> parameter)
    : m_parameter(std::move(parameter))
{
}

std::shared_ptr<VXParamHeaderViewController> VXParamHeaderViewController::headerWithParameter(
    const std::shared_ptr<VXEffectParameterProtocol>& parameter)
{
    return std::make_shared<VXParamHeaderViewController>(parameter);
}

void VXParamHeaderViewController::loadView()
{
    setView(std::make_shared<ui::View>(ui::Rect(0, 0, 250, 1)));
}

VXEffectHeaderViewController::VXEffectHeaderViewController()
    : ui::ViewController("VXEffectHeaderViewController")
{
    VXEffectControlsInterfaces::registerInterfaces();
}

void VXEffectHeaderViewController::setName(const std::string& name)
{
    m_name = name;
    if (auto label = lblName())
        label->setStringValue(name);
}

void VXEffectHeaderViewController::viewDidLoad()
{
    if (auto label = lblName())
        label->setStringValue(m_name);
}
