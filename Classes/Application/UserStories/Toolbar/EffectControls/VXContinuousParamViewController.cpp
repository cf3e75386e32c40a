#include "VXContinuousParamViewController.h"

#include "Common/QWCommon.h"
#include "Text.h"

#include <cmath>

VXContinuousParamViewController::VXContinuousParamViewController(std::shared_ptr<VXEffectParameterProtocol> parameter)
    : VXParamViewController(std::move(parameter), "VXContinuousParamViewController")
{
}

gfx::Font VXContinuousParamViewController::titleFont()
{
    gfx::Font font;
    font.family = "Roboto-Regular";
    font.size = 12;
    return font;
}

void VXContinuousParamViewController::setTitleColumnWidth(double width)
{
    m_titleColumnWidth = width;
    if (auto slider = sliderView())
        slider->setMinimumTitleWidth(width);
}

void VXContinuousParamViewController::viewDidLoad()
{
    VXParamViewController::viewDidLoad();
    configureSlider();
}

double VXContinuousParamViewController::visibleMinimum() const
{
    auto p = parameter();
    if (!p)
        return 0;
    return p->visibleMin() ? double(float(*p->visibleMin())) : p->minValue();
}

double VXContinuousParamViewController::visibleMaximum() const
{
    auto p = parameter();
    if (!p)
        return 0;
    return p->visibleMax() ? double(float(*p->visibleMax())) : p->maxValue();
}

bool VXContinuousParamViewController::hasUsableRange() const
{
    auto p = parameter();
    if (!p)
        return false;
    double values[] = { p->minValue(), p->maxValue(), visibleMinimum(), visibleMaximum() };
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return p->minValue() != p->maxValue() && visibleMinimum() != visibleMaximum();
}

double VXContinuousParamViewController::visibleParamValueFromValue(double value) const
{
    auto p = parameter();
    if (!p)
        return value;
    if (!hasUsableRange())
        return p->visibleMin() ? visibleMinimum() : value;
    return QWCommon::mappedValue(value, p->minValue(), p->maxValue(), visibleMinimum(), visibleMaximum());
}

double VXContinuousParamViewController::paramValueFromVisibleValue(double value) const
{
    auto p = parameter();
    if (!p)
        return value;
    if (!hasUsableRange())
        return p->minValue();
    return QWCommon::mappedValue(value, visibleMinimum(), visibleMaximum(), p->minValue(), p->maxValue());
}

void VXContinuousParamViewController::configureSlider()
{
    auto slider = sliderView();
    auto p = parameter();
    if (!slider || !p)
        return;
    slider->setTitleString(p->name());
    slider->setMinimumValue(visibleMinimum());
    slider->setMaximumValue(visibleMaximum());
    if (!p->numberFormat().empty() || p->numberMultiplier())
        slider->setNumberFormat(p->numberFormat(), p->numberMultiplier().value_or(1));
    slider->setDefaultValue(visibleParamValueFromValue(p->defaultValue()));
    slider->setValue(visibleParamValueFromValue(p->value()));
    const gfx::Font font = titleFont();
    slider->setTitleFont(font);
    slider->setValueFont(font);
    slider->setMinimumTitleWidth(m_titleColumnWidth);
    if (isRawImage() && !p->rawGradientColors().empty())
        slider->setGradientColors(p->rawGradientColors());
    else
        slider->setGradientColors(p->defaultGradientColors());
    if (!p->fillNonDefaultValue()) {
        slider->setShowKnobOnMouseInside(false);
        slider->setValueFillEnabled(false);
    }
    if (!hasUsableRange()) {
        // No slope between the ranges: the control shows the one value and stays put.
        slider->setEnabled(false);
        slider->setSliderDidChangeValueBlock({});
        return;
    }
    std::weak_ptr<VXContinuousParamViewController> weak = self<VXContinuousParamViewController>();
    slider->setSliderDidChangeValueBlock([weak](double value) {
        auto self = weak.lock();
        if (!self)
            return;
        double mapped = self->paramValueFromVisibleValue(value);
        if (auto parameter = self->parameter(); parameter && std::isfinite(mapped))
            parameter->setValue(mapped);
    });
}

void VXContinuousParamViewController::parameterValueDidChange(const base::Notification&)
{
    auto slider = sliderView();
    auto p = parameter();
    if (slider && p)
        slider->setValue(visibleParamValueFromValue(p->value()));
}

void VXContinuousParamViewController::parameterValueReset(const base::Notification&)
{
    if (auto slider = sliderView())
        slider->setHideValueWhenDefault(true);
}

void VXContinuousParamViewController::parameterDisable(const base::Notification& notification)
{
    auto slider = sliderView();
    if (!slider)
        return;
    bool disable = notification.userInfo[kVXParameterUserInfo].asBool();
    slider->setDisabled(disable || !hasUsableRange());
}
