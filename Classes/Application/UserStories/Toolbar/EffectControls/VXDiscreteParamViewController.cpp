#include "VXDiscreteParamViewController.h"

#include "Modal/Menu.h"
#include "Modal/MenuItem.h"

#include <cmath>

VXDiscreteParamViewController::VXDiscreteParamViewController(std::shared_ptr<VXEffectParameterProtocol> parameter)
    : VXParamViewController(std::move(parameter), "VXDiscreteParamViewController")
{
}

int64_t VXDiscreteParamViewController::tagForValue(double value)
{
    double index = std::round(value / 10.0); // halves away from zero
    if (!std::isfinite(index) || std::fabs(index) > 1e9)
        return -1;
    return int64_t(index);
}

void VXDiscreteParamViewController::viewDidLoad()
{
    VXParamViewController::viewDidLoad();
    configurePopUp();
}

void VXDiscreteParamViewController::configurePopUp()
{
    auto p = parameter();
    auto button = popUp();
    if (!p || !button)
        return;
    auto menu = ui::Menu::create("");
    const auto& values = p->discreteValues();
    for (size_t i = 0; i < values.size(); ++i) {
        auto item = ui::MenuItem::create(values[i], "", "");
        item->setTag(int64_t(i));
        menu->addItem(item);
    }
    button->setPopUpMenu(menu);
    if (auto field = titleField())
        field->setStringValue(p->name());
    button->selectItemWithTag(tagForValue(p->value()));
    std::weak_ptr<VXDiscreteParamViewController> weak = self<VXDiscreteParamViewController>();
    button->onAction = [weak](ui::Control& sender) {
        if (auto self = weak.lock())
            self->onChangePopUp(sender);
    };
}

void VXDiscreteParamViewController::onChangePopUp(ui::Control&)
{
    auto p = parameter();
    auto button = popUp();
    if (p && button)
        p->setValue(double(button->selectedTag()) * 10.0);
}

void VXDiscreteParamViewController::parameterValueDidChange(const base::Notification&)
{
    auto p = parameter();
    auto button = popUp();
    if (p && button)
        button->selectItemWithTag(tagForValue(p->value()));
}
