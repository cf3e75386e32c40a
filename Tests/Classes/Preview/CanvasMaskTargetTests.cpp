// The mask tools (brush, linear and radial gradient) edit the active layer, whichever way
// it became active while the tool was open: a layer added with the side panel's "+" (also
// while the tool is still opening), a row of the layers list clicked, an undo that took the
// newest layer away (the Undo of the top bar). Everything the user does is sent to the document window as the display
// sends it; what the tool edited is read from the option bar, the layers' masks and the
// export.

#include "CanvasWindowTestSupport.h"

#include "Application/UserStories/Gradient/VXGradientModeController.h"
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

#include "Controls/KeyInput.h"
#include "Common/VXButton.h"
#include "Controls/TextField.h"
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

class CanvasMaskTargetTest : public CanvasWindowTest, public ::testing::WithParamInterface<TargetCase> {
protected:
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
        auto processor = doc->imageProcessor();
        if (processor->layers().size() != before + 1) {
            ADD_FAILURE() << "no layer was added";
            return nullptr;
        }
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
        auto host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(mainViewOf(doc)->optionHandler());
        auto panel = host ? std::dynamic_pointer_cast<VXGradientModeController>(host->currentContainer()) : nullptr;
        auto field = panel ? panel->textFieldMaskName.lock() : nullptr;
        return field ? field->stringValue() : "(no bar)";
    }
};

TEST_P(CanvasMaskTargetTest, TheToolEditsTheLayerMadeActive)
{
    const auto& row = GetParam();
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto processor = doc->imageProcessor();
    auto base = processor->activeLayer();
    base->setName("Photo");
    // A hard brush at full strength, wide enough to show in the export.
    auto brush = doc->appState()->brushSettings();
    brush->setBrushRadius(12);
    brush->setOpacity(100);
    brush->setSoftness(0);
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

} // namespace
