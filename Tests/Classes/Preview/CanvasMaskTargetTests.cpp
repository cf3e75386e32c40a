// The mask tools (brush, linear and radial gradient) edit the active layer, whichever way
// it became active while the tool was open: a layer added with the side panel's "+" (also
// while the tool is still opening), a row of the layers list clicked, an undo that took the
// newest layer away (the Undo of the top bar), or a tool entered from the brush and applied
// (erase, clone and stamp) that added its result as a new layer. An undo inside the brush
// keeps it on the filter chosen for its mask, and on entering it every filter header shows
// whole and a click on it chooses that filter. Everything the user does is sent to the document window as the display
// sends it; what the tool edited is read from the option bar, the layers' masks and the
// export.

#include "CanvasWindowTestSupport.h"
#include "../MainMenu/MainMenuTestSupport.h"

#include "Application/UserStories/BrushControl/VXDrawingModeController.h"
#include "Application/UserStories/Clone/VXCloneModeViewController.h"
#include "Application/UserStories/Erase/VXEraseModeOptionSegment.h"
#include "Application/UserStories/Gradient/VXGradientModeController.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListHeaderController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListViewController.h"
#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Application/UserStories/Presets/VXPresetCellController.h"
#include "Application/UserStories/Presets/VXPresetViewController.h"
#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerListViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayersListHeaderController.h"
#include "Application/UserStories/Toolbar/Picker/VXEffectSelectionController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Common/VXSearchField.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Settings/VXBrushSettings.h"
#include "Service/Settings/VXCloneAndStampSettings.h"
#include "Service/Settings/VXEraseSettings.h"

#include "Controls/KeyInput.h"
#include "Common/VXButton.h"
#include "Controls/TextField.h"
#include "Modal/MenuBar.h"
#include "Modal/MenuWindow.h"
#include "VXAbstractBackgroundView.h"
#include "VXAbstractButton.h"
#include "VXEffectParameterProtocol.h"
#include "VXHistoryManager.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXIPEffectsProvider.h"
#include "VXSuperMenu.h"

#include <string>
#include <vector>

namespace {

enum class Tool { Brush, Linear, Radial };
enum class Way { PlusMenu, PlusWhileOpening, ClickRow, Undo };

struct TargetCase {
    Tool tool;
    Way way;
};

std::string nameOf(const TargetCase& row)
{
    const char* tool = row.tool == Tool::Brush ? "brush" : row.tool == Tool::Linear ? "linear" : "radial";
    const char* way = row.way == Way::PlusMenu ? "PlusMenu"
        : row.way == Way::PlusWhileOpening     ? "PlusWhileOpening"
        : row.way == Way::ClickRow             ? "ClickRow"
                                               : "Undo";
    return std::string(tool) + way;
}

class CanvasMaskTargetBase : public CanvasWindowTest {
protected:
    // The brush hard and at full strength, so that a stroke shows whole in the mask and the
    // export.
    static void useAHardBrush(const std::shared_ptr<VXDocument>& doc, double radius)
    {
        auto brush = doc->appState()->brushSettings();
        brush->setBrushRadius(radius);
        brush->setOpacity(100);
        brush->setSoftness(0);
    }
    // An event as the display sends it: to the window, which runs the monitors and takes it.
    void send(const ui::WindowPtr& window, const ui::EventPtr& event)
    {
        window->sendEvent(*event);
        base::RunLoop::main().runUntilIdle();
    }
    void clickAt(const ui::WindowPtr& window, ui::Point at)
    {
        send(window, ui::Event::mouse(ui::EventType::MouseMoved, at, window));
        send(window, ui::Event::mouse(ui::EventType::LeftMouseDown, at, window));
        send(window, ui::Event::mouse(ui::EventType::LeftMouseUp, at, window));
    }
    void clickOn(const std::shared_ptr<ui::View>& view)
    {
        ASSERT_TRUE(view && view->window());
        clickAt(view->window(), view->convertPointToView(view->bounds().center(), nullptr));
    }
    void finishAnimations()
    {
        for (int i = 0; i < 40; ++i) {
            clock->advance(0.05);
            base::RunLoop::main().runUntilIdle();
        }
    }

    std::shared_ptr<VXToolbarViewController> sidePanelOf(const std::shared_ptr<VXDocument>& doc)
    {
        return std::dynamic_pointer_cast<VXToolbarViewController>(mainViewOf(doc)->toolHandler());
    }
    std::shared_ptr<VXLayerListViewController> layersListOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto side = sidePanelOf(doc);
        return side ? std::dynamic_pointer_cast<VXLayerListViewController>(side->layersList) : nullptr;
    }

    static unsigned modeOf(Tool tool)
    {
        return tool == Tool::Brush ? kVXModeBrush : tool == Tool::Linear ? kVXModeGradient : kVXModeRadialGradient;
    }
    // The tool's button on the tool strip, clicked; the tool is still opening.
    void clickTool(const std::shared_ptr<VXDocument>& doc, Tool tool)
    {
        auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
        ASSERT_TRUE(strip);
        clickOn(tool == Tool::Brush ? strip->brushButton() : tool == Tool::Linear ? strip->gradientButton() : strip->radialButton());
    }
    // The same; true once the tool is open.
    bool choose(const std::shared_ptr<VXDocument>& doc, Tool tool)
    {
        clickTool(doc, tool);
        return settleIn(doc, modeOf(tool));
    }
    // Option and a click on "+": an adjustment layer at once, without the picker.
    std::shared_ptr<VXImageLayerProtocol> optionClickPlus(const std::shared_ptr<VXDocument>& doc)
    {
        auto list = layersListOf(doc);
        auto header = list ? std::dynamic_pointer_cast<VXLayersListHeaderController>(list->header) : nullptr;
        auto button = header ? header->addLayerButton.lock() : nullptr;
        if (!button) {
            ADD_FAILURE() << "no \"+\" on the layers list";
            return nullptr;
        }
        auto window = button->window();
        const ui::Point at = button->convertPointToView(button->bounds().center(), nullptr);
        const uint64_t option = ui::ModifierFlags::Option;
        send(window, ui::Event::flagsChanged(option, window));
        send(window, ui::Event::mouse(ui::EventType::LeftMouseDown, at, window, option));
        send(window, ui::Event::mouse(ui::EventType::LeftMouseUp, at, window, option));
        send(window, ui::Event::flagsChanged(0, window));
        return doc->imageProcessor()->activeLayer();
    }

    // "+" on the layers list, then "Add New Adjustment Layer..." in its menu, then
    // "Exposure" searched for and chosen in the picker that opens: the new layer, active.
    std::shared_ptr<VXImageLayerProtocol> addThroughPlus(const std::shared_ptr<VXDocument>& doc)
    {
        auto list = layersListOf(doc);
        auto header = list ? std::dynamic_pointer_cast<VXLayersListHeaderController>(list->header) : nullptr;
        if (!header) {
            ADD_FAILURE() << "no layers list";
            return nullptr;
        }
        const size_t before = doc->imageProcessor()->layers().size();
        clickOn(header->addLayerButton.lock());
        finishAnimations();
        auto menu = std::dynamic_pointer_cast<VXSuperMenu>(header->lastMenu());
        if (!menu || !menu->isShown()) {
            ADD_FAILURE() << "\"+\" opened no menu";
            return nullptr;
        }
        ui::MenuItemPtr item;
        for (const auto& candidate : menu->items())
            if (candidate->title() == "Add New Adjustment Layer...")
                item = candidate;
        auto rows = menu->contentController()->view();
        if (!item || !rows->window()) {
            ADD_FAILURE() << "the menu has no \"Add New Adjustment Layer...\"";
            return nullptr;
        }
        const gfx::Rect r = menu->rectOfItem(item);
        clickAt(rows->window(), rows->convertPointToView({ r.midX(), r.midY() }, nullptr));
        finishAnimations();
        if (doc->imageProcessor()->layers().size() != before + 1) {
            ADD_FAILURE() << "no layer was added";
            return nullptr;
        }
        return exposureInPicker(doc);
    }

    // "Exposure" searched for and chosen in the picker shown for a new layer, and raised:
    // the new layer, active.
    std::shared_ptr<VXImageLayerProtocol> exposureInPicker(const std::shared_ptr<VXDocument>& doc)
    {
        auto processor = doc->imageProcessor();
        auto picker = sidePanelOf(doc)->effectSelectionController();
        if (!picker || !picker->shown()) {
            ADD_FAILURE() << "the picker did not open for the new layer";
            return nullptr;
        }
        auto window = windowOf(doc);
        clickOn(picker->searchFieldController()->searchField());
        send(window, ui::Key::typing("expo", window));
        auto table = picker->tableView();
        table->layoutSubtreeIfNeeded();
        auto row = table->viewAtRow(0);
        if (!row) {
            ADD_FAILURE() << "the picker lists nothing for \"expo\"";
            return nullptr;
        }
        clickOn(row);
        finishAnimations();
        auto layer = processor->activeLayer();
        if (layer->subLayers().size() != 1) {
            ADD_FAILURE() << "Exposure was not added to the new layer";
            return nullptr;
        }
        brighten(doc, layer->subLayers().front());
        return layer;
    }

    // The filter's exposure at +2, one step of the history.
    void brighten(const std::shared_ptr<VXDocument>& doc, const std::shared_ptr<VXImageLayerProtocol>& filter)
    {
        filter->effects().front()->parameterWithIdentifier("Exposure")->setValue(2.0);
        doc->historyManager()->registerHistoryWithActionName("Exposure");
        base::RunLoop::main().runUntilIdle();
    }

    // An adjustment layer with +2 of exposure made on the engine, above the active layer.
    std::shared_ptr<VXImageLayerProtocol> exposureLayer(const std::shared_ptr<VXDocument>& doc)
    {
        auto processor = doc->imageProcessor();
        auto layer = processor->createLayerAtIndex(processor->layers().size());
        layer->setIsAdjustmentLayer(true);
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
        layer->addLayer(filter);
        processor->setActiveLayer(layer);
        brighten(doc, filter);
        return layer;
    }

    // A click on the row of the layer in the layers list, beside its name.
    void clickRowOf(const std::shared_ptr<VXDocument>& doc, const std::shared_ptr<VXImageLayerProtocol>& layer)
    {
        for (const auto& row : layersListOf(doc)->rows())
            if (row->layer() == layer) {
                auto view = row->view();
                clickAt(view->window(), view->convertPointToView({ 150, 5 }, nullptr));
                finishAnimations();
                return;
            }
        ADD_FAILURE() << "the layer has no row";
    }

    // The tool's mark on the picture as shown: a stroke across the upper half with the
    // brush, a gradient drawn down over the middle, a circle dropped in the upper half.
    void mark(const std::shared_ptr<VXDocument>& doc, Tool tool)
    {
        auto window = windowOf(doc);
        std::vector<ui::Point> path;
        if (tool == Tool::Brush)
            path = { { 0.15, 0.3 }, { 0.3, 0.3 }, { 0.45, 0.3 }, { 0.6, 0.3 }, { 0.75, 0.3 } };
        else if (tool == Tool::Linear)
            path = { { 0.5, 0.3 }, { 0.5, 0.45 }, { 0.5, 0.6 } };
        else
            path = { { 0.5, 0.3 }, { 0.55, 0.35 }, { 0.6, 0.4 } };
        send(window, ui::Event::mouse(ui::EventType::MouseMoved, inWindow(doc, path.front().x, path.front().y), window));
        send(window, ui::Event::mouse(ui::EventType::LeftMouseDown, inWindow(doc, path.front().x, path.front().y), window));
        for (size_t i = 1; i < path.size(); ++i)
            send(window, ui::Event::mouse(ui::EventType::LeftMouseDragged, inWindow(doc, path[i].x, path[i].y), window));
        send(window, ui::Event::mouse(ui::EventType::LeftMouseUp, inWindow(doc, path.back().x, path.back().y), window));
    }

    // The name the option bar shows for the layer being edited.
    std::string barName(const std::shared_ptr<VXDocument>& doc, Tool tool)
    {
        if (tool == Tool::Brush)
            return {};
        return shownName(doc);
    }
    // The name the open mask tool's bar shows (the brush's or a gradient's).
    std::string shownName(const std::shared_ptr<VXDocument>& doc)
    {
        auto host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(mainViewOf(doc)->optionHandler());
        if (auto brush = host ? std::dynamic_pointer_cast<VXDrawingModeController>(host->currentContainer()) : nullptr) {
            auto field = brush->maskNameTextField.lock();
            return field ? field->stringValue() : "(no field)";
        }
        auto panel = host ? std::dynamic_pointer_cast<VXGradientModeController>(host->currentContainer()) : nullptr;
        auto field = panel ? panel->textFieldMaskName.lock() : nullptr;
        return field ? field->stringValue() : "(no bar)";
    }
};

class CanvasMaskTargetTest : public CanvasMaskTargetBase, public ::testing::WithParamInterface<TargetCase> { };

// A tool entered from the brush and applied returns to the brush with its result as a new
// layer above the active one, highlighted in the layers list: the brush then paints that
// layer. Erase marks and fills a dark square; clone and stamp copies the square beside itself.
enum class ToolFromBrush { Erase, Clone };

class ToolAppliedFromBrushTest : public CanvasMaskTargetBase, public ::testing::WithParamInterface<ToolFromBrush> {
protected:
    // A grey photograph with a dark square in its middle.
    std::string writeGreyWithSquare()
    {
        gfx::Image image(160, 120, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                uint8_t* p = image.mutableRow(y) + x * 4;
                const bool square = std::abs(x - 80) < 10 && std::abs(y - 60) < 10;
                p[0] = p[1] = p[2] = uint8_t(square ? 20 : 150);
                p[3] = 255;
            }
        const std::string path = root + "/square.png";
        EXPECT_TRUE(image.writePNG(path));
        return path;
    }
    template <class Panel> std::shared_ptr<Panel> panelOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(mainViewOf(doc)->optionHandler());
        return host ? std::dynamic_pointer_cast<Panel>(host->currentContainer()) : nullptr;
    }
    std::shared_ptr<VXNavigationToolViewController> strip(const std::shared_ptr<VXDocument>& doc)
    {
        return std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
    }
    // A press and a drag through the points of the picture as shown, with the modifier keys.
    void drag(const std::shared_ptr<VXDocument>& doc, const std::vector<ui::Point>& path, uint64_t flags = 0)
    {
        auto window = windowOf(doc);
        auto at = [&](ui::Point p) { return inWindow(doc, p.x, p.y); };
        send(window, ui::Event::mouse(ui::EventType::MouseMoved, at(path.front()), window, flags));
        send(window, ui::Event::mouse(ui::EventType::LeftMouseDown, at(path.front()), window, flags));
        for (size_t i = 1; i < path.size(); ++i)
            send(window, ui::Event::mouse(ui::EventType::LeftMouseDragged, at(path[i]), window, flags));
        send(window, ui::Event::mouse(ui::EventType::LeftMouseUp, at(path.back()), window, flags));
    }
    bool backInTheBrush(const std::shared_ptr<VXDocument>& doc)
    {
        auto state = doc->appState();
        return waitForAnimated([&] {
            return state->currentMode() == kVXModeBrush && state->transitStep() == 0
                && !VXProgress::isProgressActive(state->currentWindow()) && canvasRendered(doc);
        });
    }

    // Erase chosen on the tool strip, the square marked with its brush and filled, then Apply.
    void eraseTheSquare(const std::shared_ptr<VXDocument>& doc)
    {
        clickOn(strip(doc)->eraseButton());
        ASSERT_TRUE(settleIn(doc, kVXModeErase) && canvasOf(doc)->eraseModeController()) << "erase did not open";
        doc->appState()->eraseSettings()->setBrushRadius(20);
        drag(doc, { { 0.45, 0.5 }, { 0.5, 0.5 }, { 0.55, 0.5 } });
        auto panel = panelOf<VXEraseModeOptionSegment>(doc);
        ASSERT_TRUE(panel && panel->hasMarkedArea()) << "the square was not marked";
        clickOn(panel->fillButton.lock());
        ASSERT_TRUE(waitFor([&] { return !VXProgress::isProgressActive(doc->appState()->currentWindow()); }));
        clickOn(panel->applyButton.lock());
    }
    // Clone and stamp chosen on the tool strip, the square copied to its left, then Apply.
    void cloneTheSquare(const std::shared_ptr<VXDocument>& doc)
    {
        clickOn(strip(doc)->cloneButton());
        auto state = doc->appState();
        auto canvas = canvasOf(doc);
        ASSERT_TRUE(waitForAnimated([&] {
            return state->currentMode() == kVXModeCloneAndStamp && state->transitStep() == 0
                && canvas->cloneAndStampProcessor() && canvas->cloneAndStampPreviewImage();
        })) << "clone and stamp did not open";
        auto settings = state->cloneAndStampSettings();
        settings->setBrushRadius(12);
        settings->setSoftness(0);
        settings->setOpacity(100);
        auto window = windowOf(doc);
        const uint64_t alt = ui::ModifierFlags::Option;
        send(window, ui::Event::flagsChanged(alt, window));
        drag(doc, { { 0.5, 0.5 } }, alt);
        send(window, ui::Event::flagsChanged(0, window));
        drag(doc, { { 0.25, 0.5 }, { 0.252, 0.5 }, { 0.25, 0.5 } });
        auto panel = panelOf<VXCloneModeViewController>(doc);
        ASSERT_TRUE(panel);
        clickOn(panel->applyButton.lock());
    }
};

TEST_P(ToolAppliedFromBrushTest, TheBrushPaintsTheNewHighlightedLayer)
{
    auto doc = openImage(writeGreyWithSquare());
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto processor = doc->imageProcessor();
    auto photo = processor->activeLayer();
    photo->setName("Photo");
    useAHardBrush(doc, 8);
    ASSERT_TRUE(choose(doc, Tool::Brush));
    ASSERT_EQ(processor->editedLayer(), photo);

    if (GetParam() == ToolFromBrush::Erase)
        ASSERT_NO_FATAL_FAILURE(eraseTheSquare(doc));
    else
        ASSERT_NO_FATAL_FAILURE(cloneTheSquare(doc));
    ASSERT_TRUE(backInTheBrush(doc)) << "the tool did not return to the brush";
    ASSERT_EQ(processor->layers().size(), 2u) << "the tool added no layer";
    auto result = processor->layers().back();
    ASSERT_EQ(processor->activeLayer(), result) << "the tool's layer is not the highlighted one";
    EXPECT_EQ(processor->editedLayer(), result) << "the brush edits " << (processor->editedLayer() ? processor->editedLayer()->name() : "nothing");
    EXPECT_EQ(shownName(doc), result->name()) << "the brush bar names another layer";

    // Where the tool changed the picture: the square's place (erase) or the copy's.
    const double fx = GetParam() == ToolFromBrush::Erase ? 0.5 : 0.25;
    const gfx::Color before = shownColor(doc, fx, 0.5);
    mark(doc, Tool::Brush);
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    EXPECT_TRUE(photo->isMaskEmpty()) << "the stroke went to the layer below";
    EXPECT_FALSE(result->isMaskEmpty()) << "the stroke is not on the highlighted layer";
    // Painted away from the tool's change, the new layer shows only under the stroke: the
    // picture below shows through at the tool's change again.
    const gfx::Color after = shownColor(doc, fx, 0.5);
    const double changed = std::abs((after.red() + after.green() + after.blue()) - (before.red() + before.green() + before.blue())) / 3;
    EXPECT_GT(changed, 0.2) << "the canvas did not change: " << before.red() << " then " << after.red();
}

INSTANTIATE_TEST_SUITE_P(EraseAndClone, ToolAppliedFromBrushTest,
                         ::testing::Values(ToolFromBrush::Erase, ToolFromBrush::Clone),
                         [](const auto& info) { return info.param == ToolFromBrush::Erase ? "Erase" : "Clone"; });

// An undo inside the brush keeps the brush on the filter the user chose in the filter list:
// the bar names it and the next stroke lands on its mask, not on the whole layer's.
TEST_F(ToolAppliedFromBrushTest, AnUndoInTheBrushKeepsTheChosenFiltersMask)
{
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto processor = doc->imageProcessor();
    auto photo = processor->activeLayer();
    photo->setName("Photo");
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
    photo->addLayer(filter);
    filter->setName("Brighter");
    brighten(doc, filter);
    useAHardBrush(doc, 12);
    ASSERT_TRUE(choose(doc, Tool::Brush));

    // The filter's header clicked in the filter list, beside its name.
    auto list = std::dynamic_pointer_cast<VXAdjustListViewController>(sidePanelOf(doc)->adjusterList);
    ASSERT_TRUE(list && !list->headers().empty());
    auto header = list->headers().front()->view();
    clickAt(header->window(), header->convertPointToView({ header->bounds().maxX() - 60, header->bounds().midY() }, nullptr));
    finishAnimations();
    ASSERT_EQ(processor->editedLayer(), filter) << "the click did not choose the filter";
    ASSERT_EQ(shownName(doc), "Brighter");

    mark(doc, Tool::Brush);
    ASSERT_FALSE(filter->isMaskEmpty());
    auto wc = std::dynamic_pointer_cast<VXWindowController>(doc->windowControllers().front());
    auto topbar = wc ? std::dynamic_pointer_cast<VXTopbarViewController>(wc->topbarController()) : nullptr;
    ASSERT_TRUE(topbar);
    clickOn(topbar->undoButton());
    finishAnimations();
    ASSERT_EQ(doc->appState()->currentMode(), kVXModeBrush);
    auto layer = processor->activeLayer();
    ASSERT_EQ(layer->subLayers().size(), 1u);
    auto chosen = layer->subLayers().front();
    ASSERT_TRUE(chosen->isMaskEmpty()) << "the undo did not take the stroke back";
    EXPECT_EQ(processor->editedLayer(), chosen) << "the brush left the chosen filter for "
                                                << (processor->editedLayer() ? processor->editedLayer()->name() : "nothing");
    EXPECT_EQ(shownName(doc), "Brighter") << "the bar names another layer";

    mark(doc, Tool::Brush);
    EXPECT_TRUE(layer->isMaskEmpty()) << "the stroke went to the whole layer's mask";
    EXPECT_FALSE(chosen->isMaskEmpty()) << "the stroke is not on the chosen filter's mask";
    // The layer keeps its look: the exposure shows under the stroke only, the rest as before.
    doc->appState()->onSubbarApplyOrCancel(true);
    ASSERT_TRUE(waitForAnimated([&] { return doc->appState()->transitStep() == 0; }));
    const gfx::Image image = exported(doc, "undone.png");
    ASSERT_FALSE(image.isEmpty());
    EXPECT_GT(lightness(image, 0.5, 0.3), lightness(image, 0.5, 0.9) + 0.1);
    EXPECT_NEAR(lightness(image, 0.5, 0.9), 60.0 / 255, 0.02) << "the picture outside the stroke changed";
}

TEST_P(CanvasMaskTargetTest, TheToolEditsTheLayerMadeActive)
{
    const auto& row = GetParam();
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto processor = doc->imageProcessor();
    auto base = processor->activeLayer();
    base->setName("Photo");
    // Wide enough to show in the export.
    useAHardBrush(doc, 12);
    std::shared_ptr<VXImageLayerProtocol> target;
    std::vector<std::shared_ptr<VXImageLayerProtocol>> others { base };

    switch (row.way) {
    case Way::PlusMenu:
        ASSERT_TRUE(choose(doc, row.tool));
        target = addThroughPlus(doc);
        ASSERT_TRUE(target);
        break;
    case Way::PlusWhileOpening: {
        const size_t layers = processor->layers().size();
        clickTool(doc, row.tool);
        target = optionClickPlus(doc);
        ASSERT_TRUE(settleIn(doc, modeOf(row.tool)));
        ASSERT_EQ(processor->layers().size(), layers + 1) << "no layer was added";
        ASSERT_TRUE(target && target != base);
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
        target->addLayer(filter);
        brighten(doc, filter);
        break;
    }
    case Way::ClickRow: {
        target = exposureLayer(doc);
        processor->setActiveLayer(base);
        ASSERT_TRUE(choose(doc, row.tool));
        clickRowOf(doc, target);
        EXPECT_EQ(processor->activeLayer(), target);
        break;
    }
    case Way::Undo: {
        target = exposureLayer(doc);
        ASSERT_TRUE(choose(doc, row.tool));
        auto added = optionClickPlus(doc);
        ASSERT_TRUE(added && added != target);
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
        added->addLayer(filter);
        brighten(doc, filter);
        ASSERT_EQ(processor->editedLayer(), added);
        others.push_back(added);
        // Undo on the top bar until the new layer is gone.
        auto wc = std::dynamic_pointer_cast<VXWindowController>(doc->windowControllers().front());
        auto topbar = wc ? std::dynamic_pointer_cast<VXTopbarViewController>(wc->topbarController()) : nullptr;
        ASSERT_TRUE(topbar);
        for (int i = 0; i < 5 && processor->layers().size() > 2; ++i) {
            clickOn(topbar->undoButton());
            finishAnimations();
        }
        ASSERT_EQ(processor->layers().size(), 2u) << "undo did not take the new layer away";
        // The history gives back the layers as they were (new objects): the active one is the
        // exposure layer again.
        target = processor->activeLayer();
        ASSERT_EQ(target, processor->layers().back());
        break;
    }
    }
    target->setName("Target");
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(processor->editedLayer(), target) << "the tool does not edit the active layer";
    if (row.tool != Tool::Brush) {
        EXPECT_EQ(barName(doc, row.tool), "Target") << "the bar names another layer";
    }

    mark(doc, row.tool);
    for (const auto& layer : processor->layers())
        if (layer != target)
            others.push_back(layer);
    for (const auto& other : others)
        EXPECT_TRUE(other->isMaskEmpty()) << "the mark went to " << other->name();
    EXPECT_FALSE(target->isMaskEmpty()) << "the mark is not on the active layer";

    // Applied, the export shows the exposure only where the tool marked: the marked point
    // is brighter than the unmarked one.
    doc->appState()->onSubbarApplyOrCancel(true);
    ASSERT_TRUE(waitForAnimated([&] { return doc->appState()->transitStep() == 0; }));
    const gfx::Image image = exported(doc, "marked.png");
    ASSERT_FALSE(image.isEmpty());
    const double marked = row.tool == Tool::Linear ? lightness(image, 0.5, 0.9) : lightness(image, 0.5, 0.3);
    const double unmarked = row.tool == Tool::Linear ? lightness(image, 0.5, 0.1) : lightness(image, 0.5, 0.9);
    EXPECT_GT(marked, unmarked + 0.1) << "marked " << marked << ", unmarked " << unmarked;
}

std::vector<TargetCase> targetRows()
{
    std::vector<TargetCase> rows;
    for (Tool tool : { Tool::Brush, Tool::Linear, Tool::Radial })
        for (Way way : { Way::PlusMenu, Way::PlusWhileOpening, Way::ClickRow, Way::Undo })
            rows.push_back({ tool, way });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(ToolsAndWays, CanvasMaskTargetTest, ::testing::ValuesIn(targetRows()),
                         [](const auto& info) { return nameOf(info.param); });

// After an undo in the main editing mode, a layer added then (Layers ▸ Add New Adjustment
// Layer..., or the layers list's "+") is the one highlighted, and the mask tool chosen next
// edits it: the bar names it, its row alone has the edited frame and the mark lands on it.
enum class Undone { Filter, Preset, FilterMove };
enum class AddedBy { LayersMenu, Plus };

struct AfterUndoCase {
    Undone undone;
    AddedBy addedBy;
    Tool tool;
};

std::string nameOf(const AfterUndoCase& row)
{
    const char* undone = row.undone == Undone::Filter ? "UndoOfAFilter" : row.undone == Undone::Preset ? "UndoOfAPreset" : "UndoOfAFilterMove";
    const char* added = row.addedBy == AddedBy::LayersMenu ? "ThenLayersMenu" : "ThenPlus";
    const char* tool = row.tool == Tool::Brush ? "ThenBrush" : row.tool == Tool::Linear ? "ThenLinear" : "ThenRadial";
    return std::string(undone) + added + tool;
}

class MaskTargetAfterUndoTest : public CanvasMaskTargetBase, public ::testing::WithParamInterface<AfterUndoCase> {
protected:
    void SetUp() override
    {
        CanvasMaskTargetBase::SetUp();
        // A window made while the application has its main menu shows the menu bar.
        menus = VXMainMenuController::create();
        VXMenu::setMainMenu(menus->mainMenu());
    }
    void TearDown() override
    {
        VXMenu::setMainMenu(nullptr);
        ui::Menu::setMainMenu(nullptr);
        CanvasMaskTargetBase::TearDown();
    }

    void clickUndo(const std::shared_ptr<VXDocument>& doc)
    {
        auto wc = std::dynamic_pointer_cast<VXWindowController>(doc->windowControllers().front());
        auto topbar = wc ? std::dynamic_pointer_cast<VXTopbarViewController>(wc->topbarController()) : nullptr;
        ASSERT_TRUE(topbar && topbar->undoButton()->isEnabled());
        clickOn(topbar->undoButton());
        finishAnimations();
    }

    // A row of the Layers menu, clicked in the window's menu bar and the menu it opens.
    void chooseInLayersMenu(const std::shared_ptr<VXDocument>& doc, const std::string& title)
    {
        auto window = windowOf(doc);
        std::shared_ptr<ui::MenuBar> bar;
        for (const auto& view : window->contentView()->subviews())
            if (auto found = std::dynamic_pointer_cast<ui::MenuBar>(view))
                bar = found;
        auto layers = menus->submenuWithTag(VXMainMenuController::kLayersMenuTag);
        ASSERT_TRUE(bar && layers) << "the window shows no menu bar with a Layers menu";
        long index = -1;
        const auto titles = bar->visibleItems();
        for (size_t i = 0; i < titles.size(); ++i)
            if (titles[i]->submenu() == layers)
                index = long(i);
        const ui::Rect title_ = bar->rectOfItemAtIndex(index);
        clickAt(window, bar->convertPointToView({ title_.midX(), title_.midY() }, nullptr));
        auto shown = layers->menuWindow();
        auto item = layers->itemWithTitle(title);
        ASSERT_TRUE(layers->isOpen() && shown && item) << "the Layers menu did not open with " << title;
        ASSERT_TRUE(item->isEnabled()) << title << " is disabled";
        const ui::Rect row = shown->rectOfItemAtIndex(int(layers->indexOfItem(item)));
        clickAt(shown, { row.midX(), row.midY() });
        finishAnimations();
    }

    // Layers ▸ Add New Adjustment Layer..., clicked in the window's menu bar and the menu it
    // opens; then Exposure in the picker.
    std::shared_ptr<VXImageLayerProtocol> addThroughLayersMenu(const std::shared_ptr<VXDocument>& doc)
    {
        auto window = windowOf(doc);
        std::shared_ptr<ui::MenuBar> bar;
        for (const auto& view : window->contentView()->subviews())
            if (auto found = std::dynamic_pointer_cast<ui::MenuBar>(view))
                bar = found;
        auto layers = menus->submenuWithTag(VXMainMenuController::kLayersMenuTag);
        if (!bar || !layers) {
            ADD_FAILURE() << "the window shows no menu bar with a Layers menu";
            return nullptr;
        }
        long index = -1;
        const auto titles = bar->visibleItems();
        for (size_t i = 0; i < titles.size(); ++i)
            if (titles[i]->submenu() == layers)
                index = long(i);
        const ui::Rect title = bar->rectOfItemAtIndex(index);
        clickAt(window, bar->convertPointToView({ title.midX(), title.midY() }, nullptr));
        auto shown = layers->menuWindow();
        auto item = layers->itemWithTitle("Add New Adjustment Layer...");
        if (!layers->isOpen() || !shown || !item) {
            ADD_FAILURE() << "the Layers menu did not open";
            return nullptr;
        }
        const size_t before = doc->imageProcessor()->layers().size();
        const ui::Rect row = shown->rectOfItemAtIndex(int(layers->indexOfItem(item)));
        clickAt(shown, { row.midX(), row.midY() });
        finishAnimations();
        if (doc->imageProcessor()->layers().size() != before + 1) {
            ADD_FAILURE() << "no layer was added";
            return nullptr;
        }
        return exposureInPicker(doc);
    }

    // The rows of the layers list drawn with the orange frame of the edited layer.
    std::vector<std::string> framedRows(const std::shared_ptr<VXDocument>& doc)
    {
        std::vector<std::string> names;
        for (const auto& row : layersListOf(doc)->rows()) {
            auto background = row->backgroundView.lock();
            if (background && background->layer() && background->layer()->borderWidth() > 0)
                names.push_back(row->layer() ? row->layer()->name() : "?");
        }
        return names;
    }

    std::shared_ptr<VXMainMenuController> menus;
};

TEST_P(MaskTargetAfterUndoTest, TheToolEditsTheHighlightedLayer)
{
    const auto& row = GetParam();
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto processor = doc->imageProcessor();
    processor->activeLayer()->setName("Photo");
    useAHardBrush(doc, 12);
    finishAnimations();
    auto provider = VXIPEffectsProvider::sharedEffectsProvider();

    switch (row.undone) {
    case Undone::Filter:
        processor->activeLayer()->addLayer(provider->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false));
        finishAnimations();
        clickUndo(doc);
        ASSERT_TRUE(processor->activeLayer()->subLayers().empty()) << "the undo left the filter";
        break;
    case Undone::Preset: {
        auto strip = std::dynamic_pointer_cast<VXPresetViewController>(mainViewOf(doc)->presetHandler());
        ASSERT_TRUE(strip);
        ASSERT_TRUE(waitForAnimated([&] { return strip->cellAtIndex(0) != nullptr; }));
        finishAnimations();
        clickOn(strip->cellAtIndex(0));
        finishAnimations();
        ASSERT_FALSE(processor->activeLayer()->subLayers().empty()) << "the preset put no filters on the layer";
        clickUndo(doc);
        ASSERT_TRUE(processor->activeLayer()->subLayers().empty()) << "the undo left the preset's filters";
        break;
    }
    case Undone::FilterMove: {
        auto photo = processor->activeLayer();
        photo->addLayer(provider->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false));
        photo->addLayer(provider->makeAdjustmentLayerWithIdentifier("KAVOContrastEffect", false));
        // An upper layer made active and edited: the step recorded last has it active.
        auto upper = processor->createLayerAtIndex(1);
        upper->setIsAdjustmentLayer(true);
        processor->setActiveLayer(upper);
        upper->addLayer(provider->makeAdjustmentLayerWithIdentifier("KAVOContrastEffect", false));
        finishAnimations();
        // The photo's row clicked, and its filters' order changed.
        clickRowOf(doc, photo);
        ASSERT_EQ(processor->activeLayer(), photo);
        const auto moved = photo->subLayers().back();
        photo->moveLayer(moved, 0);
        finishAnimations();
        ASSERT_EQ(photo->subLayers().front(), moved);
        clickUndo(doc);
        auto now = processor->activeLayer();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->name(), "Photo") << "the undo made another layer active";
        ASSERT_EQ(now->subLayers().size(), 2u) << "the photo's filters do not show";
        break;
    }
    }
    if (HasFatalFailure())
        return;
    EXPECT_EQ(processor->editedLayer(), nullptr) << "a layer is edited outside the tools";
    EXPECT_TRUE(framedRows(doc).empty()) << "a row keeps the edited frame: " << framedRows(doc).front();

    auto target = row.addedBy == AddedBy::LayersMenu ? addThroughLayersMenu(doc) : addThroughPlus(doc);
    ASSERT_TRUE(target);
    ASSERT_EQ(processor->activeLayer(), target) << "the new layer is not the highlighted one";
    target->setName("Target");
    ASSERT_TRUE(choose(doc, row.tool));
    EXPECT_EQ(processor->editedLayer(), target) << "the tool edits another layer";
    if (row.tool != Tool::Brush) {
        EXPECT_EQ(barName(doc, row.tool), "Target") << "the bar names another layer";
    }
    EXPECT_EQ(framedRows(doc), std::vector<std::string> { "Target" });

    mark(doc, row.tool);
    for (const auto& layer : processor->layers()) {
        if (layer != target) {
            EXPECT_TRUE(layer->isMaskEmpty()) << "the mark went to " << layer->name();
        }
    }
    EXPECT_FALSE(target->isMaskEmpty()) << "the mark is not on the highlighted layer";
}

// A layer stamped or merged in the main editing mode is the highlighted one, and no row keeps
// the orange frame of a layer being edited: outside the mask tools none is.
TEST_F(MaskTargetAfterUndoTest, AStampedOrMergedLayerHasNoEditedFrame)
{
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto processor = doc->imageProcessor();
    processor->activeLayer()->setName("Photo");
    exposureLayer(doc);
    finishAnimations();
    ASSERT_EQ(processor->layers().size(), 2u);
    ASSERT_EQ(processor->editedLayer(), nullptr);
    for (const char* command : { "Create New Stamped Layer", "Merge All Layers" }) {
        SCOPED_TRACE(command);
        const size_t before = processor->layers().size();
        ASSERT_NO_FATAL_FAILURE(chooseInLayersMenu(doc, command));
        ASSERT_TRUE(waitForAnimated([&] { return processor->layers().size() != before && canvasRendered(doc); }))
            << command << " changed no layer";
        EXPECT_EQ(processor->editedLayer(), nullptr) << "a layer is edited in the main editing mode";
        EXPECT_TRUE(framedRows(doc).empty()) << "a row keeps the edited frame: " << framedRows(doc).front();
    }
    EXPECT_EQ(processor->layers().size(), 1u);
}

std::vector<AfterUndoCase> afterUndoRows()
{
    std::vector<AfterUndoCase> rows;
    for (Undone undone : { Undone::Filter, Undone::Preset, Undone::FilterMove })
        for (AddedBy added : { AddedBy::LayersMenu, AddedBy::Plus })
            for (Tool tool : { Tool::Linear, Tool::Brush })
                rows.push_back({ undone, added, tool });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(UndoneAddedAndTool, MaskTargetAfterUndoTest, ::testing::ValuesIn(afterUndoRows()),
                         [](const auto& info) { return nameOf(info.param); });

class FilterListInTheBrushTest : public CanvasMaskTargetBase { };

// Entering the brush leaves every filter header of the list whole under the preset bar, and
// a click on the middle of what shows of each header chooses that filter's mask: the bar
// names it.
TEST_F(FilterListInTheBrushTest, AClickOnEachHeaderChoosesItsFiltersMask)
{
    // The window as the running application has it: the menu bar at its top.
    solvane_test::InstalledMainMenu menuBar;
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto processor = doc->imageProcessor();
    auto list = std::dynamic_pointer_cast<VXAdjustListViewController>(sidePanelOf(doc)->adjusterList);
    ASSERT_TRUE(list);
    // Two filters added as the user adds them: "+ Add Filter", then one found in the picker.
    for (const char* search : { "expo", "contr" }) {
        clickOn(list->addFilterRow()->addFilterButton.lock());
        finishAnimations();
        auto picker = sidePanelOf(doc)->effectSelectionController();
        ASSERT_TRUE(picker && picker->shown());
        auto window = windowOf(doc);
        clickOn(picker->searchFieldController()->searchField());
        for (int i = 0; i < 8; ++i)
            send(window, ui::Key::down(ui::Key::Backspace, 0, window));
        send(window, ui::Key::typing(search, window));
        auto table = picker->tableView();
        table->layoutSubtreeIfNeeded();
        auto row = table->viewAtRow(0);
        ASSERT_TRUE(row) << "the picker lists nothing for " << search;
        clickOn(row);
        finishAnimations();
    }
    auto filters = processor->activeLayer()->subLayers();
    ASSERT_EQ(filters.size(), 2u);
    // The list ran over its height and scrolled to its end as the second filter came in.
    auto clip = list->outlineView.lock()->scrollView()->contentView();
    ASSERT_GT(clip->bounds().y(), 0);
    ASSERT_TRUE(choose(doc, Tool::Brush));
    finishAnimations();
    ASSERT_TRUE(list->headers().size() >= 2);
    const ui::Rect shown = clip->convertRectToView(clip->bounds(), nullptr).standardized();
    for (size_t i = 0; i < filters.size(); ++i) {
        SCOPED_TRACE(filters[i]->name());
        auto header = list->headers()[i]->view();
        ASSERT_EQ(list->headers()[i]->layer(), filters[i]);
        const ui::Rect whole = header->convertRectToView(header->bounds(), nullptr).standardized();
        const ui::Rect visible = whole.intersection(shown);
        EXPECT_NEAR(visible.height(), whole.height(), 0.5) << "the header shows " << visible.height() << " of its " << whole.height()
                                                           << " points; the list is scrolled by " << clip->bounds().y();
        ASSERT_GT(visible.height(), 0);
        clickAt(header->window(), { whole.maxX() - 60, visible.midY() });
        finishAnimations();
        EXPECT_EQ(processor->editedLayer(), filters[i]) << "the click did not choose the filter";
        EXPECT_EQ(shownName(doc), filters[i]->name()) << "the bar names another layer";
    }
}

} // namespace
