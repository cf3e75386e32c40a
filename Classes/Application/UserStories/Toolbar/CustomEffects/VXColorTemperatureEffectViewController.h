#pragma once

#include "VXCustomEffectViewController.h"

#include "Application/UserStories/Toolbar/EffectControls/VXParamSliderView.h"

#include "Modal/MenuItem.h"
#include "VXEffectParameterProtocol.h"

#include <memory>
#include <vector>

class VXAbstractButton;
class VXButton;
class VXQSuperMenu;

// A parameter slider that may work on the -100...100 scale of a value mapper: the knob
// sits at mapper(forward, value) and the text shows the parameter's own value.
class VXMappedParamSliderView : public VXParamSliderView {
public:
    using VXParamSliderView::VXParamSliderView;
    const VXValueMapper& valueMapper() const { return m_mapper; }
    void setValueMapper(VXValueMapper mapper);
    // Stop positions (0...1) of the gradient colours; empty: evenly spaced.
    const std::vector<double>& gradientColorsPositions() const { return m_positions; }
    void setGradientColorsPositions(std::vector<double> positions) { m_positions = std::move(positions); }
    // Colours at the stored positions, laid out as the track draws them (evenly spaced
    // samples along the track).
    void setPositionedGradientColors(const std::vector<gfx::Color>& colors);
    std::string validateStringValue(const std::string& text) const override;
    // With a mapper the value is typed as shown (kelvin), kept within what the slider's
    // ends show, and mapped onto the slider's scale.
    std::optional<double> valueForText(const std::string& text) const override;
    std::string editingText() const override;

private:
    // The value as the text shows it: mapped, times the multiplier.
    double shownValue(double sliderValue) const;

    VXValueMapper m_mapper;
    std::vector<double> m_positions;
};

// The white balance panel: temperature and tint sliders, a menu of the effect's white
// balance presets, and an eyedropper that takes temperature and tint from a neutral point
// the user clicks on the picture. For a camera raw picture the temperature slider works
// through the parameter's own value mapper (kelvin) and every preset is offered; for other
// pictures the panel carries picked kelvin values to the slider's -100...100 scale and
// offers only the first preset (back to as shot).
class VXColorTemperatureEffectViewController : public VXCustomEffectViewController, public ui::MenuItemTarget {
public:
    VXColorTemperatureEffectViewController();
    ~VXColorTemperatureEffectViewController() override;

    // Outlets.
    std::weak_ptr<VXButton> pipetButton;
    std::weak_ptr<VXAbstractButton> collectionButton;
    std::weak_ptr<VXMappedParamSliderView> temperatureSlider;
    std::weak_ptr<VXMappedParamSliderView> tintSlider;

    // The effect's parameters 0 and 1; null when it has fewer than two.
    std::shared_ptr<VXEffectParameterProtocol> temperatureParameter() const;
    std::shared_ptr<VXEffectParameterProtocol> tintParameter() const;

    void viewDidLoad() override;
    void setEffect(const std::shared_ptr<VXImageEffectProtocol>& effect);
    void configureView();
    void configureSlider(const std::shared_ptr<VXMappedParamSliderView>& slider,
                         const std::shared_ptr<VXEffectParameterProtocol>& parameter);

    // Actions.
    void onPipetButton(ui::Control& sender);
    void onCollectionButton(ui::Control& sender);

    // Notification handlers.
    void validatePipetButtonOn(const base::Notification& notification);
    void validatePipetButtonOff(const base::Notification& notification);
    void validateHotSpot(const base::Notification& notification);
    void effectParameterDidChange(const base::Notification& notification) override;
    void effectDidResetParams(const base::Notification& notification) override;

    // The presets menu, built on first use: the first preset only for a non-raw picture,
    // every preset ("separator" entries as separators) for a raw one.
    std::shared_ptr<VXQSuperMenu> collectionMenu();
    // A preset chosen by its index in the menu (index 0 resets the effect).
    void collectionSelected(long index);
    // Marks the menu item at index (-1: none, the button reads "Custom"); item 0 whenever
    // the values are at their defaults.
    void validateCollectionMenuWithIndex(long index);
    bool isDefaultValue() const;
    // The menu position marked now (-1: none).
    long markedCollectionIndex() const { return m_markedIndex; }

    // Stop positions (0...1 along the slider) for gradient colours when colour k stands for
    // the default value, the first for the minimum and the last for the maximum, carried to
    // the slider's scale by the mapper. colorsOut receives the colours in the same order.
    static std::vector<double> colorLocationsForDefaultValue(double defaultValue, double minimumValue, double maximumValue,
                                                             const std::vector<gfx::Color>& gradientColors,
                                                             long defaultColorIndex, std::vector<gfx::Color>* colorsOut,
                                                             const VXValueMapper& valueMapper);

    ui::Size preferredContentSize() override { return { 1, 87 }; }

    bool respondsToMenuAction(const std::string& action) const override { return action == "collectionSelected:"; }
    void performMenuAction(const std::string& action, ui::MenuItem& sender) override;

private:
    void observeEffect(const std::shared_ptr<VXImageEffectProtocol>& effect);
    unsigned currentMode() const;
    void setValueOf(const std::shared_ptr<VXEffectParameterProtocol>& parameter, double value);
    void applyCollectionMarks();

    std::shared_ptr<VXQSuperMenu> m_collectionMenu;
    std::shared_ptr<VXImageEffectProtocol> m_observedEffect;
    bool m_loaded = false;
    long m_markedIndex = 0;
};
