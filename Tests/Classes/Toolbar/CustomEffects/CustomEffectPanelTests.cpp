#include "../SidePanel/SidePanelTestSupport.h"

#include "Application/UserStories/Preview/Controllers/PipetLens/VXPipetLensViewController.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXAdjustableGradientEffectViewController.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXBWHeaderViewController.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXBiColorToningViewController.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXColorTemperatureEffectViewController.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXCustomEffectViewController.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXSplitToningEffectViewController.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXTextureEffectViewController.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXVignetteEffectViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXContinuousParamViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXEffectParametersGroupsViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXEffectParametersPresetsViewController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustViewController.h"
#include "Controls/ColorPanel.h"
#include "Controls/ColorWell.h"
#include "Service/Settings/VXVignetteSettings.h"
#include "Common/VXButton.h"
#include "Common/VXContainer.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Settings/VXPipetSettings.h"

#include "Controls/ControlTheme.h"
#include "Controls/ProgressIndicator.h"
#include "Controls/TextField.h"
#include "Modal/OpenPanel.h"
#include "NotificationCenter.h"
#include "ReferenceImage.h"
#include "RowName.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "UserDefaults.h"
#include "VXQSuperMenu.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace sidepaneltest;

namespace {

class CustomEffectPanelTest : public SidePanelTest {
protected:
    void SetUp() override
    {
        SidePanelTest::SetUp();
        VXHistoryManager::setHistoryRootDirectory(sandbox->root() + "/history");
    }
    void TearDown() override
    {
        ui::Alert::setTestResponder(nullptr);
        SidePanelTest::TearDown();
        VXHistoryManager::setHistoryRootDirectory("");
    }

    // The filter added to the picture's layer as the starting state (no history step); raw
    // asks for the effect's variant for camera raw pictures.
    std::shared_ptr<VXImageEffectProtocol> addEffect(const std::string& identifier, bool raw = false)
    {
        lastFilter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier(identifier, raw);
        if (!lastFilter)
            return nullptr;
        history()->setDisableHistoryRegistration(true);
        processor().activeLayer()->addLayer(lastFilter);
        history()->setDisableHistoryRegistration(false);
        history()->restoreHistory();
        base::RunLoop::main().runUntilIdle();
        return lastFilter->effects().empty() ? nullptr : lastFilter->effects().front();
    }

    // The panel the filter body would make, shown in the test window.
    template<typename Panel>
    std::shared_ptr<Panel> showPanel(const std::shared_ptr<VXImageEffectProtocol>& effect)
    {
        auto made = VXCustomEffectViewController::controllerForEffect(effect, document, lastFilter);
        auto panel = std::dynamic_pointer_cast<Panel>(made);
        if (!panel)
            return nullptr;
        const double height = panel->preferredContentSize().height;
        panel->view()->setFrame(ui::Rect(10, 760 - 10 - height, 272, height));
        window->contentView()->addSubview(panel->view());
        base::RunLoop::main().runUntilIdle();
        return panel;
    }

    void click(const ui::ViewPtr& view)
    {
        ui::Point p = view->convertPointToView(view->bounds().center(), nullptr);
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, p, window));
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, p, window));
        base::RunLoop::main().runUntilIdle();
    }

    // Drives the loop until done() holds (thumbnails are made on a worker thread).
    static bool waitFor(const std::function<bool()>& done)
    {
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            base::RunLoop::main().runUntilIdle();
            if (done())
                return true;
            std::this_thread::yield();
        }
        return false;
    }

    // A picture file of the size, striped so flips show.
    std::string writePicture(const std::string& name, int width, int height)
    {
        gfx::Image image(width, height, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, x < width / 3 ? gfx::Color(0.9, 0.1, 0.1, 1) : gfx::Color(0.1, 0.1, 0.9, 1));
        const std::string path = sandbox->root() + "/" + name;
        EXPECT_TRUE(image.writePNG(path));
        return path;
    }

    std::shared_ptr<VXImageLayerProtocol> lastFilter;
};

// --- Which panel an effect gets

struct FactoryCase {
    std::string effect;
    bool raw;
    std::string panel; // "" for none
    bool getsFilter;
};

void PrintTo(const FactoryCase& c, std::ostream* os) { *os << c.effect << (c.raw ? " (raw)" : ""); }

class CustomEffectFactoryTest : public CustomEffectPanelTest, public ::testing::WithParamInterface<FactoryCase> {
};

TEST_P(CustomEffectFactoryTest, MakesThePanelOfTheEffect)
{
    auto effect = addEffect(GetParam().effect, GetParam().raw);
    ASSERT_NE(effect, nullptr);
    auto panel = VXCustomEffectViewController::controllerForEffect(effect, document, lastFilter);
    if (GetParam().panel.empty()) {
        EXPECT_EQ(panel, nullptr);
        return;
    }
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->effect(), effect);
    EXPECT_EQ(panel->mainModel(), document);
    EXPECT_EQ(panel->layer() != nullptr, GetParam().getsFilter);
    std::string kind = "other";
    if (std::dynamic_pointer_cast<VXColorTemperatureEffectViewController>(panel))
        kind = "whiteBalance";
    else if (std::dynamic_pointer_cast<VXTextureEffectViewController>(panel))
        kind = "texture";
    else if (std::dynamic_pointer_cast<VXSplitToningEffectViewController>(panel))
        kind = "splitToning";
    else if (std::dynamic_pointer_cast<VXBiColorToningViewController>(panel))
        kind = "biColor";
    else if (std::dynamic_pointer_cast<VXVignetteEffectViewController>(panel))
        kind = "vignette";
    else if (std::dynamic_pointer_cast<VXAdjustableGradientEffectViewController>(panel))
        kind = "graduated";
    EXPECT_EQ(kind, GetParam().panel);
}

INSTANTIATE_TEST_SUITE_P(Effects, CustomEffectFactoryTest,
                         ::testing::Values(FactoryCase { "KAVOWhiteBalanceEffect", false, "whiteBalance", false },
                                           FactoryCase { "KAVOWhiteBalanceEffect", true, "whiteBalance", false },
                                           FactoryCase { "KAVOTextureOverlayEffect", false, "texture", true },
                                           FactoryCase { "KAVOSplitToningEffect", false, "splitToning", true },
                                           FactoryCase { "KAVOBiColorEffect", false, "biColor", true },
                                           FactoryCase { "KAVOVignetteEffect", false, "vignette", false },
                                           FactoryCase { "KAVOAdjustableGraduatedEffect", false, "graduated", false },
                                           FactoryCase { "KAVOToolGraduatedNaturalDensityEffect", false, "graduated", false },
                                           FactoryCase { "KAVOBWChannelsEffect", false, "", false },
                                           FactoryCase { "KAVOExposureEffect", false, "", false }),
                         [](const ::testing::TestParamInfo<FactoryCase>& info) {
                             return solvane_test::rowName(info.param.effect, info.param.raw ? "raw" : "");
                         });

// --- The base: selected look and containers

TEST_F(CustomEffectPanelTest, SelectedLookFollowsTheEditedFilterByIdentity)
{
    auto effect = addEffect("KAVOTextureOverlayEffect");
    auto panel = showPanel<VXTextureEffectViewController>(effect);
    ASSERT_NE(panel, nullptr);
    auto leading = panel->selectionLeadingConstraint.lock();
    ASSERT_NE(leading, nullptr);
    EXPECT_FALSE(panel->selected()); // nothing is computed before the edited layer changes
    processor().setEditedLayer(lastFilter);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(panel->selected());
    EXPECT_DOUBLE_EQ(leading->constant(), 2.0);
    EXPECT_DOUBLE_EQ(panel->selectionTrailingConstraint.lock()->constant(), 2.0);
    const int layouts = panel->selectionLayouts();
    panel->setSelected(true);
    EXPECT_EQ(panel->selectionLayouts(), layouts); // the same state changes nothing
    processor().setEditedLayer(nullptr);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(panel->selected());
    EXPECT_DOUBLE_EQ(leading->constant(), 1.0);
}

TEST_F(CustomEffectPanelTest, PanelWithoutFilterNeverLooksSelected)
{
    auto effect = addEffect("KAVOWhiteBalanceEffect");
    auto panel = showPanel<VXColorTemperatureEffectViewController>(effect);
    ASSERT_NE(panel, nullptr);
    processor().setEditedLayer(lastFilter);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(panel->selected());
}

TEST_F(CustomEffectPanelTest, ContainersGetTheControlOfAKnownParameterOnly)
{
    auto effect = addEffect("KAVOTextureOverlayEffect");
    auto panel = showPanel<VXTextureEffectViewController>(effect);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->paramDict().size(), effect->parameters().size());
    auto empty = std::make_shared<VXContainer>(ui::Rect(0, 0, 200, 30));
    panel->configureContainer(empty, "NoSuchParameter");
    EXPECT_TRUE(empty->subviews().empty());
    EXPECT_TRUE(panel->paramControllers().empty());
    auto filled = std::make_shared<VXContainer>(ui::Rect(0, 0, 200, 30));
    panel->configureContainer(filled, "Amount");
    EXPECT_EQ(filled->subviews().size(), 1u);
    ASSERT_EQ(panel->paramControllers().size(), 1u);
    EXPECT_EQ(panel->paramControllers().front()->parameter(), effect->parameterWithIdentifier("Amount"));
}

// --- White balance

TEST_F(CustomEffectPanelTest, WhiteBalanceSlidersWriteAndTitleThePresetsButton)
{
    auto effect = addEffect("KAVOWhiteBalanceEffect");
    auto panel = showPanel<VXColorTemperatureEffectViewController>(effect);
    ASSERT_NE(panel, nullptr);
    auto button = panel->collectionButton.lock();
    auto temperature = panel->temperatureSlider.lock();
    ASSERT_TRUE(button && temperature);
    EXPECT_EQ(button->title(), effect->presets().front()->name);

    // The user moves the temperature slider: the value is written and the menu says Custom.
    temperature->slider()->setDoubleValue(40);
    temperature->sliderDidChangeValue(*temperature->slider());
    EXPECT_DOUBLE_EQ(panel->temperatureParameter()->value(), 40);
    EXPECT_EQ(effect->selectedPresetId(), "Custom");
    EXPECT_EQ(button->title(), "Custom");
    EXPECT_EQ(panel->markedCollectionIndex(), -1);

    // Back at the defaults the first preset is marked again.
    temperature->slider()->setDoubleValue(0);
    temperature->sliderDidChangeValue(*temperature->slider());
    EXPECT_EQ(panel->markedCollectionIndex(), 0);
    EXPECT_EQ(button->title(), effect->presets().front()->name);

    // An engine change (undo, another panel) moves the slider.
    panel->tintParameter()->setValue(-30);
    base::RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(panel->tintSlider.lock()->value(), -30);
}

TEST_F(CustomEffectPanelTest, NonRawPictureOffersOnlyTheFirstPresetWhichResets)
{
    auto effect = addEffect("KAVOWhiteBalanceEffect");
    ASSERT_GT(effect->presets().size(), 2u);
    auto panel = showPanel<VXColorTemperatureEffectViewController>(effect);
    ASSERT_NE(panel, nullptr);
    auto menu = panel->collectionMenu();
    ASSERT_EQ(menu->itemArray().size(), 1u);
    EXPECT_EQ(menu->itemArray().front()->title(), effect->presets().front()->name);
    EXPECT_EQ(menu->itemArray().front()->state(), ui::ControlState::On);

    panel->temperatureParameter()->setValue(55);
    panel->tintParameter()->setValue(12);
    effect->setSelectedPresetId("Custom");
    menu->itemArray().front()->performAction();
    base::RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(panel->temperatureParameter()->value(), 0);
    EXPECT_DOUBLE_EQ(panel->tintParameter()->value(), 0);
    EXPECT_EQ(effect->selectedPresetId(), effect->presets().front()->name);
}

TEST_F(CustomEffectPanelTest, PresetOfTwoEntriesSetsBothValues)
{
    auto effect = addEffect("KAVOWhiteBalanceEffect");
    auto panel = showPanel<VXColorTemperatureEffectViewController>(effect);
    ASSERT_NE(panel, nullptr);
    // A preset of two entries chosen on a picture that is not raw: the temperature entry is
    // taken as it stands, the tint through the engine's percent scale.
    long chosen = -1;
    for (size_t i = 1; i < effect->presets().size(); ++i)
        if (effect->presets()[i]->parameters.size() >= 2) {
            chosen = long(i);
            break;
        }
    ASSERT_GT(chosen, 0);
    auto preset = effect->presets()[size_t(chosen)];
    panel->collectionSelected(chosen);
    base::RunLoop::main().runUntilIdle();
    EXPECT_NEAR(panel->temperatureParameter()->value(),
                std::clamp(double(float(preset->parameters[0].value)), panel->temperatureParameter()->minValue(),
                           panel->temperatureParameter()->maxValue()),
                1e-3);
    EXPECT_NEAR(panel->tintParameter()->value(), std::clamp(preset->parameters[1].value, -100.0, 100.0), 1e-3);
    EXPECT_EQ(effect->selectedPresetId(), preset->name);
}

struct DefaultCase {
    std::string name;
    double temperature;
    double tint;
    bool isDefault;
};

class WhiteBalanceDefaultTest : public CustomEffectPanelTest, public ::testing::WithParamInterface<DefaultCase> {
};

TEST_P(WhiteBalanceDefaultTest, ValuesCountAsDefaultByTheirWholePart)
{
    auto effect = addEffect("KAVOWhiteBalanceEffect");
    auto panel = showPanel<VXColorTemperatureEffectViewController>(effect);
    ASSERT_NE(panel, nullptr);
    panel->temperatureParameter()->setValue(GetParam().temperature);
    panel->tintParameter()->setValue(GetParam().tint);
    EXPECT_EQ(panel->isDefaultValue(), GetParam().isDefault);
}

INSTANTIATE_TEST_SUITE_P(Values, WhiteBalanceDefaultTest,
                         ::testing::Values(DefaultCase { "printsAsZero", -0.0004, 0, true },
                                           DefaultCase { "tintUnderOne", 0, 0.9, true },
                                           DefaultCase { "tintNegativeUnderOne", 0, -0.9, true },
                                           DefaultCase { "tintOne", 0, 1.0, false },
                                           DefaultCase { "temperatureOne", 1.0, 0, false },
                                           DefaultCase { "temperatureUnderOne", 0.999, 0, true }),
                         [](const ::testing::TestParamInfo<DefaultCase>& info) { return info.param.name; });

TEST(WhiteBalanceGradient, StopsFollowTheMapperAroundTheDefaultColour)
{
    // lo, d and hi carried to -100, 0 and +100 linearly.
    VXValueMapper mapper = [](bool forward, double v) {
        if (!forward)
            return v;
        return v < 6500 ? (v - 6500) / (6500 - 2000) * 100 : (v - 6500) / (25000 - 6500) * 100;
    };
    std::vector<gfx::Color> colors(5, gfx::Color(1, 1, 1, 1));
    colors[0] = gfx::Color(0, 0, 1, 1);
    std::vector<gfx::Color> out;
    auto stops = VXColorTemperatureEffectViewController::colorLocationsForDefaultValue(6500, 2000, 25000, colors, 2, &out, mapper);
    ASSERT_EQ(stops.size(), 5u);
    const double expected[5] = { 0, 0.25, 0.5, 0.75, 1 };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(stops[i], expected[i], 1e-6) << i;
    ASSERT_EQ(out.size(), 5u);
    EXPECT_TRUE(out[0].isEqual(colors[0], 1e-9));
}

TEST_F(CustomEffectPanelTest, EyedropperButtonTurnsThePickerOnAndEveryTransitEndTurnsItOff)
{
    auto effect = addEffect("KAVOWhiteBalanceEffect");
    auto panel = showPanel<VXColorTemperatureEffectViewController>(effect);
    ASSERT_NE(panel, nullptr);
    auto pipet = panel->pipetButton.lock();
    ASSERT_NE(pipet, nullptr);
    EXPECT_FALSE(pipet->isPushed());
    EXPECT_TRUE(pipet->isEnabled());

    click(pipet);
    EXPECT_TRUE(pipet->isPushed());
    EXPECT_EQ(document->state->pipetSettings()->effect(), effect);

    click(pipet);
    EXPECT_FALSE(pipet->isPushed());
    EXPECT_EQ(document->state->pipetSettings()->effect(), nullptr);

    click(pipet);
    ASSERT_TRUE(pipet->isPushed());
    base::NotificationCenter::defaultCenter().post(kVXTransitEndNotification, document->state);
    EXPECT_FALSE(pipet->isPushed());

    // Outside main editing and brush the button is off and disabled.
    document->state->setCurrentMode(kVXModeCrop);
    base::NotificationCenter::defaultCenter().post(kVXTransitEndNotification, document->state);
    EXPECT_FALSE(pipet->isEnabled());
}

struct HotSpotCase {
    std::string name;
    double x, y;
    bool taken;
};

class WhiteBalanceHotSpotTest : public CustomEffectPanelTest, public ::testing::WithParamInterface<HotSpotCase> {
};

TEST_P(WhiteBalanceHotSpotTest, PointsOutsideThePictureOrNotANumberAreIgnored)
{
    auto effect = addEffect("KAVOWhiteBalanceEffect");
    auto panel = showPanel<VXColorTemperatureEffectViewController>(effect);
    ASSERT_NE(panel, nullptr);
    panel->temperatureParameter()->setValue(33);
    auto settings = document->state->pipetSettings();
    settings->setEffect(effect);
    settings->setHotSpot({ GetParam().x, GetParam().y });
    base::RunLoop::main().runUntilIdle();
    const double t = panel->temperatureParameter()->value(), tint = panel->tintParameter()->value();
    EXPECT_TRUE(std::isfinite(t));
    EXPECT_TRUE(std::isfinite(tint));
    if (GetParam().taken) {
        // The picture is warmer on the right (more red): the slider goes below the middle.
        EXPECT_NE(t, 33);
        EXPECT_EQ(effect->selectedPresetId(), "Custom");
    } else {
        EXPECT_DOUBLE_EQ(t, 33);
        EXPECT_DOUBLE_EQ(tint, 0);
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(Points, WhiteBalanceHotSpotTest,
                         ::testing::Values(HotSpotCase { "inside", 50, 20, true }, HotSpotCase { "leftBottomCorner", 0, 0, true },
                                           HotSpotCase { "rightEdge", 60, 20, false }, HotSpotCase { "topEdge", 10, 40, false },
                                           HotSpotCase { "negative", -1, 5, false }, HotSpotCase { "notANumberX", kNaN, 5, false },
                                           HotSpotCase { "notANumberY", 5, kNaN, false }),
                         [](const ::testing::TestParamInfo<HotSpotCase>& info) { return info.param.name; });

// --- Texture overlay

TEST_F(CustomEffectPanelTest, TextureChoiceIsCheckedCachedAndRemembered)
{
    auto effect = addEffect("KAVOTextureOverlayEffect");
    auto panel = showPanel<VXTextureEffectViewController>(effect);
    ASSERT_NE(panel, nullptr);
    auto texture = effect->parameterWithIdentifier("Texture");
    auto choose = panel->chooseTextureButton.lock();
    ASSERT_TRUE(texture && choose);
    EXPECT_EQ(choose->title(), "Load Texture");
    std::vector<std::string> alerts;
    ui::Alert::setTestResponder([&](const ui::Alert& alert) {
        alerts.push_back(alert.messageText() + " | " + alert.informativeText());
        return ui::AlertFirstButtonReturn;
    });

    // Cancelled: nothing changes, the button comes back up.
    std::vector<std::string> answer;
    ui::OpenPanel::setTestResponder([&](const ui::OpenPanel&) { return answer; });
    click(choose);
    EXPECT_FALSE(choose->isPushed());
    EXPECT_TRUE(texture->optionalData().isNull());

    // Too narrow: refused with the size alert.
    answer = { writePicture("narrow.png", 49, 2000) };
    click(choose);
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front(), "Incorrect image size | The minimum image size is 50x50 pixels.");
    EXPECT_TRUE(texture->optionalData().isNull());
    EXPECT_FALSE(choose->isPushed());

    // 50 x 50 is enough: stored, cached, remembered, and its thumbnail shows.
    const std::string good = writePicture("good.png", 50, 50);
    answer = { good };
    click(choose);
    ui::OpenPanel::setTestResponder(nullptr);
    EXPECT_EQ(texture->optionalData().asString(), good);
    EXPECT_EQ(texture->optionalDataType(), kVXParameterOptionalDataTexture);
    EXPECT_FALSE(history()->cachedPathForTextureWithPath(good).empty());
    EXPECT_EQ(base::UserDefaults::standard().stringForKey(VXTextureEffectViewController::kTextureDirURLKey), good);
    auto view = panel->textureView.lock();
    ASSERT_TRUE(waitFor([&] { return panel->progressRequestsCount() == 0 && !view->image().isEmpty(); }));
    EXPECT_EQ(choose->title(), "");
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(CustomEffectPanelTest, FlipRedrawsTheThumbnailMirroredWithoutReadingTheFileAgain)
{
    auto effect = addEffect("KAVOTextureOverlayEffect");
    auto panel = showPanel<VXTextureEffectViewController>(effect);
    ASSERT_NE(panel, nullptr);
    auto texture = effect->parameterWithIdentifier("Texture");
    texture->setOptionalData(base::Value(writePicture("stripes.png", 90, 60)), kVXParameterOptionalDataTexture);
    auto view = panel->textureView.lock();
    ASSERT_TRUE(waitFor([&] { return panel->progressRequestsCount() == 0 && !view->image().isEmpty(); }));
    EXPECT_EQ(panel->thumbnailReads(), 1);
    gfx::Image before = view->image();
    ASSERT_GT(before.pixel(1, 1).red(), 0.5); // red stripe on the left

    auto flip = panel->flipHButton.lock();
    click(flip);
    EXPECT_TRUE(flip->isPushed());
    EXPECT_DOUBLE_EQ(effect->parameterWithIdentifier("FlipH")->value(), 10);
    ASSERT_TRUE(waitFor([&] { return panel->progressRequestsCount() == 0 && view->image().pixel(1, 1).blue() > 0.5; }));
    const int w = view->image().pixelWidth();
    EXPECT_GT(view->image().pixel(w - 2, 1).red(), 0.5); // the red stripe moved right
    EXPECT_EQ(panel->thumbnailReads(), 1);

    click(flip);
    EXPECT_DOUBLE_EQ(effect->parameterWithIdentifier("FlipH")->value(), 0);
}

TEST_F(CustomEffectPanelTest, QuickTextureChangesEndWithTheLastThumbnailAndTheSpinnerHidden)
{
    auto effect = addEffect("KAVOTextureOverlayEffect");
    auto panel = showPanel<VXTextureEffectViewController>(effect);
    ASSERT_NE(panel, nullptr);
    auto texture = effect->parameterWithIdentifier("Texture");
    std::string paths[3] = { writePicture("a.png", 60, 60), writePicture("b.png", 70, 60), writePicture("c.png", 60, 80) };
    for (const auto& path : paths)
        texture->setOptionalData(base::Value(path), kVXParameterOptionalDataTexture);
    EXPECT_GE(panel->progressRequestsCount(), 1);
    auto view = panel->textureView.lock();
    ASSERT_TRUE(waitFor([&] { return panel->progressRequestsCount() == 0; }));
    ASSERT_FALSE(view->image().isEmpty());
    // The last file (portrait) is the one shown.
    EXPECT_LT(view->image().pixelWidth(), view->image().pixelHeight());
    EXPECT_TRUE(panel->progress.lock()->isHidden());
}

// --- Split toning

TEST_F(CustomEffectPanelTest, SplitToningSwatchesFollowHueAndSaturation)
{
    auto effect = addEffect("KAVOSplitToningEffect");
    auto panel = showPanel<VXSplitToningEffectViewController>(effect);
    ASSERT_NE(panel, nullptr);
    auto hue = panel->highlightsHueSlider.lock();
    auto sat = panel->highlightsSatSlider.lock();
    auto swatch = panel->highlightsColorView.lock();
    ASSERT_TRUE(hue && sat && swatch);
    EXPECT_EQ(hue->gradientColors(), VXSplitToningEffectViewController::hueSpectrumColors());
    EXPECT_EQ(panel->balanceSlider.lock()->gradientColors(), VXSplitToningEffectViewController::balanceColors());
    auto move = [](const std::shared_ptr<VXParamSliderView>& slider, double value) {
        slider->slider()->setDoubleValue(value);
        slider->sliderDidChangeValue(*slider->slider());
        base::RunLoop::main().runUntilIdle();
    };

    // Saturation 0: near black whatever the hue.
    move(sat, 0);
    EXPECT_NEAR(ui::ColorPanel::hsbFromColor(*swatch->backgroundColor()).brightness, 0.1, 1e-6);
    // Full saturation at the hue's maximum: the red end, at full brightness.
    move(sat, 100);
    move(hue, 360);
    EXPECT_DOUBLE_EQ(effect->parameterWithIdentifier("HighlightsHue")->value(), 360);
    EXPECT_TRUE(swatch->backgroundColor()->isEqual(gfx::Color(1, 0, 0, 1), 1e-6)) << swatch->backgroundColor()->hexString();
    EXPECT_TRUE(sat->gradientColors().back().isEqual(gfx::Color(1, 0, 0, 1), 1e-6));

    // A hue change recolours the saturation ramp at once; a saturation change only the swatch.
    move(hue, 120);
    EXPECT_TRUE(sat->gradientColors().back().isEqual(gfx::Color(0, 1, 0, 1), 1e-6));
    const auto ramp = sat->gradientColors();
    move(sat, 50);
    EXPECT_EQ(sat->gradientColors(), ramp);
    EXPECT_DOUBLE_EQ(effect->parameterWithIdentifier("HighlightsSaturation")->value(), 50);
    EXPECT_NEAR(ui::ColorPanel::hsbFromColor(*swatch->backgroundColor()).brightness, 0.55, 1e-6);
    // The shadows side did not move.
    EXPECT_NEAR(ui::ColorPanel::hsbFromColor(*panel->shadowsColorView.lock()->backgroundColor()).brightness, 0.1, 1e-6);

    // An engine change (undo, a preset) moves the sliders and the swatch.
    effect->parameterWithIdentifier("ShadowsSaturation")->setValue(100);
    base::RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(panel->shadowsSatSlider.lock()->value(), 100);
    EXPECT_NEAR(ui::ColorPanel::hsbFromColor(*panel->shadowsColorView.lock()->backgroundColor()).brightness, 1.0, 1e-6);

    // A reset hides every value at its default.
    effect->resetParams();
    base::RunLoop::main().runUntilIdle();
    for (auto slider : { hue, sat, panel->shadowsHueSlider.lock(), panel->shadowsSatSlider.lock(), panel->balanceSlider.lock(),
                         panel->amountSlider.lock() })
        EXPECT_TRUE(slider->hideValueWhenDefault());
}

// --- Two-colour toning

class BiColorPanelTest : public CustomEffectPanelTest {
protected:
    std::shared_ptr<VXBiColorToningViewController> showBiColor()
    {
        effect = addEffect("KAVOBiColorEffect");
        return showPanel<VXBiColorToningViewController>(effect);
    }
    double value(const std::string& identifier) { return effect->parameterWithIdentifier(identifier)->value(); }
    std::shared_ptr<VXBiColorMenuItem> itemWithTag(VXBiColorToningViewController& panel, int64_t tag)
    {
        for (const auto& item : panel.presetsMenu()->itemArray())
            if (auto pair = std::dynamic_pointer_cast<VXBiColorMenuItem>(item); pair && pair->tag() == tag)
                return pair;
        return nullptr;
    }
    std::vector<int64_t> markedTags(VXBiColorToningViewController& panel)
    {
        std::vector<int64_t> tags;
        for (const auto& item : panel.presetsMenu()->itemArray())
            if (item->state() == ui::ControlState::On)
                tags.push_back(item->tag());
        return tags;
    }
    std::shared_ptr<VXImageEffectProtocol> effect;
};

TEST_F(BiColorPanelTest, MenuHoldsFifteenPairsInFiveGroupsAndCustomWithoutSwatch)
{
    auto panel = showBiColor();
    ASSERT_NE(panel, nullptr);
    auto menu = panel->presetsMenu();
    ASSERT_NE(menu, nullptr);
    std::string layout;
    for (const auto& item : menu->itemArray()) {
        auto pair = std::dynamic_pointer_cast<VXBiColorMenuItem>(item);
        layout += pair ? std::to_string(pair->tag()) + (pair->title().empty() ? "" : ":" + pair->title()) + " " : "| ";
    }
    EXPECT_EQ(layout, "1:Brown 2 3 | 4:Cool/Warm 5 6 | 7:Green/Brown 8 9 | 10:Moss 11 12 | 13:Violet/Pink 14 15 | 0:Custom ");
    EXPECT_TRUE(itemWithTag(*panel, 0)->gradientView()->isHidden());
    EXPECT_FALSE(itemWithTag(*panel, 4)->gradientView()->isHidden());
    EXPECT_EQ(markedTags(*panel), std::vector<int64_t> { 0 });
}

TEST_F(BiColorPanelTest, ChoosingAPairWritesItsColoursAndSwitchesBothOnAtTheCheckboxScale)
{
    auto panel = showBiColor();
    ASSERT_NE(panel, nullptr);
    effect->parameterWithIdentifier("TopColorEnabled")->setValue(0);
    effect->parameterWithIdentifier("BottomColorEnabled")->setValue(0);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(panel->topColorCheckbox.lock()->isPushed());

    itemWithTag(*panel, 4)->performAction(); // Cool/Warm
    base::RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(value("Preset"), 40);
    // One scale: a pair switches a colour on with the same 10 a check box writes.
    EXPECT_DOUBLE_EQ(value("TopColorEnabled"), 10);
    EXPECT_DOUBLE_EQ(value("BottomColorEnabled"), 10);
    EXPECT_TRUE(panel->topColorCheckbox.lock()->isPushed());
    EXPECT_TRUE(panel->bottomColorCheckbox.lock()->isPushed());
    EXPECT_EQ(markedTags(*panel), std::vector<int64_t> { 4 });
    const gfx::Color top(0, 91 / 255.0, 163 / 255.0, 1);
    ui::HSB hsb = ui::ColorPanel::hsbFromColor(top);
    EXPECT_NEAR(value("HueTop"), hsb.hue * 360, 1e-6);
    EXPECT_NEAR(value("SaturationTop"), hsb.saturation * 100, 1e-6);
    EXPECT_NEAR(value("LightnessTop"), hsb.brightness * 100, 1e-6);
    EXPECT_TRUE(panel->topColorButton.lock()->backgroundColor()->isEqual(top, 1e-6));
    EXPECT_TRUE(panel->presetView.lock()->bottomColor()->isEqual(gfx::Color(242 / 255.0, 196 / 255.0, 13 / 255.0, 1), 1e-6));

    // Custom keeps the colours and only marks itself.
    itemWithTag(*panel, 0)->performAction();
    base::RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(value("Preset"), 0);
    EXPECT_NEAR(value("HueTop"), hsb.hue * 360, 1e-6);
    EXPECT_EQ(markedTags(*panel), std::vector<int64_t> { 0 });
}

struct PresetMarkCase {
    std::string name;
    double preset;
    int64_t marked;
};

void PrintTo(const PresetMarkCase& c, std::ostream* os) { *os << c.name; }

class BiColorPresetMarkTest : public BiColorPanelTest, public ::testing::WithParamInterface<PresetMarkCase> {
};

TEST_P(BiColorPresetMarkTest, StoredPresetMarksTheItemOfItsTens)
{
    auto panel = showBiColor();
    ASSERT_NE(panel, nullptr);
    effect->parameterWithIdentifier("Preset")->setValue(GetParam().preset);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(markedTags(*panel), std::vector<int64_t> { GetParam().marked });
}

INSTANTIATE_TEST_SUITE_P(Values, BiColorPresetMarkTest,
                         ::testing::Values(PresetMarkCase { "fortyFive", 45, 4 }, PresetMarkCase { "nine", 9, 0 },
                                           PresetMarkCase { "hundredFifty", 140, 14 }, PresetMarkCase { "zero", 0, 0 }),
                         [](const ::testing::TestParamInfo<PresetMarkCase>& info) { return info.param.name; });

TEST_F(BiColorPanelTest, ColourPanelAndCheckboxesWriteTheClickedSide)
{
    auto panel = showBiColor();
    ASSERT_NE(panel, nullptr);
    itemWithTag(*panel, 7)->performAction();
    base::RunLoop::main().runUntilIdle();
    const double bottomHue = value("HueBottom");

    // The user clicks the top swatch and picks pure yellow in the shared colour panel.
    click(panel->topColorButton.lock());
    auto colorPanel = ui::ColorPanel::shared();
    auto well = colorPanel->attachedWell();
    ASSERT_NE(well, nullptr);
    well->takeColorFromPanel(gfx::Color(1, 1, 0, 1));
    base::RunLoop::main().runUntilIdle();
    EXPECT_NEAR(value("HueTop"), 60, 1e-6);
    EXPECT_NEAR(value("SaturationTop"), 100, 1e-6);
    EXPECT_DOUBLE_EQ(value("HueBottom"), bottomHue);
    EXPECT_DOUBLE_EQ(value("Preset"), 0);
    EXPECT_EQ(markedTags(*panel), std::vector<int64_t> { 0 });
    EXPECT_DOUBLE_EQ(value("TopColorEnabled"), 10); // the colour does not switch anything

    // Then the bottom swatch: the panel now answers the bottom side.
    click(panel->bottomColorButton.lock());
    colorPanel->attachedWell()->takeColorFromPanel(gfx::Color(0, 0, 1, 1));
    base::RunLoop::main().runUntilIdle();
    EXPECT_NEAR(value("HueBottom"), 240, 1e-6);
    EXPECT_NEAR(value("HueTop"), 60, 1e-6);
    colorPanel->attachedWell()->deactivate();

    auto box = panel->bottomColorCheckbox.lock();
    click(box);
    EXPECT_FALSE(box->isPushed());
    EXPECT_DOUBLE_EQ(value("BottomColorEnabled"), 0);
    click(box);
    EXPECT_DOUBLE_EQ(value("BottomColorEnabled"), 10);
}

TEST_F(BiColorPanelTest, OrientationButtonShowsTheGradientControlAndAnyTransitHidesIt)
{
    auto panel = showBiColor();
    ASSERT_NE(panel, nullptr);
    auto button = panel->showOrientationViewButton.lock();
    ASSERT_NE(button, nullptr);
    processor().setActiveLayer(processor().layers().front());
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(button->isEnabled());
    click(button);
    EXPECT_TRUE(button->isPushed());
    EXPECT_EQ(document->state->gradientEffectForShownOrientationControl(), effect);

    // A second two-colour filter takes the control over: the first button unpushes.
    auto firstFilter = lastFilter;
    auto second = addEffect("KAVOBiColorEffect");
    auto other = VXCustomEffectViewController::controllerForEffect(second, document, lastFilter);
    other->view();
    document->state->setGradientEffectForShownOrientationControl(second);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(button->isPushed());

    // A transit to crop hides the control and disables the button.
    document->state->setGradientEffectForShownOrientationControl(effect);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(button->isPushed());
    document->state->transitStart(kVXModeCrop);
    document->state->transitRelease("test");
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(document->state->gradientEffectForShownOrientationControl(), nullptr);
    EXPECT_FALSE(button->isPushed());
    EXPECT_FALSE(button->isEnabled());
}

// --- Vignette

class VignettePanelTest : public CustomEffectPanelTest {
protected:
    std::shared_ptr<VXVignetteEffectViewController> showVignette()
    {
        auto effect = addEffect("KAVOVignetteEffect");
        return showPanel<VXVignetteEffectViewController>(effect);
    }
    void transit(unsigned mode)
    {
        document->state->transitStart(mode);
        document->state->transitRelease("test");
        base::RunLoop::main().runUntilIdle();
    }
};

TEST_F(VignettePanelTest, ContainersHoldTheirParametersControls)
{
    auto panel = showVignette();
    ASSERT_NE(panel, nullptr);
    std::vector<std::string> placed;
    for (const auto& control : panel->paramControllers())
        placed.push_back(control->parameter()->identifier());
    EXPECT_EQ(placed, (std::vector<std::string> { "DarkMode", "Amount", "Vignette Size", "Roundness", "Feather", "Inner Light", "CropMode" }));
    EXPECT_EQ(panel->styleContainer.lock()->subviews().size(), 1u);
    EXPECT_EQ(panel->cropModeContainer.lock()->subviews().size(), 1u);
}

TEST_F(VignettePanelTest, ClickedCentreIsWrittenAsOneStepAndTheModeReturns)
{
    auto panel = showVignette();
    ASSERT_NE(panel, nullptr);
    auto effect = panel->effect();
    auto button = panel->operationButton.lock();
    const gfx::Point centres[2] = { { 0.25, 0.4 }, { -30, 12.5 } };
    for (unsigned from : { kVXModeMain, kVXModeBrush }) {
        SCOPED_TRACE(from);
        const gfx::Point centre = centres[from == kVXModeMain ? 0 : 1];
        transit(from);
        click(button);
        ASSERT_TRUE(button->isPushed());
        ASSERT_EQ(document->state->currentMode(), kVXModeVignetteCenter);
        EXPECT_EQ(document->state->vignetteSettings()->effect(), effect);

        // The canvas hands over the clicked centre.
        const int levels = history()->levelsOfHistory();
        document->state->vignetteSettings()->setOffset(centre);
        base::RunLoop::main().runUntilIdle();
        EXPECT_DOUBLE_EQ(effect->parameterWithIdentifier("Offset X")->value(), centre.x);
        EXPECT_DOUBLE_EQ(effect->parameterWithIdentifier("Offset Y")->value(), -centre.y);
        EXPECT_EQ(history()->levelsOfHistory(), levels + 1);
        EXPECT_EQ(history()->actionNameOfLevel(history()->currentLevelOfHistory()), "Vignette: Center adjusted");
        EXPECT_EQ(document->state->currentMode(), from);
        EXPECT_FALSE(button->isPushed());
        EXPECT_EQ(document->state->vignetteSettings()->effect(), nullptr);
    }

    // A centre that is not a point changes nothing and still ends the mode.
    click(button);
    const int levels = history()->levelsOfHistory();
    document->state->vignetteSettings()->setOffset({ std::nan(""), 3 });
    base::RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(effect->parameterWithIdentifier("Offset Y")->value(), -12.5);
    EXPECT_EQ(history()->levelsOfHistory(), levels);
    EXPECT_EQ(document->state->currentMode(), kVXModeBrush);
}

TEST_F(VignettePanelTest, SecondVignetteTakesTheSettingsAndOtherModesDisableTheButton)
{
    auto first = showVignette();
    ASSERT_NE(first, nullptr);
    auto second = showVignette();
    ASSERT_NE(second, nullptr);
    second->view()->setFrameOrigin({ 300, 10 }); // beside the first
    transit(kVXModeMain);
    auto firstButton = first->operationButton.lock(), secondButton = second->operationButton.lock();
    click(firstButton);
    ASSERT_TRUE(firstButton->isPushed());
    click(secondButton);
    EXPECT_FALSE(firstButton->isPushed());
    EXPECT_TRUE(secondButton->isPushed());
    EXPECT_EQ(document->state->vignetteSettings()->effect(), second->effect());

    // A second press ends the mode without a centre.
    click(secondButton);
    EXPECT_EQ(document->state->currentMode(), kVXModeMain);
    EXPECT_EQ(document->state->vignetteSettings()->effect(), nullptr);

    transit(kVXModeCrop);
    EXPECT_FALSE(firstButton->isEnabled());
    transit(kVXModeMain);
    EXPECT_TRUE(firstButton->isEnabled());
}

// --- Black-and-white header

struct HeaderDelegate : VXBWHeaderViewControllerProtocol {
    void mbHeaderHeightDidChangeWithItem(VXBWHeaderViewController& header) override { heights.push_back(header.preferredContentSize().height); }
    std::vector<double> heights;
};

TEST_F(CustomEffectPanelTest, BlackAndWhiteHeaderShowsPresetsAndTabsAndFolds)
{
    auto effect = addEffect("KAVOBWChannelsEffect");
    ASSERT_NE(effect, nullptr);
    auto header = std::make_shared<VXBWHeaderViewController>();
    header->setMainModel(document);
    header->setEffect(effect);
    auto delegate = std::make_shared<HeaderDelegate>();
    header->setDelegate(delegate);
    header->view()->setFrame(ui::Rect(10, 300, 272, header->preferredContentSize().height));
    window->contentView()->addSubview(header->view());
    base::RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(header->preferredContentSize().height, 247);
    ASSERT_NE(header->presetsViewController(), nullptr);
    EXPECT_EQ(header->presetsViewController()->numberOfItemsInSection(*header->presetsViewController()->collectionView(), 0),
              effect->presets().size());
    ASSERT_NE(header->tabGroupsViewController(), nullptr);
    EXPECT_EQ(header->tabGroupsViewController()->segmentedControl()->segmentCount(), 2);

    auto advanced = header->advancedButton.lock();
    click(advanced);
    EXPECT_TRUE(header->close());
    EXPECT_TRUE(header->advancedView.lock()->isHidden());
    click(advanced);
    EXPECT_EQ(delegate->heights, (std::vector<double> { 57, 247 }));
    EXPECT_FALSE(header->advancedView.lock()->isHidden());
}

TEST_F(CustomEffectPanelTest, FilterBodyRowFollowsTheBlackAndWhiteHeader)
{
    addEffect("KAVOBWChannelsEffect");
    auto body = std::make_shared<VXAdjustViewController>();
    body->setMainModel(document);
    body->setLayer(lastFilter);
    ASSERT_EQ(body->panels().size(), 1u);
    auto header = std::dynamic_pointer_cast<VXBWHeaderViewController>(body->panels().front());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->itemIndex(), 0);
    EXPECT_EQ(header->delegate().get(), body.get());
    const double open = body->preferredContentSize().height;
    int heightChanges = 0;
    body->onHeightChange = [&] { ++heightChanges; };
    header->onAdvanced(*header->advancedButton.lock());
    EXPECT_DOUBLE_EQ(body->preferredContentSize().height, open - 190);
    EXPECT_DOUBLE_EQ(header->view()->frame().height(), 57);
    EXPECT_EQ(heightChanges, 1);
}

// --- Lens

TEST(PipetLensView, LabelsShowEachComponentTimes255CutToAnInteger)
{
    auto lens = std::make_shared<VXPipetLensViewController>();
    gfx::Image image(5, 5, gfx::PixelFormat::RGBA8);
    lens->updateWithImage(image, 1.0, 0.5, 0.0);
    EXPECT_EQ(lens->redLabel.lock()->stringValue(), "255");
    EXPECT_EQ(lens->greenLabel.lock()->stringValue(), "127");
    EXPECT_EQ(lens->blueLabel.lock()->stringValue(), "0");
    lens->updateWithImage(image, std::nan(""), 0.999, 0.004);
    EXPECT_EQ(lens->redLabel.lock()->stringValue(), "0");
    EXPECT_EQ(lens->greenLabel.lock()->stringValue(), "254");
    EXPECT_EQ(lens->blueLabel.lock()->stringValue(), "1");
}

// --- Looks

struct LookCase {
    std::string name;
    std::string effect;
    std::string reference;
};

void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

class CustomEffectSnapshotTest : public CustomEffectPanelTest, public ::testing::WithParamInterface<LookCase> {
};

TEST_P(CustomEffectSnapshotTest, MatchesTheReference)
{
    auto effect = addEffect(GetParam().effect);
    ASSERT_NE(effect, nullptr);
    ui::ViewControllerPtr made = VXCustomEffectViewController::controllerForEffect(effect, document, lastFilter);
    if (effect->identifier() == "KAVOBWChannelsEffect") {
        auto header = std::make_shared<VXBWHeaderViewController>();
        header->setMainModel(document);
        header->setEffect(effect);
        made = header;
    }
    ASSERT_NE(made, nullptr);
    const double height = std::dynamic_pointer_cast<VXPreferredContentSizeProtocol>(made)->preferredContentSize().height;
    auto shotWindow = std::make_shared<ui::Window>(ui::Rect(100, 100, 272, height));
    shotWindow->setBackgroundColor(gfx::Color(0.17, 0.17, 0.18, 1));
    made->view()->setFrame(ui::Rect(0, 0, 272, height));
    shotWindow->contentView()->addSubview(made->view());
    shotWindow->orderFront();
    if (auto texture = std::dynamic_pointer_cast<VXTextureEffectViewController>(made)) {
        effect->parameterWithIdentifier("Texture")->setOptionalData(base::Value(writePicture("look.png", 90, 60)),
                                                                    kVXParameterOptionalDataTexture);
        ASSERT_TRUE(waitFor([&] { return texture->progressRequestsCount() == 0; }));
    }
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(solvane_test::matchesReference(shotWindow->snapshot(),
                                               "Tests/Classes/Toolbar/References/" + GetParam().reference));
    shotWindow->close();
}

INSTANTIATE_TEST_SUITE_P(Panels, CustomEffectSnapshotTest,
                         ::testing::Values(LookCase { "WhiteBalance", "KAVOWhiteBalanceEffect", "white-balance-custom-panel.png" },
                                           LookCase { "TextureOverlay", "KAVOTextureOverlayEffect", "texture-overlay-panel.png" },
                                           LookCase { "SplitToning", "KAVOSplitToningEffect", "split-toning-panel.png" },
                                           LookCase { "TwoColourToning", "KAVOBiColorEffect", "two-colour-toning-panel.png" },
                                           LookCase { "Vignette", "KAVOVignetteEffect", "vignette-panel.png" },
                                           LookCase { "GraduatedFilter", "KAVOAdjustableGraduatedEffect", "graduated-filter-panel.png" },
                                           LookCase { "BlackAndWhiteHeader", "KAVOBWChannelsEffect", "black-and-white-header.png" }),
                         [](const ::testing::TestParamInfo<LookCase>& info) { return info.param.name; });

} // namespace
