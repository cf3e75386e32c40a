#pragma once

#include "VXCustomEffectViewController.h"

#include "Application/UserStories/Toolbar/EffectControls/VXParamSliderView.h"

#include "Color.h"
#include "VXSView.h"

#include <memory>
#include <vector>

// The split toning panel: one tone for the highlights and one for the shadows, each set by
// a hue slider and a saturation slider, a balance between them and an overall amount. Two
// swatches show the tones as set; the hue sliders show a hue spectrum and each saturation
// slider a ramp from dark grey to the full colour of its hue.
class VXSplitToningEffectViewController : public VXCustomEffectViewController {
public:
    VXSplitToningEffectViewController();
    ~VXSplitToningEffectViewController() override;

    // Outlets.
    std::weak_ptr<VXParamSliderView> amountSlider;
    std::weak_ptr<VXParamSliderView> highlightsHueSlider;
    std::weak_ptr<VXParamSliderView> highlightsSatSlider;
    std::weak_ptr<VXParamSliderView> shadowsHueSlider;
    std::weak_ptr<VXParamSliderView> shadowsSatSlider;
    std::weak_ptr<VXParamSliderView> balanceSlider;
    std::weak_ptr<VXSView> highlightsColorView;
    std::weak_ptr<VXSView> shadowsColorView;

    // A plain flag here: the panel shows no selected look of its own.
    bool selected() const override { return m_plainSelected; }
    void setSelected(bool selected) override { m_plainSelected = selected; }

    void viewDidLoad() override;
    void setEffect(const std::shared_ptr<VXImageEffectProtocol>& effect);
    void configureView();
    void configureSliderForParameter(const std::shared_ptr<VXEffectParameterProtocol>& parameter);
    void updateUI();

    void effectParameterDidChange(const base::Notification& notification) override;
    void effectDidResetParams(const base::Notification& notification) override;

    // The colours of the sliders' tracks.
    static std::vector<gfx::Color> hueSpectrumColors();
    static std::vector<gfx::Color> balanceColors();
    static std::vector<gfx::Color> saturationColors(double hue);
    // The swatch of a side: hue h and saturation s (each 0...1), brightness 0.9 s + 0.1.
    static gfx::Color toneColor(double hue, double saturation);

    ui::Size preferredContentSize() override { return { 293, 282 }; }

private:
    enum class Side { Highlights, Shadows };
    std::shared_ptr<VXParamSliderView> sliderForIdentifier(const std::string& identifier) const;
    // The parameter's range and value on its slider, with the slider's title and track look.
    void showParameter(const std::shared_ptr<VXParamSliderView>& slider, const std::shared_ptr<VXEffectParameterProtocol>& p);
    // The swatch of the side; with the ramp also the saturation slider's colours.
    void updateTone(Side side, bool withRamp);

    bool m_plainSelected = false;
    bool m_loaded = false;
};
