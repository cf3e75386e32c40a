// The denoise tool in the real document window: entered from the tool strip, a strength
// chosen from the option bar's menu and Apply clicked with mouse events; the result is one
// new layer "Denoise Layer" above the active one in one history step, which undo takes back.
// On a cropped (and turned) picture the layer holds the whole picture and the export shows
// what the tool showed; Cancel and Escape leave the document as it was.

#include "../Preview/CanvasWindowTestSupport.h"

#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"
#include "Service/Services/VXAppModes.h"

#include "Application/UserStories/Denoise/VXDenoiseModeViewController.h"
#include "Application/UserStories/Main/VXTouchBarController.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Service/Settings/VXDenoiseSettings.h"

#include "Application.h"
#include "Event.h"
#include "FileManager.h"
#include "Modal/TouchBar.h"
#include "NotificationCenter.h"
#include "VXAbstractButton.h"
#include "VXEffectParameterProtocol.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXNCropDescription.h"
#include "VXQSuperMenu.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class DenoiseToolTest : public CanvasWindowTest {
protected:
    // Runs the loop and moves the manual clock until no animation is left.
    void finishAnimations()
    {
        for (int i = 0; i < 40; ++i) {
            clock->advance(0.05);
            base::RunLoop::main().runUntilIdle();
        }
    }
    std::shared_ptr<VXDenoiseModeViewController> panelOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto main = mainViewOf(doc);
        auto host = main ? std::dynamic_pointer_cast<VXOptionSegmentViewController>(main->optionHandler()) : nullptr;
        return host ? std::dynamic_pointer_cast<VXDenoiseModeViewController>(host->currentContainer()) : nullptr;
    }
    // A key pressed in the window, delivered as the display does.
    void key(const ui::WindowPtr& window, const std::string& characters, uint16_t keyCode)
    {
        auto event = ui::Event::key(ui::EventType::KeyDown, characters, characters, keyCode, 0, window);
        if (auto passed = ui::Application::shared()->applyLocalMonitors(event))
            window->sendEvent(*passed);
        base::RunLoop::main().runUntilIdle();
    }
    void click(const ui::ViewPtr& view)
    {
        auto window = view->window();
        ASSERT_TRUE(window);
        const ui::Point at = view->convertPointToView(view->bounds().center(), nullptr);
        deliver(window, ui::EventType::MouseMoved, at);
        deliver(window, ui::EventType::LeftMouseDown, at);
        deliver(window, ui::EventType::LeftMouseUp, at);
    }
    // Enters denoise from the strip and waits for its panel.
    std::shared_ptr<VXDenoiseModeViewController> enterDenoise(const std::shared_ptr<VXDocument>& doc)
    {
        auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
        EXPECT_TRUE(strip);
        if (!strip)
            return nullptr;
        click(strip->denoiseButton());
        EXPECT_TRUE(settleIn(doc, kVXModeDenoise)) << doc->appState()->currentMode();
        finishAnimations();
        return panelOf(doc);
    }
    static size_t indexOf(const VXImageProcessorProtocol& p, const std::shared_ptr<VXImageLayerProtocol>& layer)
    {
        const auto& layers = p.layers();
        return size_t(std::find(layers.begin(), layers.end(), layer) - layers.begin());
    }
    static std::vector<std::string> denoiseFolders(const std::string& tmp)
    {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(tmp, ec))
            if (entry.path().filename().string().rfind("solvane-denoise-", 0) == 0)
                found.push_back(entry.path().string());
        return found;
    }
};

TEST_F(DenoiseToolTest, ChooseAStrengthApplyAndUndo)
{
    const std::string tmp = root + "/tmp";
    ASSERT_TRUE(base::FileManager::createDirectory(tmp, true));
    setEnv("TMPDIR", tmp);
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    ASSERT_TRUE(doc);
    auto state = doc->appState();
    auto processor = doc->imageProcessor();
    auto history = doc->historyManager();
    const size_t layersBefore = processor->layers().size();
    auto activeBefore = processor->activeLayer();
    const int levelBefore = history->currentLevelOfHistory();

    auto panel = enterDenoise(doc);
    ASSERT_TRUE(panel);
    // The copy carries the noise-reduction filter; the photo's ISO (none) picked the first preset.
    auto settings = state->denoiseSettings();
    ASSERT_TRUE(settings->denoiseLayer() && settings->denoiseEffectParameter());
    ASSERT_GE(panel->strengthPresets().size(), 2u);
    EXPECT_TRUE(panel->tuned());
    EXPECT_EQ(panel->selectedStrengthPreset(), panel->strengthPresets().front());
    EXPECT_EQ(doc->alternateHistoryManager()->firstHistoryStepName(), "Denoise mode entered");

    // Another strength from the menu under the button.
    auto strengthButton = panel->btnStrenthPresets.lock();
    ASSERT_TRUE(strengthButton);
    click(strengthButton);
    auto menu = panel->strengthMenu();
    ASSERT_TRUE(menu && menu->isShown());
    auto chosen = panel->strengthPresets().back();
    ui::MenuItemPtr row;
    for (const auto& item : menu->itemArray())
        if (item->representedObject() == chosen)
            row = item;
    ASSERT_TRUE(row);
    auto rows = menu->contentController()->view();
    const ui::Point at = rows->convertPointToView(menu->rectOfItem(row).center(), nullptr);
    deliver(rows->window(), ui::EventType::MouseMoved, at);
    deliver(rows->window(), ui::EventType::LeftMouseDown, at);
    deliver(rows->window(), ui::EventType::LeftMouseUp, at);
    finishAnimations();
    EXPECT_EQ(panel->selectedStrengthPreset(), chosen);
    EXPECT_EQ(strengthButton->title(), chosen->name);
    EXPECT_EQ(settings->denoiseEffectParameter()->value(), double(chosen->discreteValue));
    auto toolHistory = doc->alternateHistoryManager();
    bool named = false;
    for (int level = 0; level <= toolHistory->currentLevelOfHistory(); ++level)
        named = named || toolHistory->actionNameOfLevel(level) == "Strength: " + chosen->name;
    EXPECT_TRUE(named) << "the choice is a step of the tool's history";

    click(panel->btnDone.lock());
    ASSERT_TRUE(settleIn(doc, kVXModeMain)) << state->currentMode();
    finishAnimations();

    ASSERT_EQ(processor->layers().size(), layersBefore + 1);
    auto added = processor->activeLayer();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name(), "Denoise Layer");
    EXPECT_EQ(indexOf(*processor, added), indexOf(*processor, activeBefore) + 1);
    EXPECT_EQ(history->currentLevelOfHistory(), levelBefore + 1);
    EXPECT_EQ(history->actionNameOfLevel(history->currentLevelOfHistory()), "Denoise: Apply");
    EXPECT_FALSE(state->workingProcessor() && state->workingProcessor() != processor);
    EXPECT_FALSE(doc->alternateHistoryManager());
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(denoiseFolders(tmp).empty()) << "the temporary TIFF stayed";

    ASSERT_TRUE(history->undo());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(processor->layers().size(), layersBefore);
    for (const auto& layer : processor->layers())
        EXPECT_NE(layer->name(), "Denoise Layer");
}

// The touch bar in denoise mode: a strength tapped in its scrubber is applied as the menu
// applies it (the panel's button shows its name, the filter takes its strength, the tool's
// history has the step) and an index past the list is ignored; the bar's Apply adds the
// denoised layer as the panel's Apply does.
TEST_F(DenoiseToolTest, TouchBarStrengthAndApplyActAsThePanel)
{
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    ASSERT_TRUE(doc);
    auto state = doc->appState();
    auto processor = doc->imageProcessor();
    const size_t layersBefore = processor->layers().size();
    auto panel = enterDenoise(doc);
    ASSERT_TRUE(panel);
    const auto presets = panel->strengthPresets();
    ASSERT_GE(presets.size(), 2u);
    ASSERT_EQ(panel->selectedStrengthPreset(), presets.front());
    auto bar = mainViewOf(doc)->touchBar();
    ASSERT_TRUE(bar);
    auto scrubber = std::dynamic_pointer_cast<ui::ScrubberTouchBarItem>(
        bar->itemForIdentifier(VXTouchBarController::kDenoiseScrubber));
    ASSERT_TRUE(scrubber);
    ASSERT_EQ(scrubber->count(), presets.size()) << "the scrubber lists the panel's strengths";

    const size_t last = presets.size() - 1;
    scrubber->tapItem(last);
    finishAnimations();
    auto chosen = presets[last];
    EXPECT_EQ(panel->selectedStrengthPreset(), chosen);
    EXPECT_EQ(panel->btnStrenthPresets.lock()->title(), chosen->name);
    auto settings = state->denoiseSettings();
    EXPECT_EQ(settings->denoiseEffectParameter()->value(), double(chosen->discreteValue));
    EXPECT_EQ(scrubber->selectedIndex(), long(last)) << "the scrubber follows the panel's choice";
    auto toolHistory = doc->alternateHistoryManager();
    ASSERT_TRUE(toolHistory);
    bool named = false;
    for (int level = 0; level <= toolHistory->currentLevelOfHistory(); ++level)
        named = named || toolHistory->actionNameOfLevel(level) == "Strength: " + chosen->name;
    EXPECT_TRUE(named) << "the choice is a step of the tool's history";

    base::NotificationCenter::defaultCenter().post(kVXTouchBarDenoisePresetSelectedNotification, state,
                                                   base::Value::Dictionary { { "index", int64_t(presets.size()) } });
    EXPECT_EQ(panel->selectedStrengthPreset(), chosen) << "an index past the list changed the strength";

    auto apply = std::dynamic_pointer_cast<ui::ButtonTouchBarItem>(bar->itemForIdentifier(VXTouchBarController::kDenoiseApply));
    ASSERT_TRUE(apply);
    apply->press();
    ASSERT_TRUE(settleIn(doc, kVXModeMain)) << state->currentMode();
    finishAnimations();
    ASSERT_EQ(processor->layers().size(), layersBefore + 1);
    EXPECT_EQ(processor->activeLayer()->name(), "Denoise Layer");
    EXPECT_TRUE(alerts.empty());
}

struct DenoiseCropCase {
    const char* name;
    const char* file; // from the shared test data
    gfx::Rect crop;   // upright picture pixels, y up
    double rotation;  // radians
};

class DenoiseCropTest : public DenoiseToolTest, public ::testing::WithParamInterface<DenoiseCropCase> { };

// Apply on a cropped picture adds the whole picture denoised: the export equals what the
// tool showed (the working copy's cropped render), not a part stretched over the picture,
// in sRGB and in the picture's own colour space alike.
TEST_P(DenoiseCropTest, ApplyExportsWhatTheToolShowed)
{
    const auto& row = GetParam();
    auto doc = openImage(testpaths::testdata(row.file));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto processor = doc->imageProcessor();
    auto crop = VXNCropDescription::descriptionForImageSize(processor->canvasSize());
    crop->setCropRect(row.crop);
    crop->setRotation(row.rotation);
    processor->setCropDescription(crop);
    finishAnimations();
    // The user picks the tool once the cropped picture shows.
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    auto state = doc->appState();
    auto panel = enterDenoise(doc);
    ASSERT_TRUE(panel);
    auto working = state->workingProcessor();
    ASSERT_TRUE(working && working != processor);
    // What the tool showed on an sRGB screen, and the same pixels in the picture's own
    // colour space (a file may carry a profile whose tone curve is not sRGB's).
    const gfx::Image shown = directRender(*working, {}, 1, 8);
    const gfx::Image shownOwn = directRender(*working, {}, 0, 8);
    ASSERT_EQ(shown.pixelWidth(), int(row.crop.width()));

    click(panel->btnDone.lock());
    ASSERT_TRUE(settleIn(doc, kVXModeMain)) << state->currentMode();
    finishAnimations();
    ASSERT_TRUE(alerts.empty());
    EXPECT_EQ(processor->activeLayer()->name(), "Denoise Layer");
    // Exported in sRGB, and in the picture's own colour space ("Original").
    const gfx::Image after = exported(doc, "denoised.png");
    ASSERT_EQ(after.pixelWidth(), shown.pixelWidth());
    ASSERT_EQ(after.pixelHeight(), shown.pixelHeight());
    double mean = 0;
    double worst = maxDifference(after, shown, &mean);
    EXPECT_LE(mean, 1.0 / 255) << "sRGB: worst " << worst * 255;
    const std::string ownPath = outFolder + "/denoised-own.png";
    ASSERT_TRUE(exportThroughPanel(*doc, ownPath, [](VXExportOptionsView& view) {
        view.setType(gfx::ImageType::PNG);
        view.setColorSpaceIndex(VXExportOptionsView::kOriginalColorSpaceIndex);
    }));
    const gfx::Image afterOwn = readUpright(ownPath);
    worst = maxDifference(afterOwn, shownOwn, &mean);
    EXPECT_LE(mean, 1.0 / 255) << "own colour space: worst " << worst * 255;
}

const DenoiseCropCase kCrops[] = {
    { "cropped", "orientation/landscape_1.jpg", gfx::Rect(60, 40, 420, 300), 0 },
    { "croppedAndTurned", "orientation/landscape_6.jpg", gfx::Rect(150, 115, 300, 220), 0.3 },
};
INSTANTIATE_TEST_SUITE_P(Crops, DenoiseCropTest, ::testing::ValuesIn(kCrops),
                         [](const auto& info) { return std::string(info.param.name); });

class DenoiseCancelTest : public DenoiseToolTest, public ::testing::WithParamInterface<bool> { };

// Cancel, by the panel's button or by Escape, leaves the tool with no layer and no step
// added and no working copy left.
TEST_P(DenoiseCancelTest, CancelLeavesTheDocumentAsItWas)
{
    const bool escape = GetParam();
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    ASSERT_TRUE(doc);
    auto state = doc->appState();
    auto processor = doc->imageProcessor();
    auto history = doc->historyManager();
    const size_t layersBefore = processor->layers().size();
    const int levelsBefore = history->levelsOfHistory();
    auto panel = enterDenoise(doc);
    ASSERT_TRUE(panel);
    auto cancel = panel->btnCancel.lock();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->title(), "Cancel");
    EXPECT_FALSE(cancel->isHiddenOrHasHiddenAncestor());
    if (escape)
        key(cancel->window(), "\x1b", 53);
    else
        click(cancel);
    ASSERT_TRUE(settleIn(doc, kVXModeMain)) << state->currentMode();
    finishAnimations();
    EXPECT_TRUE(alerts.empty()) << "Cancel asks nothing";
    EXPECT_EQ(processor->layers().size(), layersBefore);
    EXPECT_EQ(history->levelsOfHistory(), levelsBefore);
    EXPECT_FALSE(state->workingProcessor() && state->workingProcessor() != processor);
}

INSTANTIATE_TEST_SUITE_P(Ways, DenoiseCancelTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("Escape") : std::string("Button"); });

// On a 16-bit picture the denoise layer keeps 16-bit values: the export after Apply is what
// the tool rendered at 16 bits, not that render cut to 8 bits.
TEST_F(DenoiseToolTest, SixteenBitPictureKeepsSixteenBitValues)
{
    auto doc = openImage(writeFineSixteenBitTIFF(160, 120, "fine16.tif"));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto state = doc->appState();
    auto panel = enterDenoise(doc);
    ASSERT_TRUE(panel);
    auto working = state->workingProcessor();
    ASSERT_TRUE(working && working != doc->imageProcessor());
    const gfx::Image shown = directRender(*working, {}, 0, 16);
    ASSERT_FALSE(shown.isEmpty());
    click(panel->btnDone.lock());
    ASSERT_TRUE(settleIn(doc, kVXModeMain)) << state->currentMode();
    finishAnimations();
    ASSERT_TRUE(alerts.empty());
    ASSERT_EQ(doc->imageProcessor()->activeLayer()->name(), "Denoise Layer");
    const gfx::Image after = exportedSixteenBit(*doc, "denoised16.tif");
    std::string where;
    EXPECT_LE(maxDifference16(shown, after, &where), 2) << where;
}

} // namespace
