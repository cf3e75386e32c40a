// The denoise tool in the real document window: entered from the tool strip, a strength
// chosen from the option bar's menu and Apply clicked with mouse events; the result is one
// new layer "Denoise Layer" above the active one in one history step, which undo takes back.
// On a cropped (and turned) picture the layer holds the whole picture and the export shows
// what the tool showed; Cancel and Escape leave the document as it was. A noisy JPEG with
// colour at half resolution comes out with less noise at every strength.

#include "../Preview/CanvasWindowTestSupport.h"

#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"
#include "Service/Services/VXAppModes.h"

#include "Application/UserStories/Denoise/VXDenoiseModeViewController.h"
#include "Application/UserStories/Main/VXTouchBarController.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Common/VXButton.h"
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
#include "VXSSliderView.h"
#include "Controls/Slider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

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
    // Opens the strength menu from its button and clicks the preset's row.
    void chooseStrength(const std::shared_ptr<VXDenoiseModeViewController>& panel, const std::shared_ptr<VXDenoisePreset>& preset)
    {
        auto strengthButton = panel->btnStrenthPresets.lock();
        ASSERT_TRUE(strengthButton);
        click(strengthButton);
        auto menu = panel->strengthMenu();
        ASSERT_TRUE(menu && menu->isShown());
        ui::MenuItemPtr row;
        for (const auto& item : menu->itemArray())
            if (item->representedObject() == preset)
                row = item;
        ASSERT_TRUE(row);
        // Each row shows the preset's pictures: plain, under the pointer and chosen.
        auto super = std::dynamic_pointer_cast<VXSuperMenuItem>(row);
        ASSERT_TRUE(super);
        EXPECT_FALSE(super->image().isEmpty() || super->highlightStateImage().isEmpty() || super->onStateImage().isEmpty())
            << preset->name;
        auto rows = menu->contentController()->view();
        const ui::Point at = rows->convertPointToView(menu->rectOfItem(row).center(), nullptr);
        deliver(rows->window(), ui::EventType::MouseMoved, at);
        deliver(rows->window(), ui::EventType::LeftMouseDown, at);
        deliver(rows->window(), ui::EventType::LeftMouseUp, at);
        finishAnimations();
    }
    // Undo (or redo) clicked on the window's top bar.
    void clickTopbar(const std::shared_ptr<VXDocument>& doc, bool undo)
    {
        auto wc = std::dynamic_pointer_cast<VXWindowController>(doc->windowControllers().front());
        auto topbar = wc ? std::dynamic_pointer_cast<VXTopbarViewController>(wc->topbarController()) : nullptr;
        ASSERT_TRUE(topbar);
        auto button = undo ? topbar->undoButton() : topbar->redoButton();
        ASSERT_TRUE(button && button->isEnabled()) << (undo ? "undo" : "redo") << " is not offered";
        click(button);
        finishAnimations();
    }
    // The amount slider's knob grabbed and moved by dx points in a few moves, then let go.
    void dragAmount(const std::shared_ptr<VXDenoiseModeViewController>& panel, double dx)
    {
        auto view = panel->sliderView.lock();
        ASSERT_TRUE(view);
        auto slider = view->slider();
        auto window = slider->window();
        ASSERT_TRUE(window);
        const ui::Point from = slider->convertPointToView(slider->knobRect().center(), nullptr);
        deliver(window, ui::EventType::MouseMoved, from);
        deliver(window, ui::EventType::LeftMouseDown, from);
        for (int i = 1; i <= 5; ++i)
            deliver(window, ui::EventType::LeftMouseDragged, { from.x + dx * i / 5, from.y });
        deliver(window, ui::EventType::LeftMouseUp, { from.x + dx, from.y });
        finishAnimations();
    }
    // Apply clicked: back in the main mode with "Denoise Layer" active, nothing asked; the
    // export after it.
    gfx::Image applyAndExport(const std::shared_ptr<VXDocument>& doc, const std::shared_ptr<VXDenoiseModeViewController>& panel)
    {
        click(panel->btnDone.lock());
        EXPECT_TRUE(settleIn(doc, kVXModeMain)) << doc->appState()->currentMode();
        finishAnimations();
        EXPECT_TRUE(alerts.empty());
        auto added = doc->imageProcessor()->activeLayer();
        EXPECT_TRUE(added && added->name() == "Denoise Layer");
        return exported(doc, "denoised.png");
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
    auto chosen = panel->strengthPresets().back();
    ASSERT_NO_FATAL_FAILURE(chooseStrength(panel, chosen));
    EXPECT_EQ(panel->selectedStrengthPreset(), chosen);
    EXPECT_EQ(panel->btnStrenthPresets.lock()->title(), chosen->name);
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

// Undo and redo in the tool, from the top bar, while choosing strengths and dragging the
// amount (one step a drag): the working copy keeps its filter at every step, the strength button and the
// slider show what it holds, and a strength chosen after an undo acts on the filter shown;
// Apply then adds the picture the tool showed.
TEST_F(DenoiseToolTest, UndoAndRedoMoveTheControlsWithTheFilter)
{
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    ASSERT_TRUE(doc);
    auto state = doc->appState();
    auto panel = enterDenoise(doc);
    ASSERT_TRUE(panel);
    const auto presets = panel->strengthPresets();
    ASSERT_GE(presets.size(), 3u);
    auto working = state->workingProcessor();
    ASSERT_TRUE(working && working != doc->imageProcessor());
    auto settings = state->denoiseSettings();
    auto slider = panel->sliderView.lock();
    ASSERT_TRUE(slider);
    // What the working copy holds and what the panel shows of it.
    auto holds = [&](const std::shared_ptr<VXDenoisePreset>& preset, double amount, const char* when) {
        SCOPED_TRACE(when);
        const auto& layers = working->layers();
        ASSERT_NE(std::find(layers.begin(), layers.end(), settings->denoiseLayer()), layers.end())
            << "the tool acts on a layer the working copy no longer holds";
        auto parameter = settings->denoiseEffectParameter();
        ASSERT_TRUE(parameter) << "the working copy lost its filter";
        EXPECT_EQ(parameter->value(), double(preset->discreteValue));
        EXPECT_NEAR(settings->denoiseLayer()->amount() * 100, amount, 0.5);
        EXPECT_EQ(panel->btnStrenthPresets.lock()->title(), preset->name);
        EXPECT_NEAR(slider->slider()->doubleValue(), amount, 0.5);
    };
    auto first = panel->selectedStrengthPreset();
    ASSERT_EQ(first, presets.front()) << "no ISO in the photo: the first strength";
    ASSERT_NO_FATAL_FAILURE(holds(first, 100, "entered"));

    auto chosen = presets.back();
    ASSERT_NO_FATAL_FAILURE(chooseStrength(panel, chosen));
    ASSERT_NO_FATAL_FAILURE(dragAmount(panel, -0.4 * slider->slider()->trackRect().width()));
    const double lowered = settings->denoiseLayer()->amount() * 100;
    ASSERT_LT(lowered, 90) << "the drag did not lower the amount";
    ASSERT_NO_FATAL_FAILURE(holds(chosen, lowered, "chosen and lowered"));
    // The drag is one step, showing where it ended.
    auto toolHistory = doc->alternateHistoryManager();
    ASSERT_TRUE(toolHistory);
    const int dragged = toolHistory->currentLevelOfHistory();
    EXPECT_EQ(toolHistory->actionNameOfLevel(dragged), "Amount");
    EXPECT_EQ(toolHistory->additionalInfoOfLevel(dragged), std::to_string(int(slider->slider()->doubleValue())));
    EXPECT_EQ(toolHistory->actionNameOfLevel(dragged - 1), "Strength: " + chosen->name);

    ASSERT_NO_FATAL_FAILURE(clickTopbar(doc, true));
    ASSERT_NO_FATAL_FAILURE(holds(chosen, 100, "amount undone"));
    ASSERT_NO_FATAL_FAILURE(clickTopbar(doc, true));
    ASSERT_NO_FATAL_FAILURE(holds(first, 100, "strength undone"));
    EXPECT_FALSE(doc->historyManager()->canUndo()) << "the entry's own preset is the tool's first step";
    ASSERT_NO_FATAL_FAILURE(clickTopbar(doc, false));
    ASSERT_NO_FATAL_FAILURE(holds(chosen, 100, "strength redone"));
    ASSERT_NO_FATAL_FAILURE(clickTopbar(doc, false));
    ASSERT_NO_FATAL_FAILURE(holds(chosen, lowered, "amount redone"));
    ASSERT_NO_FATAL_FAILURE(clickTopbar(doc, true));
    ASSERT_NO_FATAL_FAILURE(clickTopbar(doc, true));

    // Another strength after the undo: a new step on the filter shown.
    auto other = presets[1];
    ASSERT_NO_FATAL_FAILURE(chooseStrength(panel, other));
    ASSERT_NO_FATAL_FAILURE(holds(other, 100, "chosen after the undo"));
    EXPECT_EQ(toolHistory->actionNameOfLevel(toolHistory->currentLevelOfHistory()), "Strength: " + other->name);
    EXPECT_FALSE(toolHistory->canRedo());

    const gfx::Image shown = directRender(*working, {}, 1, 8);
    const gfx::Image after = applyAndExport(doc, panel);
    ASSERT_EQ(after.pixelWidth(), shown.pixelWidth());
    double mean = 0;
    const double worst = maxDifference(after, shown, &mean);
    EXPECT_LE(mean, 1.0 / 255) << "the export is not what the tool showed; worst " << worst * 255;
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
    // The mean difference allowed, in levels of 255. A turned crop allows more: the tool
    // denoises the turned pixels, Apply turns the denoised ones, and the resampling between
    // them moves about a level on average.
    double meanLevels;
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
    EXPECT_LE(mean, row.meanLevels / 255) << "sRGB: worst " << worst * 255;
    const std::string ownPath = outFolder + "/denoised-own.png";
    ASSERT_TRUE(exportThroughPanel(*doc, ownPath, [](VXExportOptionsView& view) {
        view.setType(gfx::ImageType::PNG);
        view.setColorSpaceIndex(VXExportOptionsView::kOriginalColorSpaceIndex);
    }));
    const gfx::Image afterOwn = readUpright(ownPath);
    worst = maxDifference(afterOwn, shownOwn, &mean);
    EXPECT_LE(mean, row.meanLevels / 255) << "own colour space: worst " << worst * 255;
}

const DenoiseCropCase kCrops[] = {
    { "cropped", "orientation/landscape_1.jpg", gfx::Rect(60, 40, 420, 300), 0, 1.0 },
    { "croppedAndTurned", "orientation/landscape_6.jpg", gfx::Rect(150, 115, 300, 220), 0.3, 1.5 },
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

// A noisy photograph saved as a JPEG with 4:2:0 colour, as cameras and phones write it: at
// every strength, chosen from the menu, the export after Apply is closer to the clean
// picture than the file was, each strength by more than the one before; and the tool showed
// what was exported.
struct DenoiseJpegCase {
    const char* name;
    size_t preset;    // position in the strength menu
    double leastGain; // dB over the three channels
};

class DenoiseJpegTest : public DenoiseToolTest, public ::testing::WithParamInterface<DenoiseJpegCase> {
protected:
    // Light, soft shapes and hard edges, 8-bit and opaque.
    static gfx::Image cleanPicture(int width, int height)
    {
        gfx::Image image(width, height, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = image.mutableRow(y) + x * 4;
                const double u = double(x) / width, v = double(y) / height;
                const bool inside = std::hypot(u - 0.65, v - 0.45) < 0.22;
                p[0] = uint8_t(std::lround(inside ? 200 : 60 + 120 * u));
                p[1] = uint8_t(std::lround(inside ? 90 : 70 + 110 * v));
                p[2] = uint8_t(std::lround(x < width / 4 ? 40 : 110 + 60 * std::sin(4 * u + 3 * v)));
                p[3] = 255;
            }
        return image;
    }
    // Whether a JPEG file stores its colour at half resolution both ways (its frame header
    // gives the luminance component sampling factors 2 × 2 and the colour components 1 × 1).
    static bool colourHalvedBothWays(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t i = 2; i + 18 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC1 || bytes[i + 1] == 0xC2))
                return bytes[i + 9] == 3 && bytes[i + 11] == 0x22 && bytes[i + 14] == 0x11 && bytes[i + 17] == 0x11;
        return false;
    }
    // PSNR over the three colour channels, in dB.
    static double psnr(const gfx::Image& a, const gfx::Image& b)
    {
        const gfx::Image p = a.converted(gfx::PixelFormat::RGBA8), q = b.converted(gfx::PixelFormat::RGBA8);
        double sum = 0;
        for (int y = 0; y < p.pixelHeight(); ++y)
            for (int x = 0; x < p.pixelWidth() * 4; ++x)
                if (x % 4 != 3) {
                    const double d = double(p.row(y)[x]) - q.row(y)[x];
                    sum += d * d;
                }
        const double mean = sum / (3.0 * p.pixelWidth() * p.pixelHeight());
        return mean > 0 ? 10 * std::log10(255.0 * 255.0 / mean) : 99;
    }
};

TEST_P(DenoiseJpegTest, NoisyJpegComesOutWithLessNoise)
{
    const auto& row = GetParam();
    constexpr int kWidth = 240, kHeight = 160;
    const gfx::Image clean = cleanPicture(kWidth, kHeight);
    gfx::Image noisy = clean;
    std::mt19937 rng(17);
    std::normal_distribution<double> grain(0, 12);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 4; ++x)
            if (x % 4 != 3) {
                uint8_t& v = noisy.mutableRow(y)[x];
                v = uint8_t(std::clamp(std::lround(v + grain(rng)), 0L, 255L));
            }
    const std::string path = root + "/noisy.jpg";
    gfx::ImageDestinationOptions options;
    options.quality = 0.85;
    auto destination = gfx::ImageDestination::createWithFile(path, gfx::ImageType::JPEG);
    destination->addImage(noisy, options);
    ASSERT_TRUE(destination->finalize()) << destination->errorMessage();
    ASSERT_TRUE(colourHalvedBothWays(path)) << "the fixture is not a 4:2:0 JPEG";
    const double before = psnr(readUpright(path), clean);

    auto doc = openImage(path);
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto state = doc->appState();
    auto panel = enterDenoise(doc);
    ASSERT_TRUE(panel);
    ASSERT_GT(panel->strengthPresets().size(), row.preset);
    auto preset = panel->strengthPresets()[row.preset];
    ASSERT_EQ(preset->name, row.name);
    ASSERT_NO_FATAL_FAILURE(chooseStrength(panel, preset));
    ASSERT_EQ(panel->selectedStrengthPreset(), preset);
    auto working = state->workingProcessor();
    ASSERT_TRUE(working && working != doc->imageProcessor());
    const gfx::Image shown = directRender(*working, {}, 1, 8);

    const gfx::Image after = applyAndExport(doc, panel);
    ASSERT_EQ(after.pixelWidth(), kWidth);
    ASSERT_EQ(after.pixelHeight(), kHeight);
    double mean = 0;
    const double worst = maxDifference(after, shown, &mean);
    EXPECT_LE(mean, 1.0 / 255) << "the export is not what the tool showed; worst " << worst * 255;

    const double gain = psnr(after, clean) - before;
    EXPECT_GE(gain, row.leastGain) << before << " dB before, " << before + gain << " dB after";
}

// Each strength takes away more than the one before.
const DenoiseJpegCase kJpegStrengths[] = {
    { "Low", 0, 0.4 },
    { "Medium", 1, 1.0 },
    { "High", 2, 2.0 },
    { "Maximum", 3, 3.0 },
};
INSTANTIATE_TEST_SUITE_P(Strengths, DenoiseJpegTest, ::testing::ValuesIn(kJpegStrengths),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
