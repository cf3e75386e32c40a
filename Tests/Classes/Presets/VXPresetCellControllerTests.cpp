#include "Application/UserStories/Presets/VXPresetCellController.h"
#include "ReferenceImage.h"

#include "Application/UserStories/Presets/VXPresetHelpers.h"
#include "Common/VXPresetCreationWindow.h"
#include "Controls/ControlTheme.h"
#include "Controls/ImageSetView.h"
#include "Controls/ImageView.h"
#include "Service/Services/VXKeyEventService.h"
#include "TestPaths.h"
#include "Controls/TextField.h"
#include "Event.h"
#include "Modal/Alert.h"
#include "FileManager.h"
#include "UITestEnvironment.h"
#include "VXCoreStorage.h"
#include "VXHistoryManager.h"
#include "VXIPEffectsProvider.h"
#include "VXKavoProcessor.h"
#include "VXPresetService.h"
#include "VXAbstractBackgroundView.h"
#include "VXAbstractButton.h"
#include "VXPresetModel.h"
#include "VXSolvaneSliderView.h"
#include "VXSuperMenu.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The presets strip as a cell sees it: the layer's amount and what it was told.
struct StripDelegate : VXPresetCellControllerDelegate {
    double layerAmount = 0.4;
    double presetAmount = 0.8;
    std::vector<bool> opacitySets;
    std::vector<std::pair<double, bool>> opacityChanges;
    std::vector<bool> favoriteClicks;
    int updates = 0;

    void presetCellUpdateClicked(VXPresetCellController&) override { ++updates; }
    void presetCellFavoriteDidClick(VXPresetCellController&, bool flag) override { favoriteClicks.push_back(flag); }
    void presetCellOpacityDidChange(VXPresetCellController&, double value, bool last) override
    {
        opacityChanges.emplace_back(value, last);
    }
    bool respondsToPresetCellOpacityDidSet() const override { return true; }
    double presetCellOpacityDidSet(VXPresetCellController&, bool toLayer) override
    {
        opacitySets.push_back(toLayer);
        if (toLayer)
            layerAmount = presetAmount;
        else
            presetAmount = layerAmount;
        return layerAmount;
    }
};

class PresetCellTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect(100, 100, 300, 200));
        window->makeKeyAndOrderFront();
        cell = VXPresetCellController::create();
        window->contentView()->addSubview(cell);
        delegate = std::make_shared<StripDelegate>();
        cell->setDelegate(delegate);
        cell->setRepresentedObject(
            std::make_shared<VXPresetModel>("uuid-warm", "Warm", "Custom", base::Value::Dictionary(), 1.0f, "", true));
    }

    void TearDown() override
    {
        ui::Alert::setTestResponder({});
        cell.reset();
        window.reset();
        UITestEnvironment::TearDown();
    }

    // Lets fades run to their end.
    void settle() { base::RunLoop::main().advance(2.0); }

    ui::WindowPtr window;
    std::shared_ptr<VXPresetCellController> cell;
    std::shared_ptr<StripDelegate> delegate;
};

// The bottom shade comes in standard and double resolution; the extension build keeps only
// the high-resolution drawings and shows the shade along the cell's bottom edge.
struct ShadeCase {
    const char* name;
    bool extension;
    std::vector<double> keptScales;
    bool shown;
    double drawnScale; // at standard resolution
};

class PresetCellShadeTest : public UITestEnvironment, public ::testing::WithParamInterface<ShadeCase> {
protected:
    void TearDown() override
    {
        VXKeyEventService::setExtensionBuild(false);
        UITestEnvironment::TearDown();
    }
};

TEST_P(PresetCellShadeTest, BottomShadowKeepsTheRepresentationsTheBuildUses)
{
    VXKeyEventService::setExtensionBuild(GetParam().extension);
    std::weak_ptr<ui::ImageSetView> weakShade;
    {
        auto cell = VXPresetCellController::create();
        auto shade = cell->bottomShadowView;
        ASSERT_TRUE(shade);
        weakShade = shade;
        std::vector<double> scales;
        for (const auto& representation : shade->imageSet().representations())
            scales.push_back(representation.backingScale());
        EXPECT_EQ(scales, GetParam().keptScales);
        EXPECT_EQ(shade->superview() == cell, GetParam().shown);
        // At standard resolution the standard drawing, where it is kept.
        EXPECT_EQ(shade->image().backingScale(), GetParam().drawnScale);
        EXPECT_DOUBLE_EQ(shade->image().size().width, VXPresetCellController::kWidth - 2);
        shade.reset();
        // The cell holds it whether or not it shows.
        EXPECT_FALSE(weakShade.expired());
    }
    EXPECT_TRUE(weakShade.expired());
}

INSTANTIATE_TEST_SUITE_P(Builds, PresetCellShadeTest,
                         ::testing::Values(ShadeCase { "application", false, { 1.0, 2.0 }, false, 1.0 },
                                           ShadeCase { "extension", true, { 2.0 }, true, 2.0 }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PresetCellTest, PushingExchangesAmountsTwiceAndShowsTheLayersAmount)
{
    cell->setPushed(true);
    EXPECT_EQ(delegate->opacitySets, (std::vector<bool> { true, false }));
    EXPECT_DOUBLE_EQ(cell->amountSliderView.lock()->objectValue().asDouble(), 0.8);
    EXPECT_FALSE(cell->amountContainer.lock()->isHidden());
    EXPECT_TRUE(cell->frameColor().isEqual(VXPresetCellController::selectionColor(), 1e-6));
    EXPECT_EQ(cell->amountSliderView.lock()->valueText(), "80%");

    // A change made while the knob is not held is the last one of its gesture.
    auto slider = cell->amountSliderView.lock();
    slider->slider()->setDoubleValue(0.25);
    slider->sliderDidChangeValue(*slider->slider());
    ASSERT_EQ(delegate->opacityChanges.size(), 1u);
    EXPECT_DOUBLE_EQ(delegate->opacityChanges[0].first, 0.25);
    EXPECT_TRUE(delegate->opacityChanges[0].second);

    cell->setPushed(false);
    EXPECT_TRUE(cell->amountContainer.lock()->isHidden());
    EXPECT_TRUE(cell->frameColor().isEqual(gfx::Color(0, 0, 0, 1), 1e-6));
}

TEST_F(PresetCellTest, AFavouriteKeepsItsStarWhenThePointerLeaves)
{
    auto star = cell->favoriteButton.lock();
    auto entered = ui::Event::mouse(ui::EventType::MouseEntered, { 10, 10 }, window);
    auto exited = ui::Event::mouse(ui::EventType::MouseExited, { 10, 10 }, window);
    cell->mouseEntered(*entered);
    settle();
    EXPECT_DOUBLE_EQ(star->alphaValue(), 1);
    cell->mouseExited(*exited);
    settle();
    EXPECT_DOUBLE_EQ(star->alphaValue(), 0);

    cell->mouseEntered(*entered);
    cell->favoriteAction(*star);
    EXPECT_EQ(delegate->favoriteClicks, (std::vector<bool> { true }));
    EXPECT_TRUE(cell->isFavorite());
    EXPECT_TRUE(cell->nameTextField.lock()->textColor()->isEqual(VXPresetCellController::selectionColor(), 1e-6));
    cell->mouseExited(*exited);
    settle();
    EXPECT_DOUBLE_EQ(star->alphaValue(), 1);
}

TEST_F(PresetCellTest, OnlyUserPresetsHaveAMenuAndItIsBuiltOnce)
{
    auto more = cell->moreButton.lock();
    auto right = ui::Event::mouse(ui::EventType::RightMouseDown, { 20, 20 }, window);
    cell->setEditable(false);
    cell->rightMouseDown(*right);
    EXPECT_EQ(cell->contextMenu(), nullptr);
    cell->showMoreAction(*more);
    EXPECT_EQ(cell->contextMenu(), nullptr);
    EXPECT_EQ(cell->selectionClicks(), 1);
    EXPECT_TRUE(more->image().isEmpty());

    cell->setEditable(true);
    EXPECT_FALSE(more->image().isEmpty());
    cell->showMoreAction(*more);
    auto menu = cell->contextMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<int64_t> tags;
    for (const auto& item : menu->itemArray())
        tags.push_back(item->isSeparatorItem() ? -1 : item->tag());
    EXPECT_EQ(tags, (std::vector<int64_t> { 5, -1, 2, 3, 1, -1, 4 }));
    const auto first = menu->itemArray().front();
    menu->hideAll();
    cell->rightMouseDown(*right);
    EXPECT_EQ(menu->itemArray().front(), first);
    EXPECT_EQ(menu->itemArray().size(), 7u);
    EXPECT_EQ(cell->selectionClicks(), 1);
}

TEST_F(PresetCellTest, UpdateAndDeleteAskFirst)
{
    cell->setEditable(true);
    std::vector<std::string> messages;
    int answer = 1; // the index of the button pressed: Cancel
    ui::Alert::setTestResponder([&](const ui::Alert& alert) {
        messages.push_back(alert.messageText() + "|" + alert.informativeText());
        return answer;
    });
    ui::MenuItem update;
    update.setTag(VXPresetCellController::Update);
    cell->itemSelected(update);
    EXPECT_EQ(delegate->updates, 0);
    answer = 0;
    cell->itemSelected(update);
    EXPECT_EQ(delegate->updates, 1);

    ui::MenuItem remove;
    remove.setTag(VXPresetCellController::Delete);
    answer = 1;
    cell->itemSelected(remove);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Overwrite preset|This action will overwrite \"Warm\" preset settings. Continue?");
    EXPECT_EQ(messages[2], "Remove preset 'Warm'?|");
}

TEST_F(PresetCellTest, SnapshotOfAnAppliedFavouriteMatchesTheReference)
{
    gfx::Image thumbnail(450, 300, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 450; ++x)
            thumbnail.setPixel(x, y, gfx::Color(0.2 + 0.6 * x / 450, 0.35, 0.3 + 0.5 * y / 300, 1));
    cell->imageView.lock()->setImage(thumbnail);
    cell->setEditable(true);
    cell->setIsFavorite(true);
    cell->setPushed(true);
    window->setBackgroundColor(ui::ControlTheme::windowBackground());
    window->setContentSize({ VXPresetCellController::kWidth, VXPresetCellController::kHeight });
    cell->setFrameOrigin({ 0, 0 });
    base::RunLoop::main().runUntilIdle();
    gfx::Image shot = window->snapshot();
    // Text edges may differ a little between font builds; everything else must match.
    EXPECT_TRUE(solvane_test::matchesReference(shot, "Tests/Classes/Presets/References/preset-cell.png", 4.0 / 255, 0.02));
}

// The white name stays readable on the brightest thumbnail: under it the picture is shaded
// well below white, so the letters stand out all along the name.
TEST_F(PresetCellTest, TheNameReadsOnAWhiteThumbnail)
{
    gfx::Image thumbnail(450, 300, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 450; ++x)
            thumbnail.setPixel(x, y, gfx::Color(1, 1, 1, 1));
    cell->imageView.lock()->setImage(thumbnail);
    auto name = cell->nameTextField.lock();
    name->setStringValue("Image Enhancer");
    window->setContentSize({ VXPresetCellController::kWidth, VXPresetCellController::kHeight });
    cell->setFrameOrigin({ 0, 0 });
    base::RunLoop::main().runUntilIdle();
    gfx::Image shot = window->snapshot();
    const double scale = shot.pixelWidth() / VXPresetCellController::kWidth;
    ASSERT_GT(scale, 0);
    const ui::Rect label = name->frame();
    auto luma = [](gfx::Color c) { return 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue(); };
    // The name fills about the first half of its field: each of its four parts, the first
    // letters included, has bright letters on a darker ground.
    for (int part = 0; part < 4; ++part) {
        double darkest = 1, brightest = 0;
        const int x0 = int((label.minX() + part * label.width() / 8) * scale);
        const int x1 = int((label.minX() + (part + 1) * label.width() / 8) * scale);
        for (int y = int(label.minY() * scale); y < int(label.maxY() * scale); ++y)
            for (int x = x0; x < x1; ++x) {
                const double l = luma(shot.pixel(x, y));
                darkest = std::min(darkest, l);
                brightest = std::max(brightest, l);
            }
        EXPECT_LT(darkest, 0.7) << "part " << part;
        EXPECT_GT(brightest - darkest, 0.3) << "part " << part;
    }
}

class PresetCellRenameTest : public PresetCellTest {
protected:
    void SetUp() override
    {
        PresetCellTest::SetUp();
        root = base::FileManager::makeTemporaryDirectory("solvane-cell-");
        VXCoreStorage::setContainerDirectory(root + "/Container");
        VXHistoryManager::setHistoryRootDirectory(root + "/History");
        processor = VXKavoProcessor::initWithURL(testpaths::testdata("photos/Canon_40D.jpg"));
        ASSERT_TRUE(processor);
        auto layer = processor->createLayer();
        layer->addLayer(VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect",
                                                                                                        processor));
        ASSERT_FALSE(VXPresetHelpers::createPresetNamed("Warm", layer).empty());
        ASSERT_FALSE(VXPresetHelpers::createPresetNamed("Cool", layer).empty());
        for (const auto& preset : VXPresetService::loadPresetsFromGroupIdentifier("Custom"))
            if (preset->name() == "Warm")
                cell->setRepresentedObject(preset);
        cell->setEditable(true);
    }

    void TearDown() override
    {
        processor.reset();
        VXCoreStorage::setContainerDirectory({});
        VXHistoryManager::setHistoryRootDirectory({});
        base::FileManager::removeItem(root);
        PresetCellTest::TearDown();
    }

    std::vector<std::string> storedNames()
    {
        std::vector<std::string> names;
        for (const auto& preset : VXPresetService::loadPresetsFromGroupIdentifier("Custom"))
            names.push_back(preset->name());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root;
    std::shared_ptr<VXKavoProcessor> processor;
};

TEST_F(PresetCellRenameTest, ATakenNameKeepsTheSheetOpenAndAFreeOneRenames)
{
    ui::MenuItem rename;
    rename.setTag(VXPresetCellController::Rename);
    cell->itemSelected(rename);
    auto sheet = cell->renameSheet();
    ASSERT_TRUE(sheet && sheet->isShowing());
    EXPECT_EQ(sheet->nameTextField()->stringValue(), "Warm");

    sheet->nameTextField()->setStringValue("Cool");
    sheet->okButton()->performClick();
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(sheet->isShowing());
    EXPECT_FALSE(sheet->errorLabel()->isHidden());
    EXPECT_EQ(storedNames(), (std::vector<std::string> { "Cool", "Warm" }));

    sheet->nameTextField()->setStringValue("Amber");
    sheet->okButton()->performClick();
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(sheet->isShowing());
    EXPECT_EQ(cell->nameTextField.lock()->stringValue(), "Amber");
    EXPECT_EQ(storedNames(), (std::vector<std::string> { "Amber", "Cool" }));
}

} // namespace
