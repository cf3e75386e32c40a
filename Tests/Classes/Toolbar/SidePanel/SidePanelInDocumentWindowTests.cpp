#include "../../Main/MainTestSupport.h"
#include "ReferenceImage.h"

#include "Application/UserStories/Toolbar/Curves/VXCurveView.h"
#include "Application/UserStories/Toolbar/Curves/VXToneCurve.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListHeaderController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListViewController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustViewController.h"
#include "Application/UserStories/Toolbar/Header/VXWorkspaceSelectionController.h"
#include "Application/UserStories/Toolbar/Histogram/VXHistogramView.h"
#include "Application/UserStories/Toolbar/Histogram/VXHistogramViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerListViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayersListHeaderController.h"
#include "Application/UserStories/Toolbar/Picker/VXEffectSelectionController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Common/VXButton.h"
#include "Common/VXMultiLineTextField.h"
#include "Common/VXSearchField.h"
#include "Common/VXSearchFieldController.h"

#include "Controls/KeyInput.h"
#include "GraphicsContext.h"
#include "Modal/Alert.h"
#include "Modal/Popover.h"
#include "Modal/ModalSession.h"
#include "Modal/SavePanel.h"
#include "ToolTip.h"
#include "VXAbstractButton.h"
#include "VXBlendMode.h"
#include "VXWorkspaceService.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProtocol.h"
#include "VXLocalizedTextField.h"
#include "VXSuperMenu.h"

#include <functional>
#include <map>
#include <vector>

namespace {

// The side panel of a real editing window on a photograph.
class SidePanelInDocumentWindowTest : public MainWindowTest {
protected:
    std::shared_ptr<VXDocument> openPhoto()
    {
        auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
        if (doc->isClosed())
            return doc;
        window = windowControllerOf(doc)->window();
        finishAnimations();
        return doc;
    }

    // A photograph opened, and the layers header's "+" clicked: the button, and the add menu
    // it shows.
    void openAddLayerMenu(std::shared_ptr<VXAbstractButton>& add, std::shared_ptr<VXSuperMenu>& menu)
    {
        auto doc = openPhoto();
        ASSERT_FALSE(doc->isClosed());
        auto list = std::dynamic_pointer_cast<VXLayerListViewController>(sidePanelOf(doc)->layersList);
        ASSERT_TRUE(list);
        auto header = std::dynamic_pointer_cast<VXLayersListHeaderController>(list->header);
        ASSERT_TRUE(header);
        add = header->addLayerButton.lock();
        ASSERT_TRUE(add);
        click(add);
        menu = std::dynamic_pointer_cast<VXSuperMenu>(header->lastMenu());
        ASSERT_TRUE(menu && menu->isShown());
    }

    static std::shared_ptr<VXToolbarViewController> sidePanelOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto main = mainViewOf(doc);
        return main ? std::dynamic_pointer_cast<VXToolbarViewController>(main->toolHandler()) : nullptr;
    }

    static std::shared_ptr<VXHistogramViewController> histogramPanelOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto panel = sidePanelOf(doc);
        return panel ? std::dynamic_pointer_cast<VXHistogramViewController>(panel->histogram) : nullptr;
    }

    // The histogram views the window shows: the panel's and those of curves filters.
    std::vector<std::shared_ptr<VXHistogramView>> histogramViews(bool curves) const
    {
        std::vector<std::shared_ptr<VXHistogramView>> found;
        std::function<void(const ui::ViewPtr&)> visit = [&](const ui::ViewPtr& view) {
            if (auto h = std::dynamic_pointer_cast<VXHistogramView>(view); h && h->curveHistogram() == curves)
                found.push_back(h);
            for (const auto& sub : view->subviews())
                visit(sub);
        };
        visit(window->contentView());
        return found;
    }

    std::shared_ptr<VXImageLayerProtocol> addFilter(const std::shared_ptr<VXDocument>& doc, const std::string& identifier)
    {
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier(identifier, false);
        EXPECT_TRUE(filter) << identifier;
        if (filter)
            doc->imageProcessor()->activeLayer()->addLayer(filter);
        finishAnimations();
        return filter;
    }

    // The mean luminance level (0 to 255) of a picture's histogram.
    static double meanLevel(const std::shared_ptr<VXImageProtocol>& image)
    {
        VXHistogramCounts counts;
        if (!image || !VXHistogramView::countHistogram(image->CGImage(), counts))
            return -1;
        double sum = 0, n = 0;
        for (int i = 0; i < 256; ++i) {
            sum += double(i) * counts.counters[0][i];
            n += counts.counters[0][i];
        }
        return n > 0 ? sum / n : -1;
    }

    // Clicks a view's centre with the mouse, as the user does.
    void click(const ui::ViewPtr& view)
    {
        ui::Point p = view->convertPointToView(ui::Point { view->bounds().midX(), view->bounds().midY() }, nullptr);
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, p, window, 0, 1));
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, p, window, 0, 1));
        finishAnimations();
    }

    // Types text into the key window as the keyboard does.
    void type(const std::string& text)
    {
        // The keyboard's key codes of the letters the tests type.
        static const std::map<char, uint16_t> codes { { 'a', 0 },  { 's', 1 },  { 'g', 5 },  { 'x', 7 },  { 'c', 8 },
                                                      { 'v', 9 },  { 'b', 11 }, { 'e', 14 }, { 'r', 15 }, { 'o', 31 },
                                                      { 'u', 32 }, { 'i', 34 }, { 'p', 35 }, { '\r', 36 }, { 'n', 45 } };
        auto app = ui::Application::shared();
        for (char c : text) {
            const std::string key(1, c);
            const uint16_t code = codes.count(c) ? codes.at(c) : 0;
            app->sendEvent(*ui::Event::key(ui::EventType::KeyDown, key, key, code, 0, window));
            app->sendEvent(*ui::Event::key(ui::EventType::KeyUp, key, key, code, 0, window));
        }
        finishAnimations();
    }

    // Shows the filter picker as the add-filter button does.
    std::shared_ptr<VXEffectSelectionController> openPicker(const std::shared_ptr<VXDocument>& doc)
    {
        auto picker = sidePanelOf(doc)->effectSelectionController();
        doc->appState()->setEffectControllerVisible(true);
        finishAnimations();
        EXPECT_TRUE(picker->shown());
        return picker;
    }

    // Presses and releases on a view's centre; `clicks` is the press's click count.
    void press(const ui::ViewPtr& view, int clicks)
    {
        auto app = ui::Application::shared();
        ui::Point p = view->convertPointToView(ui::Point { view->bounds().midX(), view->bounds().midY() }, nullptr);
        app->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, p, window, 0, clicks));
        app->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, p, window, 0, clicks));
    }

    ui::WindowPtr window;
};

TEST_F(SidePanelInDocumentWindowTest, HistogramShowsThePhotoAndFollowsAnExposureChange)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto panel = histogramPanelOf(doc);
    ASSERT_TRUE(panel);
    auto view = panel->histogramView.lock();
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitForAnimated([&] { return view->image() && view->histogramImage(); }, 30));
    const auto first = view->image();
    const double before = meanLevel(first);
    ASSERT_GT(before, 0);

    auto exposure = addFilter(doc, "KAVOExposureEffect");
    ASSERT_TRUE(exposure);
    exposure->effects().front()->parameterWithIdentifier("Exposure")->setValue(1.5);
    ASSERT_TRUE(waitForAnimated([&] { return view->image() && view->image() != first && meanLevel(view->image()) > before + 10; }, 30))
        << "the histogram still shows a mean level of " << meanLevel(view->image()) << ", was " << before;
}

TEST_F(SidePanelInDocumentWindowTest, ClippingButtonsSwitchTheCanvasClippingDisplay)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto panel = histogramPanelOf(doc);
    ASSERT_TRUE(panel);
    auto shadows = panel->shadowsClipButton.lock();
    auto highlights = panel->highlightsClipButton.lock();
    ASSERT_TRUE(shadows && highlights);
    auto processor = doc->imageProcessor();
    ASSERT_FALSE(processor->showColdPixels());

    click(shadows);
    EXPECT_TRUE(processor->showColdPixels());
    EXPECT_FALSE(processor->showHotPixels());
    EXPECT_TRUE(shadows->isPushed());
    click(highlights);
    EXPECT_TRUE(processor->showHotPixels());
    EXPECT_TRUE(highlights->isPushed());
    click(shadows);
    EXPECT_FALSE(processor->showColdPixels());
    EXPECT_FALSE(shadows->isPushed());
}

TEST_F(SidePanelInDocumentWindowTest, CurvesFilterDrawsThePhotosHistogramBehindTheCurve)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    ASSERT_TRUE(histogramViews(true).empty());
    ASSERT_TRUE(addFilter(doc, "KAVOCurveEffect"));
    auto backdrops = histogramViews(true);
    ASSERT_EQ(backdrops.size(), 1u);
    auto backdrop = backdrops.front();
    ASSERT_TRUE(waitForAnimated([&] { return backdrop->image() && backdrop->histogramImage(); }, 30));
    EXPECT_EQ(backdrop->image(), doc->processedThumbnail());
}

TEST_F(SidePanelInDocumentWindowTest, SidePanelWithAPhotoAndACurvesFilter)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    ASSERT_TRUE(addFilter(doc, "KAVOCurveEffect"));
    auto main = histogramViews(false);
    auto curves = histogramViews(true);
    ASSERT_EQ(main.size(), 1u);
    ASSERT_EQ(curves.size(), 1u);
    ASSERT_TRUE(waitForAnimated([&] { return main[0]->histogramImage() && curves[0]->histogramImage(); }, 30));
    finishAnimations();
    window->displayIfNeeded();
    gfx::Image shot = window->snapshot();
    // The side panel's column of the window.
    auto panelView = sidePanelOf(doc)->contentView();
    ui::Rect r = panelView->convertRectToView(panelView->bounds(), nullptr);
    const double scale = shot.pixelWidth() / window->contentView()->bounds().width();
    const int x = int(r.x() * scale), w = int(r.width() * scale);
    const int h = int(r.height() * scale), y = shot.pixelHeight() - int((r.y() + r.height()) * scale);
    gfx::Image column = shot.cropped(gfx::IntRect { x, std::max(0, y), w, h });
    EXPECT_TRUE(solvane_test::matchesReference(column, "Tests/Classes/Toolbar/References/side-panel-photo-curves.png"));
}

TEST_F(SidePanelInDocumentWindowTest, HidingTheHistogramLeavesNoGapAboveTheLayers)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto panel = sidePanelOf(doc);
    ASSERT_TRUE(panel);
    auto root = panel->contentView();
    auto layers = panel->layersContainer.lock();
    auto histogram = panel->histogramContainer.lock();
    ASSERT_TRUE(layers && histogram);
    auto topOfLayers = [&] {
        window->contentView()->layoutSubtreeIfNeeded();
        return layers->convertRectToView(layers->bounds(), root.get()).maxY();
    };
    const double histogramHeight = panel->histogram->contentView()->frame().height();
    // Shown: the histogram panel and a 4-point gap above the layers.
    EXPECT_DOUBLE_EQ(root->bounds().height() - topOfLayers(), histogramHeight + 4);

    doc->appState()->setHistogramVisible(false);
    finishAnimations();
    EXPECT_DOUBLE_EQ(histogram->frame().height(), 0.0);
    EXPECT_DOUBLE_EQ(topOfLayers(), root->bounds().height());

    doc->appState()->setHistogramVisible(true);
    finishAnimations();
    EXPECT_DOUBLE_EQ(root->bounds().height() - topOfLayers(), histogramHeight + 4);
}

TEST_F(SidePanelInDocumentWindowTest, FilterPickerKeepsItsHeightInsideTheWindow)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto panel = sidePanelOf(doc);
    auto picker = panel->effectSelectionController();
    const double madeHeight = 520;
    doc->appState()->setEffectControllerVisible(true);
    finishAnimations();
    ASSERT_TRUE(picker->shown());
    auto content = window->contentView();
    content->layoutSubtreeIfNeeded();
    ui::Rect frame = picker->view()->frame();
    const ui::Rect bounds = content->bounds();
    ASSERT_GT(bounds.height(), madeHeight + 12);
    EXPECT_DOUBLE_EQ(frame.height(), madeHeight);
    EXPECT_DOUBLE_EQ(frame.maxY(), bounds.maxY() - 12);
    EXPECT_GE(frame.minY(), bounds.minY());

    // A window shorter than the picker shortens it; its bottom stays inside.
    ui::Rect w = window->frame();
    window->setFrame(ui::Rect(w.x(), w.y(), w.width(), 400), true);
    content->layoutSubtreeIfNeeded();
    frame = picker->view()->frame();
    EXPECT_DOUBLE_EQ(frame.maxY(), content->bounds().maxY() - 12);
    EXPECT_GE(frame.minY(), content->bounds().minY());
    EXPECT_LT(frame.height(), madeHeight);
}

TEST_F(SidePanelInDocumentWindowTest, FilterPickerTakesTypingAndAddsOnceByReturnClickOrDoubleClick)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto layer = doc->imageProcessor()->activeLayer();
    auto state = doc->appState();
    auto identifiers = [&] {
        std::vector<std::string> ids;
        for (const auto& filter : layer->subLayers())
            ids.push_back(filter->identifier());
        return ids;
    };

    // Typed at once, the letters go into the search: "b" and "v" are tool shortcuts elsewhere.
    auto picker = openPicker(doc);
    type("vign");
    EXPECT_TRUE(picker->shown());
    EXPECT_EQ(state->currentMode(), kVXModeMain);
    EXPECT_EQ(picker->searchFieldController()->searchField()->stringValue(), "vign");
    ASSERT_FALSE(picker->shownList().empty());
    const std::string first = picker->shownList()[0]["Identifier"].asString();
    // Return adds the first match once and closes the picker.
    type("\r");
    EXPECT_FALSE(picker->shown());
    EXPECT_EQ(identifiers(), (std::vector<std::string> { first }));

    // One click on a row adds it, even before the pointer moved over the list.
    picker = openPicker(doc);
    type("expo");
    ASSERT_FALSE(picker->shownList().empty());
    const std::string exposure = picker->shownList()[0]["Identifier"].asString();
    picker->tableView()->layoutSubtreeIfNeeded();
    auto row = picker->cellControllers().at(exposure)->view();
    ASSERT_TRUE(row->window());
    press(row, 1);
    finishAnimations();
    EXPECT_FALSE(picker->shown());
    EXPECT_EQ(identifiers(), (std::vector<std::string> { first, exposure }));

    // A double-click adds the row once.
    picker = openPicker(doc);
    type("expo");
    picker->tableView()->layoutSubtreeIfNeeded();
    row = picker->cellControllers().at(exposure)->view();
    press(row, 1);
    press(row, 2);
    finishAnimations();
    EXPECT_FALSE(picker->shown());
    EXPECT_EQ(identifiers(), (std::vector<std::string> { first, exposure, exposure }));

    // The description runs over several lines, with the filter's before and after pictures.
    picker = openPicker(doc);
    type("curves");
    picker->tableView()->layoutSubtreeIfNeeded();
    ASSERT_FALSE(picker->shownList().empty());
    const std::string curves = picker->shownList()[0]["Identifier"].asString();
    picker->cellControllers().at(curves)->setSelect(true);
    auto description = picker->infoEffectDescription();
    ASSERT_TRUE(description);
    EXPECT_TRUE(std::dynamic_pointer_cast<VXMultiLineTextField>(description));
    EXPECT_FALSE(description->stringValue().empty());
    EXPECT_FALSE(picker->beforeInfoEffectImage()->image().isEmpty());
    EXPECT_FALSE(picker->afterInfoEffectImage()->image().isEmpty());
    doc->appState()->setEffectControllerVisible(false);
    finishAnimations();
}

TEST_F(SidePanelInDocumentWindowTest, ANewLayersFilterListStartsAtTheTop)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    for (const char* id : { "KAVOCurveEffect", "KAVOExposureEffect", "KAVOCurveEffect", "KAVOContrastEffect", "KAVOCurveEffect" })
        ASSERT_TRUE(addFilter(doc, id));
    auto list = std::dynamic_pointer_cast<VXAdjustListViewController>(sidePanelOf(doc)->adjusterList);
    auto scroll = list->outlineView.lock()->scrollView();
    auto atTop = [&] {
        const ui::Rect range = scroll->contentView()->scrollableRange();
        const double top = scroll->contentView()->isFlipped() ? range.minY() : range.maxY();
        return std::abs(scroll->contentView()->bounds().y() - top) < 1;
    };
    scroll->scrollToBottom();
    finishAnimations();
    ASSERT_FALSE(atTop()) << "five filters must not fit the panel";
    // A new layer with its first filter: the list shows it from the top.
    auto processor = doc->imageProcessor();
    processor->setActiveLayer(processor->createLayer());
    finishAnimations();
    ASSERT_TRUE(addFilter(doc, "KAVOExposureEffect"));
    EXPECT_TRUE(atTop());
}

TEST_F(SidePanelInDocumentWindowTest, AddLayerMenuDrawsItsItems)
{
    std::shared_ptr<VXAbstractButton> add;
    std::shared_ptr<VXSuperMenu> menu;
    ASSERT_NO_FATAL_FAILURE(openAddLayerMenu(add, menu));
    auto rows = menu->contentController()->view();
    ASSERT_TRUE(rows->window());
    rows->window()->displayIfNeeded();
    gfx::Image shot = rows->window()->snapshot();
    EXPECT_TRUE(solvane_test::matchesReference(shot, "Tests/Classes/Toolbar/References/add-layer-menu.png"));
    // Each of the three commands has its row, drawn where a click chooses it.
    for (const char* title : { "Add New Adjustment Layer...", "Add New Image Layer...", "Create New Stamped Layer" }) {
        ui::MenuItemPtr item;
        for (const auto& candidate : menu->items())
            if (candidate->title() == title)
                item = candidate;
        ASSERT_TRUE(item) << title;
        gfx::Rect r = menu->rectOfItem(item);
        EXPECT_GT(r.width(), 0) << title;
        EXPECT_GT(r.height(), 0) << title;
        EXPECT_EQ(menu->itemAtPoint({ r.midX(), r.midY() }), item) << title;
    }
    menu->hideAll();
    finishAnimations();
}

// The add menu hangs from its "+" as a pull-down does: its left edge under the button's,
// its top just below the button, over the layers list instead of over the canvas. The
// reference, checked by eye, is the header with the open menu as the screen shows them.
TEST_F(SidePanelInDocumentWindowTest, AddLayerMenuHangsFromItsButton)
{
    std::shared_ptr<VXAbstractButton> add;
    std::shared_ptr<VXSuperMenu> menu;
    ASSERT_NO_FATAL_FAILURE(openAddLayerMenu(add, menu));
    auto shownMenu = menu->popoverController()->popover()->popoverWindow();
    ASSERT_TRUE(shownMenu);
    shownMenu->displayIfNeeded();
    const ui::Rect button = window->convertRectToScreen(add->convertRectToView(add->bounds(), nullptr));
    const ui::Rect frame = shownMenu->frame();
    EXPECT_NEAR(frame.minX(), button.minX(), 1) << "the menu's left edge is " << frame.minX() - button.minX()
                                                 << " points from the button's";
    EXPECT_LE(frame.maxY(), button.minY() + 1);
    EXPECT_GT(frame.maxY(), button.minY() - 12) << "the menu does not hang from the button";

    // The screen around the header: the window, and the menu's window over it.
    const ui::Rect region(button.minX() - 60 - window->frame().x(), button.minY() - 110 - window->frame().y(), 330, 140);
    gfx::Image screen(int(region.width()), int(region.height()), gfx::PixelFormat::RGBA8Premultiplied);
    gfx::GraphicsContext context(screen, true);
    context.concatCTM({ 1, 0, 0, -1, 0, region.height() });
    context.drawImage(window->snapshot(),
                      ui::Rect(-region.x(), -region.y(), window->frame().width(), window->frame().height()));
    context.drawImage(shownMenu->snapshot(), ui::Rect(frame.x() - window->frame().x() - region.x(),
                                                      frame.y() - window->frame().y() - region.y(), frame.width(),
                                                      frame.height()));
    context.flush();
    EXPECT_TRUE(solvane_test::matchesReference(screen, "Tests/Classes/Toolbar/References/add-layer-menu-under-its-button.png"));
    menu->hideAll();
    finishAnimations();
}

// The histogram's numbered zone bar opens while the pointer is over the histogram; while the
// Save panel hangs from the window it stays closed: the panel closes it, and the pointer moving
// over the histogram under the panel does not open it.
TEST_F(SidePanelInDocumentWindowTest, HistogramZoneBarStaysClosedUnderTheSavePanel)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto panel = histogramPanelOf(doc);
    ASSERT_TRUE(panel);
    auto histogram = panel->histogramView.lock();
    auto bar = panel->numbersBarView.lock();
    ASSERT_TRUE(histogram && bar);
    auto app = ui::Application::shared();
    auto moveTo = [&](ui::Point p) {
        app->sendEvent(*ui::Event::mouse(ui::EventType::MouseMoved, p, window));
        finishAnimations();
    };
    auto shownCells = [&] {
        int shown = 0;
        for (const auto& cell : bar->cells())
            shown += cell->alphaValue() > 0 ? 1 : 0;
        return shown;
    };
    const ui::Point over = histogram->convertPointToView(histogram->bounds().center(), nullptr);
    const ui::Point away = window->contentView()->convertPointToView({ 300, 300 }, nullptr);

    moveTo(away);
    EXPECT_EQ(shownCells(), 0);
    moveTo(over);
    EXPECT_EQ(shownCells(), 11) << "the pointer over the histogram opens the zone bar";

    // File > Save (a picture never saved asks where), the pointer still over the histogram.
    // While the panel runs, as the display runs it, the pointer leaves the histogram and
    // comes back; then the user cancels.
    bool panelShown = false;
    int cellsUnderPanel = -1, cellsAfterMoving = -1;
    ui::ModalSession::setRunner([&](const ui::WindowPtr& modal, const std::function<bool()>& isDone) {
        panelShown = modal && modal->title() == "Save";
        finishAnimations();
        cellsUnderPanel = shownCells();
        moveTo(away);
        moveTo(over);
        cellsAfterMoving = shownCells();
        ui::ModalSession::stopModalWithCode(ui::ModalResponse::Cancel);
        while (!isDone())
            base::RunLoop::main().runUntilIdle();
    });
    doc->saveDocument(nullptr);
    ui::ModalSession::setRunner(nullptr);
    finishAnimations();
    ASSERT_TRUE(panelShown) << "no save panel";
    EXPECT_EQ(cellsUnderPanel, 0) << "the zone bar stays open under the save panel";
    EXPECT_EQ(cellsAfterMoving, 0) << "the pointer opened the zone bar under the save panel";

    // Once the panel is gone the bar answers the pointer again.
    ASSERT_FALSE(window->attachedSheet());
    moveTo(away);
    moveTo(over);
    EXPECT_EQ(shownCells(), 11);
}

// --- Layers and filters
// --- Layers and filters

// A photo holds at most ten layers. Once it has them, the add button is disabled and tells
// why when the pointer rests on it, and so do the layer menu's items that would add one;
// a picture brought in as a layer is refused with an alert that says so.
TEST_F(SidePanelInDocumentWindowTest, TheLayerLimitIsToldWhereLayersAreAdded)
{
    const std::string limit = "A photo can have at most 10 layers.";
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto processor = doc->imageProcessor();
    while (processor->canAddNewLayers())
        ASSERT_TRUE(processor->createLayerAtIndex(processor->layers().size()));
    finishAnimations();
    ASSERT_EQ(processor->layers().size(), 10u);

    // The pointer rests on the disabled add button.
    auto list = std::dynamic_pointer_cast<VXLayerListViewController>(sidePanelOf(doc)->layersList);
    ASSERT_TRUE(list);
    auto header = std::dynamic_pointer_cast<VXLayersListHeaderController>(list->header);
    ASSERT_TRUE(header);
    auto add = header->addLayerButton.lock();
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->buttonEnabled());
    auto restOn = [&](const ui::WindowPtr& in, ui::Point point) {
        in->sendEvent(*ui::Event::mouse(ui::EventType::MouseMoved, point, in));
        base::RunLoop::main().runUntilIdle();
        clock->advance(ui::ToolTip::kDelay + 0.1);
        base::RunLoop::main().runUntilIdle();
        return ui::ToolTip::shownText();
    };
    EXPECT_EQ(restOn(window, add->convertPointToView({ add->bounds().midX(), add->bounds().midY() }, nullptr)), limit);
    ui::ToolTip::hide();

    // The pointer rests on the layer menu's items that add a layer: disabled, with the tip;
    // an item that adds none has no tip.
    auto menu = std::dynamic_pointer_cast<VXSuperMenu>(doc->layerMenuController()->contextMenuForLayer(processor->activeLayer(), 1));
    ASSERT_TRUE(menu);
    menu->show(add);
    finishAnimations();
    ASSERT_TRUE(menu->isShown());
    auto rows = menu->contentController()->view();
    ASSERT_TRUE(rows->window());
    auto tipOver = [&](const std::string& action) -> std::string {
        for (const auto& item : menu->items())
            if (item->action() == action) {
                EXPECT_FALSE(item->isEnabled()) << action;
                const gfx::Rect r = menu->rectOfItem(item);
                return restOn(rows->window(), rows->convertPointToView({ r.midX(), r.midY() }, nullptr));
            }
        ADD_FAILURE() << "no item " << action;
        return {};
    };
    EXPECT_EQ(tipOver("duplicateLayer:"), limit);
    EXPECT_EQ(tipOver("menuItemMergeToStampedLayerPressed:"), limit);
    bool sawRename = false;
    for (const auto& item : menu->items())
        if (item->action() == "renameLayer:") {
            sawRename = true;
            const gfx::Rect r = menu->rectOfItem(item);
            EXPECT_EQ(restOn(rows->window(), rows->convertPointToView({ r.midX(), r.midY() }, nullptr)), "");
        }
    EXPECT_TRUE(sawRename);
    menu->hideAll();
    finishAnimations();
    ui::ToolTip::hide();

    // A picture brought in as a layer is refused, and the alert says why.
    std::vector<std::string> told;
    ui::Alert::setTestResponder([&](const ui::Alert& alert) {
        told.push_back(alert.messageText() + " " + alert.informativeText());
        return 0;
    });
    bool added = true, finished = false;
    doc->layerMenuController()->addImageLayerFromFile(testpaths::testdata("photos/DSCN0010.jpg"), "Sky", [&](bool ok) {
        added = ok;
        finished = true;
    });
    for (int i = 0; i < 200 && !finished; ++i)
        finishAnimations();
    ui::Alert::setTestResponder(nullptr);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(added);
    EXPECT_EQ(processor->layers().size(), 10u);
    EXPECT_EQ(told, (std::vector<std::string> { "\"Sky\" could not be added as a layer. " + limit }));

    // With a layer removed the button adds again and its tip is gone.
    processor->removeLayer(processor->layers().back());
    finishAnimations();
    EXPECT_TRUE(add->buttonEnabled());
    EXPECT_EQ(ui::ToolTip::toolTip(*add), "");
}

TEST_F(SidePanelInDocumentWindowTest, MergeVisibleLayersMergesTwoVisibleLayers)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto processor = doc->imageProcessor();
    auto top = processor->createLayerAtIndex(1);
    ASSERT_TRUE(top);
    processor->setActiveLayer(top);
    finishAnimations();
    ASSERT_EQ(processor->layers().size(), 2u);

    auto list = std::dynamic_pointer_cast<VXLayerListViewController>(sidePanelOf(doc)->layersList);
    auto header = std::dynamic_pointer_cast<VXLayersListHeaderController>(list->header);
    ASSERT_TRUE(header);
    click(header->layerButton.lock());
    auto menu = std::dynamic_pointer_cast<VXSuperMenu>(header->lastMenu());
    ASSERT_TRUE(menu && menu->isShown());
    ui::MenuItemPtr merge;
    for (const auto& item : menu->items())
        if (item->action() == "menuItemMergeVisibleLayersPressed:")
            merge = item;
    ASSERT_TRUE(merge);
    ASSERT_TRUE(merge->isEnabled());
    menu->chooseItem(merge);
    ASSERT_TRUE(waitForAnimated([&] { return processor->layers().size() == 1; }, 30));
    EXPECT_TRUE(alerts.empty());

    // One layer left: nothing to merge.
    click(header->layerButton.lock());
    menu = std::dynamic_pointer_cast<VXSuperMenu>(header->lastMenu());
    ASSERT_TRUE(menu);
    for (const auto& item : menu->items()) {
        if (item->action() == "menuItemMergeVisibleLayersPressed:") {
            EXPECT_FALSE(item->isEnabled());
        }
    }
    menu->hideAll();
    finishAnimations();
}

TEST_F(SidePanelInDocumentWindowTest, ARowsBlendModeMenuTicksThatRowsLayer)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto processor = doc->imageProcessor();
    auto bottom = processor->layers().front();
    auto top = processor->createLayerAtIndex(1);
    std::shared_ptr<VXBlendMode> other;
    for (const auto& mode : VXBlendMode::blendModeInstances())
        if (mode && bottom->blendMode() && mode->identifier() != bottom->blendMode()->identifier())
            other = mode;
    ASSERT_TRUE(other);
    top->setBlendMode(other);
    processor->setActiveLayer(top);
    finishAnimations();

    auto ticked = [&](const std::shared_ptr<VXImageLayerProtocol>& layer) -> std::string {
        auto menu = doc->layerMenuController()->contextMenuForLayer(layer, 1);
        for (const auto& item : menu->items())
            if (auto blend = item->submenu(); blend && item->representedObject() == std::static_pointer_cast<base::Object>(layer)) {
                blend->update();
                for (const auto& choice : blend->items())
                    if (choice->state() == ui::ControlState::On)
                        if (auto mode = std::dynamic_pointer_cast<VXBlendMode>(choice->representedObject()))
                            return mode->identifier();
            }
        return {};
    };
    EXPECT_EQ(ticked(bottom), bottom->blendMode()->identifier());
    EXPECT_EQ(ticked(top), other->identifier());
}

TEST_F(SidePanelInDocumentWindowTest, FilterBodyShowsTheBlendModeChosenAfterAReset)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto filter = addFilter(doc, "KAVOExposureEffect");
    ASSERT_TRUE(filter);
    auto list = std::dynamic_pointer_cast<VXAdjustListViewController>(sidePanelOf(doc)->adjusterList);
    ASSERT_TRUE(list);
    auto body = list->bodyOfHeader(0);
    ASSERT_TRUE(body && body->layer() == filter);
    auto reset = body->resetButton.lock();
    auto blend = body->blendModeButton.lock();
    auto blendName = body->blendModeTextField.lock();
    ASSERT_TRUE(reset && blend && blendName);

    // A reset of a filter that already has the default mode.
    reset->performClick();
    finishAnimations();
    EXPECT_TRUE(blend->isHidden());
    EXPECT_TRUE(blendName->isHidden());

    // The next choice of a blend mode shows.
    auto menu = VXLayerMenuController::blendModeMenuForLayer(filter, body, true);
    ui::MenuItemPtr choice;
    for (const auto& item : menu->items())
        if (auto mode = std::dynamic_pointer_cast<VXBlendMode>(item->representedObject());
            mode && mode->identifier() != VXBlendMode::defaultBlendMode()->identifier())
            choice = item;
    ASSERT_TRUE(choice);
    ASSERT_TRUE(choice->performAction());
    finishAnimations();
    EXPECT_FALSE(blend->isHidden());
    EXPECT_FALSE(blendName->isHidden()) << "the label stands beside the button";
    EXPECT_EQ(blendName->stringValue(), "Blend:");
    EXPECT_LE(blendName->frame().maxX(), blend->frame().x());
    EXPECT_LE(blend->frame().maxX(), reset->frame().x()) << "clear of the reset button shown under the pointer";

    // A filter switched off dims both.
    filter->setEnabled(false);
    finishAnimations();
    EXPECT_DOUBLE_EQ(blend->alphaValue(), 0.3);
    EXPECT_DOUBLE_EQ(blendName->alphaValue(), 0.3);
    filter->setEnabled(true);
    finishAnimations();
    EXPECT_DOUBLE_EQ(blendName->alphaValue(), 1.0);
}

TEST_F(SidePanelInDocumentWindowTest, DeletingTheBrushsFilterFromItsBodyLeavesBrushMode)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto processor = doc->imageProcessor();
    auto filter = addFilter(doc, "KAVOExposureEffect");
    ASSERT_TRUE(filter);
    auto state = doc->appState();
    state->transitStart(kVXModeBrush);
    state->transitRelease("test");
    finishAnimations();
    ASSERT_EQ(state->currentMode(), kVXModeBrush);
    processor->setEditedLayer(filter);
    finishAnimations();

    auto list = std::dynamic_pointer_cast<VXAdjustListViewController>(sidePanelOf(doc)->adjusterList);
    auto body = list->bodyOfHeader(0);
    ASSERT_TRUE(body && body->layer() == filter);
    body->deleteButton.lock()->performClick();
    ASSERT_TRUE(waitForAnimated([&] { return state->currentMode() == kVXModeMain; }, 10));
    EXPECT_TRUE(processor->activeLayer()->subLayers().empty());
    EXPECT_NE(processor->editedLayer(), filter);
}

TEST_F(SidePanelInDocumentWindowTest, ReorderingFiltersUnlinksTheLayersWorkspace)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto first = addFilter(doc, "KAVOExposureEffect");
    auto second = addFilter(doc, "KAVOCurveEffect");
    ASSERT_TRUE(first && second);
    auto layer = doc->imageProcessor()->activeLayer();
    auto workspace = VXWorkspaceService::createWithName("Evening", layer->subLayers());
    ASSERT_TRUE(VXWorkspaceService::save(workspace));
    layer->setWorkspace(workspace);
    finishAnimations();
    auto list = std::dynamic_pointer_cast<VXAdjustListViewController>(sidePanelOf(doc)->adjusterList);
    auto selector = std::dynamic_pointer_cast<VXWorkspaceSelectionController>(list->workspace);
    ASSERT_TRUE(selector);
    ASSERT_EQ(selector->workspaceButton.lock()->title(), "Evening");

    // The list's drag reorder, as the outline reports the drop.
    ASSERT_EQ(layer->subLayers().size(), 2u);
    layer->moveLayer(layer->subLayers()[1], 0);
    finishAnimations();
    EXPECT_EQ(layer->workspace(), nullptr);
    EXPECT_EQ(selector->workspaceButton.lock()->title(), "Custom");
}

TEST_F(SidePanelInDocumentWindowTest, WorkspaceNamesClashWhateverTheirLetterCase)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    ASSERT_TRUE(addFilter(doc, "KAVOExposureEffect"));
    auto layer = doc->imageProcessor()->activeLayer();
    ASSERT_TRUE(VXWorkspaceService::save(VXWorkspaceService::createWithName("Été doux", layer->subLayers())));
    auto list = std::dynamic_pointer_cast<VXAdjustListViewController>(sidePanelOf(doc)->adjusterList);
    auto selector = std::dynamic_pointer_cast<VXWorkspaceSelectionController>(list->workspace);
    ASSERT_TRUE(selector);
    // Opening the menu lists the workspaces the names are checked against.
    click(selector->workspaceButton.lock());
    finishAnimations();
    EXPECT_TRUE(selector->hasWorkspaceName("ÉTÉ DOUX"));
    EXPECT_TRUE(selector->hasWorkspaceName("\u00e9t\u00e9 DOUX"));
    EXPECT_TRUE(selector->hasWorkspaceName("E\u0301te\u0301 doux")) << "written with combining accents";
    EXPECT_FALSE(selector->hasWorkspaceName("Ete doux"));
    EXPECT_FALSE(selector->hasWorkspaceName("\xff\xfe"));
    if (auto menu = std::dynamic_pointer_cast<VXSuperMenu>(selector->lastMenu()))
        menu->hideAll();
    finishAnimations();
}

TEST_F(SidePanelInDocumentWindowTest, ClickAboveACurveKnotGrabsItInsteadOfAddingATwin)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    ASSERT_TRUE(addFilter(doc, "KAVOCurveEffect"));
    std::shared_ptr<VXCurveView> curve;
    std::function<void(const ui::ViewPtr&)> visit = [&](const ui::ViewPtr& view) {
        if (auto c = std::dynamic_pointer_cast<VXCurveView>(view))
            curve = c;
        for (const auto& sub : view->subviews())
            visit(sub);
    };
    visit(window->contentView());
    ASSERT_TRUE(curve);
    auto clickAt = [&](gfx::Point relative) {
        ui::Point p = curve->convertPointToView(VXCurveView::convertRelativePointToRect(relative, VXCurveView::curveBounds()), nullptr);
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, p, window, 0, 1));
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, p, window, 0, 1));
        finishAnimations();
    };
    clickAt({ 0.5, 0.5 });
    ASSERT_EQ(curve->knots().size(), 3u);
    // Straight above the knot, beyond its box but within its reach sideways.
    clickAt({ 0.5 + 3.0 / 220, 0.85 });
    EXPECT_EQ(curve->knots().size(), 3u);
    auto table = curve->toneCurve()->tableWithNumberOfElements(999);
    int extremes = 0;
    for (long i = 0; i <= table->numElements(); ++i)
        extremes += ((*table)[i] <= 0.0f || (*table)[i] >= 1.0f) ? 1 : 0;
    EXPECT_LT(extremes, 100);
    // Further along the curve a click still adds a knot.
    clickAt({ 0.75, 0.8 });
    EXPECT_EQ(curve->knots().size(), 4u);
}

} // namespace

// Scrolled down with the wheel, the filter list shows a shadow under its header, gone when
// it is back at the top; pulled past its top with a trackpad, the gap is the panel's grey,
// exactly as tall as the pull.
TEST_F(SidePanelInDocumentWindowTest, FilterListShadesItsHeaderWhileScrolledAndFillsAPullPastTheTop)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    for (const char* id : { "KAVOCurveEffect", "KAVOExposureEffect", "KAVOCurveEffect", "KAVOContrastEffect" })
        ASSERT_TRUE(addFilter(doc, id));
    auto list = std::dynamic_pointer_cast<VXAdjustListViewController>(sidePanelOf(doc)->adjusterList);
    ASSERT_TRUE(list);
    auto outline = list->outlineView.lock();
    auto shadow = list->shadowImageView.lock();
    auto strip = list->topBackgroundView.lock();
    ASSERT_TRUE(outline && shadow && strip);
    auto clip = outline->scrollView()->contentView();
    const ui::Point over = outline->convertPointToView(outline->bounds().center(), nullptr);
    auto wheel = [&](double dy, bool precise, uint32_t phase = ui::EventPhase::None) {
        window->sendEvent(*ui::Event::scrollWheel(over, 0, dy, precise, phase, ui::EventPhase::None, window));
        window->contentView()->layoutSubtreeIfNeeded();
    };
    EXPECT_EQ(shadow->alphaValue(), 0.0);

    wheel(-3, false);
    ASSERT_GT(clip->bounds().y(), 0) << "four filters must not fit the panel";
    EXPECT_TRUE(waitForAnimated([&] { return shadow->alphaValue() == 1.0; })) << shadow->alphaValue();
    const ui::Rect header = list->headerContainer.lock()->frame();
    EXPECT_NEAR(shadow->frame().maxY(), header.minY(), 0.5) << "right under the header";

    wheel(30, false);
    ASSERT_EQ(clip->bounds().y(), 0);
    EXPECT_TRUE(waitForAnimated([&] { return shadow->alphaValue() == 0.0; })) << shadow->alphaValue();

    // A trackpad pull past the top: the strip fills the gap from the outline's top down.
    wheel(0, true, ui::EventPhase::Began);
    wheel(40, true, ui::EventPhase::Changed);
    const double pulled = -clip->bounds().y();
    ASSERT_GT(pulled, 0);
    EXPECT_NEAR(strip->frame().height(), pulled, 0.5);
    EXPECT_NEAR(strip->frame().maxY(), outline->bounds().maxY(), 0.5);
    EXPECT_EQ(shadow->alphaValue(), 0.0);
    const gfx::Image shot = window->snapshot();
    const ui::Point inGap = strip->convertPointToView({ strip->bounds().midX(), strip->bounds().midY() }, nullptr);
    const double f = window->backingScaleFactor();
    const gfx::Color shown = shot.pixel(int(inGap.x * f), int((window->contentView()->bounds().height() - inGap.y) * f));
    EXPECT_NEAR(shown.red(), 29 / 255.0, 1.5 / 255);
    wheel(0, true, ui::EventPhase::Ended);
    EXPECT_TRUE(waitForAnimated([&] {
        window->contentView()->layoutSubtreeIfNeeded();
        return clip->bounds().y() == 0 && strip->frame().height() == 0;
    }));
}

// A layer that is on but lies above the active layer shows its box ticked and dimmed; the
// active layer's box is the plain ticked one. A long name is drawn clear of the row's
// thumbnail and mask, 20 points in from either side of the name's field.
TEST_F(SidePanelInDocumentWindowTest, LayerRowsDimTheBoxAboveTheActiveLayerAndKeepTheirNameInItsMargins)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto processor = doc->imageProcessor();
    processor->createLayer();
    processor->setActiveLayer(processor->layers().front());
    finishAnimations();
    auto list = std::dynamic_pointer_cast<VXLayerListViewController>(sidePanelOf(doc)->layersList);
    ASSERT_TRUE(list);
    auto rows = list->rows();
    ASSERT_GE(rows.size(), 2u);
    auto above = rows[0], active = rows[1];
    ASSERT_EQ(active->layer(), processor->activeLayer());
    ASSERT_TRUE(above->layer()->isEnabled() && !above->layer()->isActive());

    // The boxes as the window draws them: the one above is darker.
    auto meanOfBox = [&](const std::shared_ptr<VXLayerViewController>& row) {
        auto box = row->disableStateButton.lock();
        const gfx::Image shot = window->snapshot();
        const double f = window->backingScaleFactor();
        const ui::Rect r = box->convertRectToView(box->bounds(), nullptr);
        const double height = window->contentView()->bounds().height();
        double sum = 0;
        int n = 0;
        for (int y = int((height - r.maxY()) * f); y < int((height - r.minY()) * f); ++y)
            for (int x = int(r.minX() * f); x < int(r.maxX() * f); ++x, ++n) {
                const gfx::Color c = shot.pixel(x, y);
                sum += (c.red() + c.green() + c.blue()) / 3;
            }
        return n ? sum / n : 0;
    };
    EXPECT_TRUE(above->disableStateButton.lock()->isPushed());
    EXPECT_LT(meanOfBox(above) + 0.03, meanOfBox(active));
    processor->setActiveLayer(above->layer());
    finishAnimations();
    const double brightened = meanOfBox(above);
    processor->setActiveLayer(active->layer());
    finishAnimations();
    EXPECT_LT(meanOfBox(above) + 0.03, brightened) << "dimmed again once the active layer is below it";

    // The name's ink, found as what a long name adds to the row with an empty name.
    auto field = active->layerNameField.lock();
    ASSERT_TRUE(field);
    auto shotWithName = [&](const std::string& name) {
        active->layer()->setName(name);
        finishAnimations();
        return window->snapshot();
    };
    const gfx::Image empty = shotWithName(" ");
    const gfx::Image named = shotWithName("A layer whose name runs on well past its row");
    const double f = window->backingScaleFactor();
    const ui::Rect r = field->convertRectToView(field->bounds(), nullptr);
    const double height = window->contentView()->bounds().height();
    double inkMin = 1e9, inkMax = -1e9;
    for (int y = int((height - r.maxY()) * f); y < int((height - r.minY()) * f); ++y)
        for (int x = int((r.minX() - 30) * f); x < int((r.maxX() + 30) * f); ++x)
            if (!empty.pixel(x, y).isEqual(named.pixel(x, y), 8.0 / 255)) {
                inkMin = std::min(inkMin, x / f);
                inkMax = std::max(inkMax, x / f);
            }
    ASSERT_LT(inkMin, inkMax) << "the name was drawn";
    EXPECT_GE(inkMin, r.minX() + 20 - 0.5);
    EXPECT_LE(inkMax, r.maxX() - 20 + 0.5);
    EXPECT_GT(inkMax, r.maxX() - 40) << "a long name fills the field up to its margin";
}

// --- Reordering layers and filters by dragging them in the window

// A drag as the hand makes it in the document window: a press on a row, the pointer moved
// past the other rows and released on another one. Layers are listed top layer first; the
// filter list shows the active layer's filters in their order (the third lies below the
// panel's bottom, under the first two filters' controls).
struct ListDragCase {
    const char* name;
    bool layers;       // the layers list, else the filter list
    const char* grip;  // where the row is pressed: "name", "switch" or "edge"
    size_t from, onto; // list rows
    double down;       // how far down the row it is released (past 1: below it, into a filter's body)
    std::vector<size_t> after; // the list's rows in their new order, by their old places
};

// Drags through the window on the two lists, and what they and the engine show.
class ListDragTest : public SidePanelInDocumentWindowTest {
protected:
    // Presses at `from`, moves in steps to `to` and releases there, through the window.
    void dragThroughWindow(ui::Point from, ui::Point to)
    {
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, from, window, 0, 1));
        for (int i = 1; i <= 6; ++i)
            window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDragged,
                                                { from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6 }, window, 0, 1));
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, to, window, 0, 1));
        finishAnimations();
    }
    // The top bar's undo button, clicked.
    void undoByClick(const std::shared_ptr<VXDocument>& doc)
    {
        auto topbar = std::dynamic_pointer_cast<VXTopbarViewController>(windowControllerOf(doc)->topbarController());
        ASSERT_TRUE(topbar);
        click(topbar->undoButton());
    }
    // A point of a row's view in the window: on `grip`, `down` of its height from its top.
    ui::Point pointOn(const ui::ViewPtr& row, const ui::ViewPtr& name, const ui::ViewPtr& toggle, const std::string& grip, double down)
    {
        const ui::Rect r = row->convertRectToView(row->bounds(), nullptr);
        double x = r.minX() + 6;
        if (grip == "name" || grip == "switch") {
            const ui::Rect g = (grip == "name" ? name : toggle)->convertRectToView((grip == "name" ? name : toggle)->bounds(), nullptr);
            x = g.midX();
            if (down == 0.5)
                return { x, g.midY() };
        }
        return { x, r.maxY() - r.height() * down };
    }

    // The two lists of the document's side panel.
    std::shared_ptr<VXLayerListViewController> layersListOf(const std::shared_ptr<VXDocument>& doc)
    {
        return std::dynamic_pointer_cast<VXLayerListViewController>(sidePanelOf(doc)->layersList);
    }
    std::shared_ptr<VXAdjustListViewController> filterListOf(const std::shared_ptr<VXDocument>& doc)
    {
        return std::dynamic_pointer_cast<VXAdjustListViewController>(sidePanelOf(doc)->adjusterList);
    }
    // Three layers or three filters, known by name (undo brings back copies of them).
    void makeThreeRows(const std::shared_ptr<VXDocument>& doc, bool layers)
    {
        auto processor = doc->imageProcessor();
        if (layers) {
            processor->layers()[0]->setName("Bottom");
            processor->createLayer()->setName("Middle");
            processor->createLayer()->setName("Top");
        } else {
            for (const char* id : { "KAVOExposureEffect", "KAVOCurveEffect", "KAVOContrastEffect" })
                ASSERT_TRUE(addFilter(doc, id));
        }
    }
    using Names = std::vector<std::string>;
    static std::string nameOf(const std::shared_ptr<VXImageLayerProtocol>& item, bool layers)
    {
        return layers ? item->name() : item->identifier();
    }
    // The layers (top layer first) or the active layer's filters, in the engine.
    std::vector<std::shared_ptr<VXImageLayerProtocol>> engineItems(const std::shared_ptr<VXDocument>& doc, bool layers)
    {
        auto processor = doc->imageProcessor();
        auto items = layers ? processor->layers() : processor->activeLayer()->subLayers();
        if (layers)
            std::reverse(items.begin(), items.end());
        return items;
    }
    Names shownInEngine(const std::shared_ptr<VXDocument>& doc, bool layers)
    {
        Names names;
        for (const auto& item : engineItems(doc, layers))
            names.push_back(nameOf(item, layers));
        return names;
    }
    // What the list shows, top row first.
    Names shownInList(const std::shared_ptr<VXDocument>& doc, bool layers)
    {
        Names names;
        if (layers)
            for (const auto& row : layersListOf(doc)->rows())
                names.push_back(nameOf(row->layer(), true));
        else
            for (const auto& header : filterListOf(doc)->headers())
                if (header->layer())
                    names.push_back(nameOf(header->layer(), false));
        return names;
    }
    // A row's view, its name and its switch.
    std::tuple<ui::ViewPtr, ui::ViewPtr, ui::ViewPtr> rowViews(const std::shared_ptr<VXDocument>& doc, bool layers, size_t row)
    {
        if (layers) {
            auto r = layersListOf(doc)->rows().at(row);
            return { r->view(), r->layerNameField.lock(), r->disableStateButton.lock() };
        }
        auto h = filterListOf(doc)->headers().at(row);
        return { h->view(), h->nameButton.lock(), h->btnEnable.lock() };
    }
};

class ListDragInDocumentWindowTest : public ListDragTest, public ::testing::WithParamInterface<ListDragCase> { };

TEST_P(ListDragInDocumentWindowTest, MovesTheRowInTheListAndTheEngineAsOneUndoableStep)
{
    const ListDragCase& c = GetParam();
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto processor = doc->imageProcessor();
    auto selector = std::dynamic_pointer_cast<VXWorkspaceSelectionController>(filterListOf(doc)->workspace);
    ASSERT_TRUE(layersListOf(doc) && selector);
    ASSERT_NO_FATAL_FAILURE(makeThreeRows(doc, c.layers));
    auto engineItems = [&] { return this->engineItems(doc, c.layers); };
    auto shownInEngine = [&] { return this->shownInEngine(doc, c.layers); };
    auto shownInList = [&] { return this->shownInList(doc, c.layers); };
    auto nameOf = [&](const std::shared_ptr<VXImageLayerProtocol>& item) { return this->nameOf(item, c.layers); };
    // The dragged layer is the active one and follows a workspace, which a move ends.
    if (c.layers) {
        processor->setActiveLayer(engineItems()[c.from]);
        ASSERT_TRUE(addFilter(doc, "KAVOExposureEffect"));
        auto workspace = VXWorkspaceService::createWithName("Evening", processor->activeLayer()->subLayers());
        ASSERT_TRUE(VXWorkspaceService::save(workspace));
        processor->activeLayer()->setWorkspace(workspace);
    }
    doc->historyManager()->endCoalescing();
    finishAnimations();
    const Names before = shownInEngine();
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(shownInList(), before);
    if (c.layers) {
        ASSERT_EQ(selector->workspaceButton.lock()->title(), "Evening");
    }
    const int levels = doc->historyManager()->levelsOfHistory();

    auto [fromRow, fromName, fromSwitch] = rowViews(doc, c.layers, c.from);
    auto [ontoRow, ontoName, ontoSwitch] = rowViews(doc, c.layers, c.onto);
    const ui::Point from = pointOn(fromRow, fromName, fromSwitch, c.grip, 0.5);
    const ui::Point to = pointOn(ontoRow, ontoName, ontoSwitch, c.grip, c.down);
    dragThroughWindow(from, to);

    Names expected;
    for (size_t old : c.after)
        expected.push_back(before[old]);
    EXPECT_EQ(shownInEngine(), expected) << "the engine's order";
    EXPECT_EQ(shownInList(), expected) << "the list's order";
    EXPECT_EQ(doc->historyManager()->levelsOfHistory(), levels + 1) << "one history step";
    for (const auto& item : engineItems())
        EXPECT_TRUE(item->isEnabled()) << nameOf(item) << ": a switch the drag started on does not act";
    if (c.layers) {
        EXPECT_EQ(selector->workspaceButton.lock()->title(), "Custom") << "a moved layer follows no workspace";
    }

    undoByClick(doc);
    EXPECT_EQ(shownInEngine(), before) << "undo puts the order back";
    EXPECT_EQ(shownInList(), before);
}

INSTANTIATE_TEST_SUITE_P(Drags, ListDragInDocumentWindowTest,
    ::testing::Values(
        ListDragCase { "LayerByItsNameToTheBottom", true, "name", 0, 2, 0.9, { 1, 2, 0 } },
        ListDragCase { "LayerByItsEdgeToTheTop", true, "edge", 2, 0, 0.1, { 2, 0, 1 } },
        ListDragCase { "LayerByItsSwitchBetweenTwo", true, "switch", 2, 1, 0.2, { 0, 2, 1 } },
        ListDragCase { "FilterByItsNameIntoTheNextOnesBody", false, "name", 0, 1, 2.0, { 1, 0, 2 } },
        ListDragCase { "FilterByItsEdgeToTheTop", false, "edge", 1, 0, 0.1, { 1, 0, 2 } },
        ListDragCase { "FilterByItsSwitchBelowTheNextHeader", false, "switch", 0, 1, 0.8, { 1, 0, 2 } }),
    [](const auto& info) { return std::string(info.param.name); });

// Drags that end without a new place: Escape while the row is held (the release that follows
// lands nothing and is no click), the row let go of over the canvas, outside the list, or a
// filter let go of on the add-filter row. The order, the list and the history stay as they
// were, and the rows are laid out where they were.
struct ListDragEndCase {
    const char* name;
    bool layers;
    const char* end; // "escape", "outside" or "addRow"
};

class ListDragEndTest : public ListDragTest, public ::testing::WithParamInterface<ListDragEndCase> { };

TEST_P(ListDragEndTest, LeavesTheOrderAndTheHistoryAsTheyWere)
{
    const ListDragEndCase& c = GetParam();
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    ASSERT_NO_FATAL_FAILURE(makeThreeRows(doc, c.layers));
    doc->historyManager()->endCoalescing();
    finishAnimations();
    const Names before = shownInEngine(doc, c.layers);
    ASSERT_EQ(shownInList(doc, c.layers), before);
    const int levels = doc->historyManager()->levelsOfHistory();
    const std::string end = c.end;

    // The filter list alone in the side panel, so that the add row shows below the filters.
    if (end == "addRow") {
        doc->appState()->setHistogramVisible(false);
        doc->appState()->setLayersVisible(false);
        finishAnimations();
    }
    // Where a drag that ends in the list moves the row: the second layer onto the top of the
    // first, the first filter below the second filter's header.
    const size_t fromRow = c.layers ? 1 : 0, ontoRow = c.layers ? 0 : 1;
    auto [row, name, toggle] = rowViews(doc, c.layers, fromRow);
    auto [onto, ontoName, ontoToggle] = rowViews(doc, c.layers, ontoRow);
    const ui::Rect frameBefore = row->frame();
    const ui::Point from = pointOn(row, name, toggle, "name", 0.5);
    ui::Point to = pointOn(onto, ontoName, ontoToggle, "edge", c.layers ? 0.1 : 0.8);
    to.x = from.x;
    if (end == "outside") {
        // Over the canvas, left of the side panel.
        const ui::Rect panel = sidePanelOf(doc)->view()->convertRectToView(sidePanelOf(doc)->view()->bounds(), nullptr);
        to.x = panel.minX() - 200;
    } else if (end == "addRow") {
        auto list = filterListOf(doc)->view();
        auto add = filterListOf(doc)->addFilterRow()->view();
        const ui::Rect r = add->convertRectToView(add->bounds(), nullptr);
        ASSERT_TRUE(list->convertRectToView(list->bounds(), nullptr).contains(r.center())) << "the add row is out of sight";
        to.y = r.midY();
    }
    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, from, window, 0, 1));
    for (int i = 1; i <= 6; ++i)
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDragged,
                                            { from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6 }, window, 0, 1));
    if (end == "escape") {
        window->sendEvent(*ui::Key::down(ui::Key::Escape, 0, window));
        finishAnimations();
        EXPECT_EQ(row->frame(), frameBefore) << "Escape left the row where the pointer is";
        // The pointer goes on, further down, and lets go.
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDragged, { to.x, to.y - 60 }, window, 0, 1));
        to.y -= 60;
    }
    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, to, window, 0, 1));
    finishAnimations();

    EXPECT_EQ(shownInEngine(doc, c.layers), before) << "the engine's order";
    EXPECT_EQ(shownInList(doc, c.layers), before) << "the list's order";
    EXPECT_EQ(doc->historyManager()->levelsOfHistory(), levels) << "a history step";
    EXPECT_EQ(row->frame(), frameBefore) << "the row is not laid out where it was";
}

INSTANTIATE_TEST_SUITE_P(Ends, ListDragEndTest,
    ::testing::Values(ListDragEndCase { "LayerEscape", true, "escape" }, ListDragEndCase { "LayerReleasedOutside", true, "outside" },
                      ListDragEndCase { "FilterEscape", false, "escape" }, ListDragEndCase { "FilterReleasedOutside", false, "outside" },
                      ListDragEndCase { "FilterOntoTheAddRow", false, "addRow" }),
    [](const auto& info) { return std::string(info.param.name); });
