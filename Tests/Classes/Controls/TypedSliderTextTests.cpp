// What a typed value text means to the parameter sliders: the text as the slider writes
// values (a format's literal text around the number optional, its multiplier divided back
// out, a mapped slider's shown unit mapped onto its scale), kept within the range. Typed
// through the value editor with key events, as a user does.

#include "ControlsTestSupport.h"

#include "Application/UserStories/Toolbar/CustomEffects/VXColorTemperatureEffectViewController.h"

#include "Controls/KeyInput.h"
#include "Controls/Slider.h"
#include "Pipeline/VXEffectKernels.h"

#include <cmath>

using namespace controlstest;

namespace {

enum class Kind { Percent, Degrees, Kelvin };

struct TextCase {
    const char* name;
    Kind kind;
    const char* typed;
    // The slider's value afterwards (in its own units).
    double expected;
};

class TypedSliderTextTest : public ControlsTest, public ::testing::WithParamInterface<TextCase> {
protected:
    std::shared_ptr<VXMappedParamSliderView> makeSlider(Kind kind)
    {
        auto slider = add(std::make_shared<VXMappedParamSliderView>(ui::Rect(10, 10, 300, 25)));
        switch (kind) {
        case Kind::Percent:
            slider->setMinimumValue(0);
            slider->setMaximumValue(1);
            slider->setNumberFormat("%.0f%%", 100);
            slider->setValue(0.2);
            break;
        case Kind::Degrees:
            slider->setMinimumValue(-180);
            slider->setMaximumValue(180);
            slider->setNumberFormat("%.0f°", 1);
            slider->setValue(30);
            break;
        case Kind::Kelvin:
            slider->setValueMapper([](bool forward, double value) {
                return forward ? vxcore::kelvinToTemperatureSlider(value) : vxcore::temperatureSliderToKelvin(value);
            });
            slider->setMinimumValue(-100);
            slider->setMaximumValue(100);
            slider->setNumberFormat("%.0f K", 1);
            slider->setValue(20);
            break;
        }
        return slider;
    }
};

TEST_P(TypedSliderTextTest, TypedTextSetsTheValue)
{
    const auto& c = GetParam();
    auto slider = makeSlider(c.kind);
    std::vector<double> told;
    slider->setSliderDidChangeValueBlock([&](double value) { told.push_back(value); });
    const double before = slider->value();
    click(centerOf(*slider->valueTextField()));
    ASSERT_TRUE(slider->isEditingValue());
    EXPECT_EQ(slider->valueEditor()->stringValue(), slider->valueText()) << "the editor starts from another text";
    send(ui::Key::typing(c.typed, window));
    send(ui::Key::down(ui::Key::Return, 0, window));
    EXPECT_FALSE(slider->isEditingValue());
    if (std::isnan(c.expected)) {
        EXPECT_EQ(slider->value(), before);
        EXPECT_TRUE(told.empty()) << "a change was reported for text that is no number";
        return;
    }
    EXPECT_NEAR(slider->value(), c.expected, 1e-6);
    ASSERT_EQ(told.size(), 1u) << "the change is not reported exactly once";
    EXPECT_NEAR(told.front(), c.expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedSliderTextTest,
    ::testing::Values(TextCase { "PercentWithItsSign", Kind::Percent, "50%", 0.5 },
                      TextCase { "PercentWithoutItsSign", Kind::Percent, " 75 ", 0.75 },
                      TextCase { "PercentAboveTheRange", Kind::Percent, "250%", 1.0 },
                      TextCase { "DegreesWithTheSign", Kind::Degrees, "12°", 12 },
                      TextCase { "TypographicMinus", Kind::Degrees, "\u221245", -45 },
                      TextCase { "KelvinOnTheMappedScale", Kind::Kelvin, "6500 K", 0 },
                      TextCase { "KelvinBelowTheColdEnd", Kind::Kelvin, "100", -100 },
                      TextCase { "KelvinAboveTheWarmEnd", Kind::Kelvin, "90000 K", 100 },
                      TextCase { "LettersLeaveTheValue", Kind::Degrees, "abc", NAN },
                      TextCase { "ExponentIsNoPlainNumber", Kind::Degrees, "1e2", NAN }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
