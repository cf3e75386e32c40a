#include "DocumentTestSupport.h"

#include "RowName.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Settings/VXBrushSettings.h"

#include "Modal/Menu.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"
#include "VXLayerMaskProtocol.h"

#include <algorithm>
#include <set>

namespace {

// A document with a loaded picture, its window, and a layer whose mask is painted.
class VXDocumentMaskTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        doc = openImage(writePNG(64, 64, "picture.png"));
        ASSERT_TRUE(doc && !doc->isClosed());
        processor = doc->imageProcessor();
        ASSERT_FALSE(processor->layers().empty());
        layer = processor->layers().front();
    }

    std::shared_ptr<VXImageLayerProtocol> addFilter(const std::shared_ptr<VXImageLayerProtocol>& into)
    {
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
        EXPECT_TRUE(filter);
        into->addLayer(filter);
        base::RunLoop::main().runUntilIdle();
        return filter;
    }

    // An item as the menus carry it: the action and, unless null, the layer.
    static ui::MenuItemPtr itemFor(const std::string& action, const std::shared_ptr<VXImageLayerProtocol>& onLayer)
    {
        auto item = ui::MenuItem::create(action, action);
        item->setRepresentedObject(onLayer);
        return item;
    }

    std::shared_ptr<VXDocument> doc;
    std::shared_ptr<VXImageProcessorProtocol> processor;
    std::shared_ptr<VXImageLayerProtocol> layer;
};

TEST_F(VXDocumentMaskTest, MaskMenuListsTheCommandsInOrderForTheLayer)
{
    for (int type : { 0, 1 }) {
        auto menu = doc->editMaskMenuForLayer(layer, type);
        ASSERT_TRUE(menu) << type;
        std::vector<std::string> actions;
        for (const auto& item : menu->items()) {
            // Separators carry the layer too.
            EXPECT_EQ(item->representedObject(), std::static_pointer_cast<base::Object>(layer));
            actions.push_back(item->action().empty() ? "-" : item->action());
        }
        const std::vector<std::string> expected { "enableDisableMask:", "-", "showMask:", "-", "createLuminosityMask:", "-",
                                                  "clearMask:", "invertMask:", "fillMask:", "-", "copyMask:", "pasteMask:",
                                                  "-", "deleteMask:" };
        EXPECT_EQ(actions, expected) << type;
        auto invert = menu->itemAtIndex(7);
        EXPECT_EQ(invert->keyEquivalent(), "i");
        EXPECT_EQ(invert->keyEquivalentModifierMask(), ui::ModifierFlags::Command);
    }
    EXPECT_EQ(doc->editMaskMenuForLayer(layer, 2), nullptr);
}

// --- Validation over the modes

struct ValidationRow {
    unsigned mode;
    std::set<std::string> enabled;
};

class VXDocumentMaskValidationTest : public VXDocumentMaskTest, public ::testing::WithParamInterface<ValidationRow> { };

TEST_P(VXDocumentMaskValidationTest, EnablesExactlyTheCommandsOfTheMode)
{
    // The layer has a mask and the clipboard holds one, so only the mode decides.
    layer->mask()->fillMask();
    ASSERT_TRUE(layer->hasMask());
    ASSERT_TRUE(processor->copyMaskFromLayer(layer));
    ASSERT_TRUE(processor->canReadMaskFromPasteboard());
    doc->appState()->setCurrentMode(GetParam().mode);

    auto menu = doc->editMaskMenuForLayer(layer, 0);
    for (const char* action : { "export:", "printDocument:" }) {
        auto item = itemFor(action, layer);
        item->setTarget(doc);
        menu->addItem(item);
    }
    menu->update();
    std::set<std::string> enabled;
    for (const auto& item : menu->items())
        if (item->isEnabled())
            enabled.insert(item->action());
    EXPECT_EQ(enabled, GetParam().enabled);
}

const std::set<std::string> kAllMaskCommands { "enableDisableMask:", "createLuminosityMask:", "clearMask:", "invertMask:",
                                               "fillMask:", "copyMask:", "pasteMask:", "deleteMask:" };

std::set<std::string> with(std::set<std::string> set, std::initializer_list<const char*> more)
{
    for (const char* s : more)
        set.insert(s);
    return set;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VXDocumentMaskValidationTest,
    ::testing::Values(ValidationRow { kVXModeBrush, with(kAllMaskCommands, { "showMask:", "export:", "printDocument:" }) },
                      ValidationRow { kVXModeMain, with(kAllMaskCommands, { "export:", "printDocument:" }) },
                      ValidationRow { kVXModeErase, { "clearMask:", "printDocument:" } },
                      ValidationRow { kVXModeGradient, { "showMask:", "printDocument:" } },
                      ValidationRow { kVXModeRadialGradient, { "showMask:", "printDocument:" } },
                      ValidationRow { kVXModeOnboarding, {} },
                      ValidationRow { kVXModeWelcomeScreen, {} }),
    [](const auto& info) { return solvane_test::rowName("mode", info.param.mode); });

TEST_F(VXDocumentMaskTest, ShowMaskFlipsTheOverlayAndTheTitleFollows)
{
    doc->appState()->setCurrentMode(kVXModeBrush);
    auto settings = doc->appState()->brushSettings();
    auto item = itemFor("showMask:", layer);
    item->setTarget(doc);
    EXPECT_TRUE(doc->validateMenuItem(*item));
    EXPECT_EQ(item->title(), "Show Mask");
    const bool before = settings->showMask();
    ASSERT_TRUE(item->performAction());
    EXPECT_NE(settings->showMask(), before);
    doc->validateMenuItem(*item);
    EXPECT_EQ(item->title(), settings->showMask() ? "Hide Mask" : "Show Mask");
}

TEST_F(VXDocumentMaskTest, MaskCommandsChangeTheItemsLayer)
{
    doc->appState()->setCurrentMode(kVXModeBrush);
    auto run = [&](const std::string& action) {
        auto item = itemFor(action, layer);
        item->setTarget(doc);
        ASSERT_TRUE(item->performAction()) << action;
    };
    run("fillMask:");
    EXPECT_TRUE(layer->hasMask());
    const bool enabled = layer->maskEnabled();
    run("enableDisableMask:");
    EXPECT_NE(layer->maskEnabled(), enabled);
    const bool inverted = layer->mask()->inverted();
    run("invertMask:");
    EXPECT_NE(layer->mask()->inverted(), inverted);
    run("deleteMask:");
    EXPECT_FALSE(layer->hasMask());
}

// --- Items without a layer

class VXDocumentMaskNoLayerTest : public VXDocumentMaskTest, public ::testing::WithParamInterface<std::string> { };

TEST_P(VXDocumentMaskNoLayerTest, ActionWithoutALayerDoesNothing)
{
    doc->appState()->setCurrentMode(kVXModeBrush);
    layer->mask()->fillMask();
    base::RunLoop::main().runUntilIdle();
    auto history = doc->historyManager();
    const int level = history->currentLevelOfHistory();
    const bool maskEnabled = layer->maskEnabled();

    auto item = itemFor(GetParam(), nullptr);
    item->setTarget(doc);
    item->performAction();
    base::RunLoop::main().runUntilIdle();

    EXPECT_TRUE(layer->hasMask());
    EXPECT_EQ(layer->maskEnabled(), maskEnabled);
    EXPECT_EQ(history->currentLevelOfHistory(), level);
    EXPECT_FALSE(VXProgress::isProgressActive(doc->appState()->currentWindow()));
    EXPECT_EQ(doc->createLuminosityMaskProcessor(), nullptr);
    // Commands that need a mask stay disabled without a layer.
    if (GetParam() == "enableDisableMask:" || GetParam() == "deleteMask:") {
        EXPECT_FALSE(doc->validateMenuItem(*item));
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, VXDocumentMaskNoLayerTest,
                         ::testing::Values("enableDisableMask:", "createLuminosityMask:", "clearMask:", "invertMask:",
                                           "fillMask:", "copyMask:", "pasteMask:", "deleteMask:"),
                         [](const auto& info) { return solvane_test::rowName(info.param); });

TEST_F(VXDocumentMaskTest, RasterizeWithoutALayerOfTheStackDoesNothing)
{
    auto filter = addFilter(layer); // a filter is not a layer of the stack
    auto history = doc->historyManager();
    const int level = history->currentLevelOfHistory();
    doc->rasterizeLayer(nullptr);
    doc->rasterizeLayer(filter);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(VXProgress::isProgressActive(doc->appState()->currentWindow()));
    EXPECT_EQ(history->currentLevelOfHistory(), level);
    layer->setAmount(0.3);
    base::RunLoop::main().runUntilIdle();
    EXPECT_NE(history->actionNameOfLevel(history->currentLevelOfHistory()), "Layer: Rasterize");
}

// --- Position path and the luminosity mask

TEST_F(VXDocumentMaskTest, LuminosityMaskSwitchesOffExactlyTheUpperLayersOnTheCopy)
{
    // The bottom layer holds three filters; one layer lies above it.
    auto chosen = addFilter(layer);
    addFilter(layer);
    addFilter(layer);
    auto upper = processor->createLayer();
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(processor->layers().size(), 2u);

    EXPECT_EQ(doc->indexPathForLayer(chosen), (std::vector<size_t> { 0, 0 }));
    EXPECT_EQ(doc->indexPathForLayer(upper), (std::vector<size_t> { 1 }));
    auto stranger = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
    EXPECT_EQ(doc->indexPathForLayer(stranger), std::nullopt);

    doc->appState()->setCurrentMode(kVXModeMain);
    auto item = itemFor("createLuminosityMask:", chosen);
    item->setTarget(doc);
    ASSERT_TRUE(item->performAction());
    auto window = doc->appState()->currentWindow();
    ASSERT_TRUE(waitFor([&] { return chosen->hasMask() && !VXProgress::isProgressActive(window); }));

    auto copy = doc->createLuminosityMaskProcessor();
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->layers().size(), 2u);
    EXPECT_TRUE(copy->layers()[0]->isEnabled());
    EXPECT_FALSE(copy->layers()[1]->isEnabled());
    const auto& filters = copy->layers()[0]->subLayers();
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_TRUE(filters[0]->isEnabled());
    EXPECT_FALSE(filters[1]->isEnabled());
    EXPECT_FALSE(filters[2]->isEnabled());
    // The document's own layers are untouched.
    EXPECT_TRUE(upper->isEnabled());
    for (const auto& filter : layer->subLayers())
        EXPECT_TRUE(filter->isEnabled());
    auto history = doc->historyManager();
    EXPECT_EQ(history->actionNameOfLevel(history->currentLevelOfHistory()), "Luminosity Mask: Created");
}

TEST_F(VXDocumentMaskTest, LuminosityMaskOfALayerOutsideTheTreeDoesNothing)
{
    auto stranger = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
    auto item = itemFor("createLuminosityMask:", stranger);
    item->setTarget(doc);
    item->performAction();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(doc->createLuminosityMaskProcessor(), nullptr);
    EXPECT_FALSE(VXProgress::isProgressActive(doc->appState()->currentWindow()));
}

// --- Rasterize

TEST_F(VXDocumentMaskTest, RasterizeIsOneUndoStep)
{
    addFilter(layer);
    auto history = doc->historyManager();
    const int before = history->currentLevelOfHistory();
    const auto layerBefore = processor->layers().front();
    int sheets = 0;
    base::NotificationCenter::defaultCenter().addObserver(this, VXProgressStartProgressForWindow, nullptr,
                                                          [&](const base::Notification&) { ++sheets; });
    doc->rasterizeLayer(layer);
    // The engine renders the layer on its pool and completes on the main thread.
    ASSERT_TRUE(waitFor([&] { return !VXProgress::isProgressActive(doc->appState()->currentWindow()); }));
    base::NotificationCenter::defaultCenter().removeObserver(this);

    EXPECT_EQ(sheets, 1);
    EXPECT_TRUE(alerts.empty());
    ASSERT_EQ(history->currentLevelOfHistory(), before + 1);
    EXPECT_EQ(history->actionNameOfLevel(before + 1), "Layer: Rasterize");
    EXPECT_FALSE(history->disableHistoryRegistration());
    EXPECT_NE(processor->layers().front(), layerBefore) << "the layer became a layer of pixels";
    EXPECT_TRUE(processor->layers().front()->subLayers().empty()) << "its filter is part of the pixels";
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(history->currentLevelOfHistory(), before);
    ASSERT_FALSE(processor->layers().empty());
    EXPECT_EQ(processor->layers().front()->subLayers().size(), 1u) << "undo brings the filter back";
}

TEST_F(VXDocumentMaskTest, RasterizeThatChangesNothingSaysSoAndLeavesNoStepName)
{
    // A hidden layer takes no part in a merge, so the engine leaves it as it is.
    layer->setEnabled(false);
    base::RunLoop::main().runUntilIdle();
    auto history = doc->historyManager();
    const int before = history->currentLevelOfHistory();
    doc->rasterizeLayer(layer);
    ASSERT_TRUE(waitFor([&] { return !alerts.empty(); }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "The layer could not be rasterized.");
    EXPECT_EQ(history->currentLevelOfHistory(), before);
    EXPECT_FALSE(history->disableHistoryRegistration());
    EXPECT_FALSE(VXProgress::isProgressActive(doc->appState()->currentWindow()));
    // The next edit is not named after the rasterize.
    layer->setAmount(0.25);
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(history->currentLevelOfHistory(), before + 1);
    EXPECT_NE(history->actionNameOfLevel(before + 1), "Layer: Rasterize");
}

TEST_F(VXDocumentMaskTest, LayerMenuRunsTheDocumentsMaskAndRasterizeCommands)
{
    auto menus = doc->layerMenuController();
    ASSERT_TRUE(menus);
    EXPECT_EQ(menus, doc->layerMenuController());
    auto menu = menus->menuForLayer(layer);
    auto mask = menu->itemWithTitle("Mask");
    ASSERT_TRUE(mask && mask->submenu());
    auto fill = mask->submenu()->itemAtIndex(8);
    ASSERT_EQ(fill->action(), "fillMask:");
    EXPECT_EQ(fill->target(), std::static_pointer_cast<base::Object>(doc));
    doc->appState()->setCurrentMode(kVXModeMain);
    ASSERT_TRUE(fill->performAction());
    EXPECT_TRUE(layer->hasMask());

    auto history = doc->historyManager();
    const int before = history->currentLevelOfHistory();
    auto rasterize = menu->itemWithTitle("Rasterize Layer");
    ASSERT_TRUE(rasterize);
    rasterize->performAction();
    ASSERT_TRUE(waitFor([&] { return !VXProgress::isProgressActive(doc->appState()->currentWindow()); }));
    ASSERT_EQ(history->currentLevelOfHistory(), before + 1);
    EXPECT_EQ(history->actionNameOfLevel(before + 1), "Layer: Rasterize");
}

} // namespace
