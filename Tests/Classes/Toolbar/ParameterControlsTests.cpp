#include "EffectControlsTestSupport.h"

#include "Application/UserStories/Toolbar/EffectControls/VXContinuousParamViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXDiscreteParamViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXParamViewControllersFactory.h"
#include "Controls/Slider.h"
#include "NotificationCenter.h"
#include "VXCoreNotifications.h"
#include "VXEffectParameter.h"

#include <cmath>

using namespace effecttest;

namespace {

std::shared_ptr<VXEffectParameter> makeParameter(VXEffectParameterDefinition d)
{
    if (d.identifier.empty())
        d.identifier = d.name.empty() ? "P" : d.name;
    return std::make_shared<VXEffectParameter>(std::move(d));
}

// A control class a parameter can name.
class NamedControl : public VXParamViewController {
public:
    explicit NamedControl(std::shared_ptr<VXEffectParameterProtocol> p)
        : VXParamViewController(std::move(p), "NamedControl")
    {
    }
};

struct FactoryCase {
    std::string name;
    std::string viewControllerType;
    std::vector<std::string> discreteValues;
    std::string expectedClass;
};

void PrintTo(const FactoryCase& c, std::ostream* os) { *os << c.name; }

class FactoryTest : public ::testing::TestWithParam<FactoryCase> {
protected:
    static void SetUpTestSuite()
    {
        VXParamViewControllersFactory::registerControllerClass(
            "NamedControl", [](const std::shared_ptr<VXEffectParameterProtocol>& p) { return std::make_shared<NamedControl>(p); });
        VXParamViewControllersFactory::registerControllerClass(
            "RefusingControl", [](const std::shared_ptr<VXEffectParameterProtocol>&) { return nullptr; });
    }
};

TEST_P(FactoryTest, PicksTheControlInOrder)
{
    VXEffectParameterDefinition d;
    d.viewControllerType = GetParam().viewControllerType;
    d.discreteValues = GetParam().discreteValues;
    auto control = VXParamViewControllersFactory::controllerForParameter(makeParameter(d));
    ASSERT_NE(control, nullptr);
    std::string made = std::dynamic_pointer_cast<NamedControl>(control)                     ? "NamedControl"
        : std::dynamic_pointer_cast<VXDiscreteParamViewController>(control)                 ? "Discrete"
        : std::dynamic_pointer_cast<VXContinuousParamViewController>(control)               ? "Continuous"
                                                                                            : "?";
    EXPECT_EQ(made, GetParam().expectedClass);
}

INSTANTIATE_TEST_SUITE_P(
    Order, FactoryTest,
    ::testing::Values(FactoryCase { "NamedClassWins", "NamedControl", { "a", "b" }, "NamedControl" },
                      FactoryCase { "DiscreteValuesGivePopUp", "", { "a", "b" }, "Discrete" },
                      FactoryCase { "EmptyValuesGiveSlider", "", {}, "Continuous" },
                      FactoryCase { "MissingClassFallsToPopUp", "NoSuchControl", { "a" }, "Discrete" },
                      FactoryCase { "MissingClassFallsToSlider", "NoSuchControl", {}, "Continuous" },
                      FactoryCase { "RefusingClassFallsThrough", "RefusingControl", { "a" }, "Discrete" }),
    [](const ::testing::TestParamInfo<FactoryCase>& info) { return info.param.name; });

TEST(FactoryTest, NullParameterGivesNothing)
{
    EXPECT_EQ(VXParamViewControllersFactory::controllerForParameter(nullptr), nullptr);
}

// --- Continuous: the visible-range mapping both ways.

struct MappingCase {
    std::string name;
    double min, max;
    std::optional<double> visibleMin, visibleMax;
    double value;        // parameter value
    double visible;      // the slider's value for it
};

void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

class VisibleMappingTest : public ::testing::TestWithParam<MappingCase> {
};

TEST_P(VisibleMappingTest, MapsBothWays)
{
    const auto& c = GetParam();
    VXEffectParameterDefinition d;
    d.minValue = c.min;
    d.maxValue = c.max;
    d.visibleMin = c.visibleMin;
    d.visibleMax = c.visibleMax;
    VXContinuousParamViewController control(makeParameter(d));
    EXPECT_DOUBLE_EQ(control.visibleParamValueFromValue(c.value), c.visible);
    EXPECT_DOUBLE_EQ(control.paramValueFromVisibleValue(c.visible), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, VisibleMappingTest,
    ::testing::Values(MappingCase { "ShiftedValue", 0, 200, -100.0, 100.0, 150, 50 },
                      MappingCase { "ShiftedLowEnd", 0, 200, -100.0, 100.0, 0, -100 },
                      MappingCase { "ShiftedDefault", 0, 200, -100.0, 100.0, 100, 0 },
                      MappingCase { "Narrowed", 0, 1, 0.0, 100.0, 0.25, 25 },
                      MappingCase { "Reversed", 0, 10, 10.0, 0.0, 2, 8 },
                      MappingCase { "NoVisibleRangeIsIdentity", -4, 4, std::nullopt, std::nullopt, -1.5, -1.5 },
                      MappingCase { "OnlyVisibleMin", 0, 100, 50.0, std::nullopt, 50, 75 }),
    [](const ::testing::TestParamInfo<MappingCase>& info) { return info.param.name; });

class ParameterControlTest : public EffectControlsTest {
};

TEST_F(ParameterControlTest, EqualRangeEndsFixTheControlInsteadOfWritingNaN)
{
    auto effect = addTestFilter();
    auto flat = effect->parameterWithIdentifier("Flat");
    auto control = std::make_shared<VXContinuousParamViewController>(flat);
    control->view();
    auto slider = control->sliderView();
    ASSERT_NE(slider, nullptr);
    EXPECT_FALSE(control->hasUsableRange());
    EXPECT_TRUE(std::isfinite(control->visibleParamValueFromValue(5)));
    EXPECT_TRUE(std::isfinite(control->paramValueFromVisibleValue(3)));
    EXPECT_DOUBLE_EQ(slider->value(), 5);
    EXPECT_FALSE(slider->isEnabled());
    // A disable notification saying "enable" does not bring a fixed slider back.
    base::Value::Dictionary info;
    info[kVXParameterUserInfo] = base::Value(false);
    base::NotificationCenter::defaultCenter().postNotificationName(VXEffectParamDisableNotificationName, flat,
                                                                  base::Value(info));
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_DOUBLE_EQ(flat->value(), 5);
}

TEST_F(ParameterControlTest, SliderFollowsTheParameterInVisibleUnits)
{
    auto effect = addTestFilter();
    auto amount = effect->parameterWithIdentifier("Amount"); // [0, 200] shown as [-100, 100]
    auto control = std::make_shared<VXContinuousParamViewController>(amount);
    control->view();
    auto slider = control->sliderView();
    EXPECT_EQ(slider->title(), "Amount");
    EXPECT_DOUBLE_EQ(slider->minValue(), -100);
    EXPECT_DOUBLE_EQ(slider->defaultValue(), 0);
    EXPECT_TRUE(slider->hasNumberFormat());
    amount->setValue(150);
    EXPECT_DOUBLE_EQ(slider->value(), 50);
    // A reset sets the hide-value flag, and the change of value it makes is announced: the
    // slider shows the default.
    amount->resetValue();
    EXPECT_TRUE(slider->hideValueWhenDefault());
    EXPECT_DOUBLE_EQ(slider->value(), 0);
    amount->setValue(120);
    amount->setValue(100);
    EXPECT_DOUBLE_EQ(slider->value(), 0);
    EXPECT_EQ(slider->valueText(), "");
    // Disable and enable through the panel's notification.
    for (bool disable : { true, false }) {
        base::Value::Dictionary info;
        info[kVXParameterUserInfo] = base::Value(disable);
        base::NotificationCenter::defaultCenter().postNotificationName(VXEffectParamDisableNotificationName, amount,
                                                                      base::Value(info));
        EXPECT_EQ(slider->isEnabled(), !disable);
    }
}

TEST_F(ParameterControlTest, SliderDragWritesContinuouslyAndUndoesInOneStep)
{
    auto effect = addFilter("KAVOExposureEffect");
    auto amount = effect->parameterWithIdentifier("Exposure");
    const double startValue = amount->value();
    auto history = processor->historyManager();
    const int levelBefore = history->currentLevelOfHistory();
    auto control = std::make_shared<VXContinuousParamViewController>(amount);
    auto window = makeWindow({ 250, 25 });
    window->contentView()->addSubview(control->view());
    auto track = control->sliderView()->slider();
    ui::Rect knob = track->knobRect();
    ui::Point start = track->convertPointToView(knob.center(), nullptr);
    ui::Rect rail = track->trackRect();

    std::vector<double> written;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        VXEffectParamDidChangeNotification, amount, [&](const base::Notification&) { written.push_back(amount->value()); });
    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, start, window));
    for (int step = 1; step <= 5; ++step) {
        clock->advance(0.05);
        ui::Point p = track->convertPointToView({ knob.midX() + (rail.maxX() - knob.midX()) * step / 5.0, knob.midY() }, nullptr);
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDragged, p, window));
    }
    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp,
                                        track->convertPointToView({ rail.maxX(), knob.midY() }, nullptr), window));
    ASSERT_GE(written.size(), 4u);
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
    // The right end of the visible range, mapped back.
    EXPECT_DOUBLE_EQ(amount->value(), control->paramValueFromVisibleValue(control->visibleMaximum()));
    EXPECT_EQ(history->currentLevelOfHistory(), levelBefore + 1);
    ASSERT_TRUE(history->undo());
    auto filter = processor->activeLayer()->subLayers().back();
    EXPECT_DOUBLE_EQ(filter->effects().front()->parameterWithIdentifier("Exposure")->value(), startValue);
}

TEST_F(ParameterControlTest, PopUpSelectsByRoundedTenthAndWritesIndexTimesTen)
{
    auto effect = addTestFilter();
    auto mode = effect->parameterWithIdentifier("Mode");
    auto control = std::make_shared<VXDiscreteParamViewController>(mode);
    control->view();
    auto popUp = control->popUp();
    EXPECT_EQ(control->titleField()->stringValue(), "Mode");
    struct Case { double value; int64_t tag; };
    for (Case c : { Case { 14, 1 }, Case { 15, 2 }, Case { 20, 2 }, Case { 0, 0 } }) {
        mode->setValue(c.value);
        EXPECT_EQ(popUp->selectedTag(), c.tag) << c.value;
    }
    // A value past the items leaves the selection as it was.
    EXPECT_EQ(VXDiscreteParamViewController::tagForValue(-15), -2);
    popUp->selectItemWithTag(1);
    popUp->selectItemWithTag(7);
    EXPECT_EQ(popUp->selectedTag(), 1);
    // Picking item 2 writes 20 (and item 3 of a longer list would write 30).
    popUp->onPopUpMenuItem(*popUp->popUpMenu()->items().at(2));
    EXPECT_DOUBLE_EQ(mode->value(), 20);
    // The disable notification leaves a pop-up alone.
    base::Value::Dictionary info;
    info[kVXParameterUserInfo] = base::Value(true);
    base::NotificationCenter::defaultCenter().postNotificationName(VXEffectParamDisableNotificationName, mode,
                                                                  base::Value(info));
    EXPECT_TRUE(popUp->isEnabled());
}

TEST(DiscreteTagTest, PickingItemThreeWritesThirty)
{
    VXEffectParameterDefinition d;
    d.identifier = "Style";
    d.name = "Style";
    d.kind = VXEffectParameterKind::Discrete;
    d.maxValue = 40;
    d.discreteValues = { "a", "b", "c", "d", "e" };
    auto parameter = std::make_shared<VXEffectParameter>(d);
    auto control = std::make_shared<VXDiscreteParamViewController>(parameter);
    control->view();
    control->popUp()->onPopUpMenuItem(*control->popUp()->popUpMenu()->items().at(3));
    EXPECT_DOUBLE_EQ(parameter->value(), 30);
}

TEST(NumberFormatTest, OnlyOneSafeConversionIsUsed)
{
    struct Case { const char* format; double value; std::optional<std::string> text; };
    for (Case c : { Case { "%.2f", 1.234, "1.23" }, Case { "%d K", 6500.4, "6500 K" }, Case { "%+.0f%%", 12, "+12%" },
                    Case { "%.1f", -0.01, "0.0" }, Case { "%s", 1, std::nullopt }, Case { "%n", 1, std::nullopt },
                    Case { "%f %f", 1, std::nullopt }, Case { "%ld", 1, std::nullopt }, Case { "plain", 1, std::nullopt },
                    Case { "%999999.2f", 1, std::nullopt } }) {
        EXPECT_EQ(VXParamSliderView::formatNumber(c.format, c.value), c.text) << c.format;
    }
}

} // namespace
