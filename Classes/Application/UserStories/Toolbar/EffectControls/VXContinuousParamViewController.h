#pragma once

#include "VXParamSliderView.h"
#include "VXParamViewController.h"

// A labelled slider for a continuous parameter. The slider works in the parameter's
// visible range; every value goes through the linear map between the two ranges on its
// way in and out. A parameter whose range (or visible range) has equal ends has no map:
// its slider is fixed at that value and disabled, and never writes.
class VXContinuousParamViewController : public VXParamViewController {
public:
    explicit VXContinuousParamViewController(std::shared_ptr<VXEffectParameterProtocol> parameter);

    std::shared_ptr<VXParamSliderView> sliderView() const { return m_sliderView.lock(); }
    void setSliderView(const std::shared_ptr<VXParamSliderView>& view) { m_sliderView = view; }

    // The font of the slider's title.
    static gfx::Font titleFont();
    // The title column the panel gives its sliders, so their tracks line up.
    void setTitleColumnWidth(double width);

    void viewDidLoad() override;
    void configureSlider();
    double visibleParamValueFromValue(double value) const;
    double paramValueFromVisibleValue(double value) const;
    double visibleMinimum() const;
    double visibleMaximum() const;
    // Whether the two ranges can be mapped onto each other (neither has equal ends).
    bool hasUsableRange() const;

    void parameterValueDidChange(const base::Notification& notification) override;
    void parameterValueReset(const base::Notification& notification) override;
    void parameterDisable(const base::Notification& notification) override;
    ui::Size preferredContentSize() override { return { 1, 25 }; }

private:
    std::weak_ptr<VXParamSliderView> m_sliderView;
    double m_titleColumnWidth = 0;
};
