// The submenus of the filter menu and of the layers header's layer menu in a real editing
// window, opened as the user opens them (the pointer resting on a row, a click on it) with
// events sent through the windows: a blend mode chosen changes the filter's or the layer's
// blend mode and what the canvas shows, the mask commands act on the filter's mask, and
// Image Mapping sets the layer's scale mode.

#include "../../Preview/CanvasWindowTestSupport.h"

#include "Application/UserStories/Toolbar/Filters/VXAdjustListHeaderController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerListViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXMaskPreviewController.h"
#include "Modal/Menu.h"
#include "Modal/MenuWindow.h"
#include "Application/UserStories/Toolbar/Layers/VXLayersListHeaderController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"

#include "VXAbstractButton.h"
#include "VXBlendMode.h"
#include "VXEffectParameterProtocol.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "VXSuperMenu.h"
#include "VXSuperMenuSettings.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kGrey = 90;

class PopoverSubmenusTest : public CanvasWindowTest {
protected:
    void SetUp() override
    {
        CanvasWindowTest::SetUp();
        doc = openImage(writeGrey(120, 90, kGrey));
        ASSERT_TRUE(doc && !doc->isClosed());
        window = windowOf(doc);
        settle();
    }

    void settle()
    {
        for (int i = 0; i < 40; ++i) {
            clock->advance(0.05);
            base::RunLoop::main().runUntilIdle();
        }
        ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    }

    // An Exposure filter raised by one stop on the layer.
    std::shared_ptr<VXImageLayerProtocol> addRaisedExposure(const std::shared_ptr<VXImageLayerProtocol>& layer)
    {
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
        if (!filter)
            return nullptr;
        layer->addLayer(filter);
        filter->effects().front()->parameterWithIdentifier("Exposure")->setValue(1.0);
        settle();
        return filter;
    }

    std::shared_ptr<VXToolbarViewController> sidePanel()
    {
        return std::dynamic_pointer_cast<VXToolbarViewController>(mainViewOf(doc)->toolHandler());
    }
    std::shared_ptr<VXAdjustListHeaderController> filterHeader()
    {
        auto list = std::dynamic_pointer_cast<VXAdjustListViewController>(sidePanel()->adjusterList);
        return list && !list->headers().empty() ? list->headers().front() : nullptr;
    }
    std::shared_ptr<VXLayersListHeaderController> layersHeader()
    {
        auto list = std::dynamic_pointer_cast<VXLayerListViewController>(sidePanel()->layersList);
        return list ? std::dynamic_pointer_cast<VXLayersListHeaderController>(list->header) : nullptr;
    }

    // Events as the display delivers them to a window.
    static void send(const ui::WindowPtr& to, ui::EventType type, ui::Point at)
    {
        to->sendEvent(*ui::Event::mouse(type, at, to));
        base::RunLoop::main().runUntilIdle();
    }
    static void click(const ui::WindowPtr& to, ui::Point at)
    {
        send(to, ui::EventType::MouseMoved, at);
        send(to, ui::EventType::LeftMouseDown, at);
        send(to, ui::EventType::LeftMouseUp, at);
    }
    static void clickView(const ui::ViewPtr& view) { click(view->window(), view->convertPointToView(view->bounds().center(), nullptr)); }

    static ui::WindowPtr windowOf(const std::shared_ptr<VXSuperMenu>& menu)
    {
        return menu && menu->isShown() ? menu->contentController()->view()->window() : nullptr;
    }
    using CanvasWindowTest::windowOf;
    static ui::Point rowPoint(const std::shared_ptr<VXSuperMenu>& menu, const ui::MenuItemPtr& item)
    {
        return menu->contentController()->view()->convertPointToView(menu->rectOfItem(item).center(), nullptr);
    }
    static ui::MenuItemPtr itemTitled(const std::shared_ptr<VXSuperMenu>& menu, const std::string& title)
    {
        for (const auto& item : menu->itemArray())
            if (item->title() == title)
                return item;
        return nullptr;
    }

    // Opens the submenu of the titled row by resting the pointer on it or by a click.
    std::shared_ptr<VXSuperMenu> openSubmenu(const std::shared_ptr<VXSuperMenu>& menu, const std::string& title, bool byRest)
    {
        auto item = itemTitled(menu, title);
        auto shown = windowOf(menu);
        if (!item || !shown)
            return nullptr;
        if (byRest) {
            send(shown, ui::EventType::MouseMoved, rowPoint(menu, item));
            clock->advance(VXSuperMenu::kSubmenuRestDelay + 0.05);
            base::RunLoop::main().runUntilIdle();
        } else {
            click(shown, rowPoint(menu, item));
        }
        auto submenu = std::dynamic_pointer_cast<VXSuperMenu>(item->submenu());
        return submenu && submenu->isShown() ? submenu : nullptr;
    }

    // Clicks the titled row of a shown menu.
    void choose(const std::shared_ptr<VXSuperMenu>& menu, const std::string& title)
    {
        auto item = itemTitled(menu, title);
        ASSERT_TRUE(item) << "no row " << title;
        click(windowOf(menu), rowPoint(menu, item));
    }

    std::shared_ptr<VXSuperMenu> openFilterMenu()
    {
        auto header = filterHeader();
        if (!header)
            return nullptr;
        clickView(header->nameButton.lock());
        auto menu = std::dynamic_pointer_cast<VXSuperMenu>(header->lastMenu());
        return menu && menu->isShown() ? menu : nullptr;
    }
    std::shared_ptr<VXSuperMenu> openLayerMenu()
    {
        auto header = layersHeader();
        if (!header)
            return nullptr;
        clickView(header->listButton.lock());
        auto menu = std::dynamic_pointer_cast<VXSuperMenu>(header->lastMenu());
        return menu && menu->isShown() ? menu : nullptr;
    }

    static std::vector<std::string> checked(const std::shared_ptr<VXSuperMenu>& menu)
    {
        std::vector<std::string> titles;
        for (const auto& item : menu->itemArray())
            if (item->state() == ui::ControlState::On)
                titles.push_back(item->title());
        return titles;
    }

    double canvasLevel() { return shownColor(doc, 0.5, 0.5).red() * 255; }

    std::shared_ptr<VXDocument> doc;
    ui::WindowPtr window;
};

struct SubmenuOpening {
    const char* name;
    bool byRest;
};

class FilterBlendingModeTest : public PopoverSubmenusTest, public ::testing::WithParamInterface<SubmenuOpening> {};

// The filter's "Blending Mode" row opens the blend modes with the filter's own ticked;
// Darken chosen there sets the filter's blend mode, and the raised exposure, darkening
// nothing, leaves the canvas (and the export) at the photograph's grey.
TEST_P(FilterBlendingModeTest, ChoosingAModeSetsTheFiltersBlendModeAndTheCanvasFollows)
{
    auto filter = addRaisedExposure(doc->imageProcessor()->activeLayer());
    ASSERT_TRUE(filter);
    const double raised = canvasLevel();
    ASSERT_GT(raised, kGrey + 20) << "the exposure did nothing";

    auto menu = openFilterMenu();
    ASSERT_TRUE(menu) << "no filter menu opened";
    auto submenu = openSubmenu(menu, "Blending Mode", GetParam().byRest);
    ASSERT_TRUE(submenu) << "no blend modes opened";
    EXPECT_TRUE(menu->isShown());
    EXPECT_EQ(checked(submenu), (std::vector<std::string> { "Normal" }));

    choose(submenu, "Darken");
    EXPECT_FALSE(submenu->isShown());
    EXPECT_FALSE(menu->isShown());
    ASSERT_TRUE(filter->blendMode());
    EXPECT_EQ(filter->blendMode()->name(), "Darken");
    EXPECT_FALSE(filterHeader()->nameButton.lock()->isPushed());
    settle();
    EXPECT_NEAR(canvasLevel(), kGrey, 3) << "the canvas did not follow the blend mode";
    EXPECT_NEAR(lightness(exported(doc, "darken.png"), 0.5, 0.5) * 255, canvasLevel(), 3);

    // Opened again, the menu ticks the mode chosen.
    menu = openFilterMenu();
    ASSERT_TRUE(menu);
    submenu = openSubmenu(menu, "Blending Mode", GetParam().byRest);
    ASSERT_TRUE(submenu);
    EXPECT_EQ(checked(submenu), (std::vector<std::string> { "Darken" }));
    menu->hideAll();
}

INSTANTIATE_TEST_SUITE_P(Openings, FilterBlendingModeTest,
                         ::testing::Values(SubmenuOpening { "PointerRestsOnTheRow", true },
                                           SubmenuOpening { "ClickOnTheRow", false }),
                         [](const auto& info) { return std::string(info.param.name); });

// The row under the pointer is drawn highlighted in the filter menu's window.
TEST_F(PopoverSubmenusTest, TheFilterMenusRowUnderThePointerIsHighlighted)
{
    ASSERT_TRUE(addRaisedExposure(doc->imageProcessor()->activeLayer()));
    auto menu = openFilterMenu();
    ASSERT_TRUE(menu);
    auto shown = windowOf(menu);
    auto reset = itemTitled(menu, "Reset Filter"), remove = itemTitled(menu, "Delete Filter");
    ASSERT_TRUE(reset && remove);
    const gfx::Color selection = menu->settings()->menuItemSettings->selectionColor;
    auto lit = [&](const ui::MenuItemPtr& item) {
        shown->displayIfNeeded();
        const gfx::Image shot = shown->snapshot();
        const double scale = shown->backingScaleFactor();
        // Right of the title, left of where an arrow would be.
        const ui::Point at = menu->contentController()->view()->convertPointToView(
            { menu->rectOfItem(item).maxX() - 30, menu->rectOfItem(item).midY() }, nullptr);
        const gfx::Color c = shot.pixel(int(at.x * scale), int((shown->frame().height() - at.y) * scale));
        return std::abs(c.red() - selection.red()) + std::abs(c.green() - selection.green())
            + std::abs(c.blue() - selection.blue()) < 0.06;
    };
    EXPECT_FALSE(lit(reset));
    send(shown, ui::EventType::MouseMoved, rowPoint(menu, reset));
    EXPECT_TRUE(lit(reset));
    EXPECT_FALSE(lit(remove));
    send(shown, ui::EventType::MouseMoved, rowPoint(menu, remove));
    EXPECT_FALSE(lit(reset));
    EXPECT_TRUE(lit(remove));
    menu->hideAll();
}

// "Mask" opens the mask commands of that filter: Invert Mask turns its mask over (the
// exposure then covers nothing), and the other filter's mask is left as it was.
TEST_F(PopoverSubmenusTest, TheMaskSubmenusCommandsActOnThatFiltersMask)
{
    auto layer = doc->imageProcessor()->activeLayer();
    auto filter = addRaisedExposure(layer);
    ASSERT_TRUE(filter);
    const double raised = canvasLevel();
    ASSERT_GT(raised, kGrey + 20);
    auto other = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
    ASSERT_TRUE(other);
    layer->addLayer(other);
    settle();
    ASSERT_EQ(filterHeader()->layer(), filter);
    ASSERT_TRUE(filter->mask() && other->mask());

    auto menu = openFilterMenu();
    ASSERT_TRUE(menu);
    auto masks = openSubmenu(menu, "Mask", false);
    ASSERT_TRUE(masks) << "no mask commands opened";
    choose(masks, "Invert Mask");
    EXPECT_FALSE(menu->isShown());
    EXPECT_TRUE(filter->mask()->inverted());
    EXPECT_FALSE(other->mask()->inverted());
    settle();
    EXPECT_NEAR(canvasLevel(), kGrey, 3) << "the canvas still shows the filter everywhere (raised: " << raised << ")";

    // Enable/Disable Mask, opened by the keys this time: the mask no longer applies.
    menu = openFilterMenu();
    ASSERT_TRUE(menu);
    const bool enabled = filter->maskEnabled();
    auto shown = windowOf(menu);
    auto key = [&](uint16_t code, const std::string& characters) {
        auto target = ui::Application::shared()->keyWindow();
        ASSERT_TRUE(target);
        target->sendEvent(*ui::Event::key(ui::EventType::KeyDown, characters, characters, code, 0, target));
        base::RunLoop::main().runUntilIdle();
    };
    send(shown, ui::EventType::MouseMoved, rowPoint(menu, itemTitled(menu, "Mask")));
    key(124, "\xEF\x9C\x83");
    masks = std::dynamic_pointer_cast<VXSuperMenu>(itemTitled(menu, "Mask")->submenu());
    ASSERT_TRUE(masks && masks->isShown()) << "Right on the row opened nothing";
    ASSERT_TRUE(masks->highlightedItem());
    EXPECT_EQ(masks->highlightedItem()->title(), "Enable/Disable Mask");
    key(36, "\r");
    EXPECT_FALSE(menu->isShown());
    EXPECT_NE(filter->maskEnabled(), enabled);
}

// The layers header's layer menu: "Blend Mode" opens the modes with the active layer's
// ticked, and Darken chosen there sets that layer's blend mode; the canvas follows.
TEST_F(PopoverSubmenusTest, TheLayerMenusBlendModeSetsTheLayersBlendMode)
{
    auto processor = doc->imageProcessor();
    auto adjustment = processor->createLayerAtIndex(processor->layers().size());
    ASSERT_TRUE(adjustment);
    adjustment->setIsAdjustmentLayer(true);
    processor->setActiveLayer(adjustment);
    ASSERT_TRUE(addRaisedExposure(adjustment));
    const double raised = canvasLevel();
    ASSERT_GT(raised, kGrey + 20);

    auto menu = openLayerMenu();
    ASSERT_TRUE(menu) << "no layer menu opened";
    auto modes = openSubmenu(menu, "Blend Mode", true);
    ASSERT_TRUE(modes) << "no blend modes opened";
    EXPECT_EQ(checked(modes), (std::vector<std::string> { "Normal" }));
    choose(modes, "Darken");
    EXPECT_FALSE(menu->isShown());
    ASSERT_TRUE(adjustment->blendMode());
    EXPECT_EQ(adjustment->blendMode()->name(), "Darken");
    EXPECT_NE(processor->layers().front()->blendMode() ? processor->layers().front()->blendMode()->name() : "Normal", "Darken");
    settle();
    EXPECT_NEAR(canvasLevel(), kGrey, 3) << "the canvas did not follow the layer's blend mode";

    // An adjustment layer has no picture to map: the row is disabled and opens nothing.
    menu = openLayerMenu();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(itemTitled(menu, "Image Mapping")->isEnabled());
    EXPECT_FALSE(openSubmenu(menu, "Image Mapping", false));
    menu->hideAll();
}

// The layer menu of the photograph's own layer: "Image Mapping" opens Fill, Scale To Fit and
// Fit with the layer's mode ticked; each chosen sets the layer's scale mode.
TEST_F(PopoverSubmenusTest, TheLayerMenusImageMappingSetsTheScaleMode)
{
    auto layer = doc->imageProcessor()->activeLayer();
    ASSERT_FALSE(layer->isAdjustmentLayer());
    struct Row {
        const char* title;
        int mode;
    };
    for (const Row& row : { Row { "Fit", 3 }, Row { "Scale To Fit", 2 }, Row { "Fill", 1 } }) {
        SCOPED_TRACE(row.title);
        auto menu = openLayerMenu();
        ASSERT_TRUE(menu);
        auto mapping = openSubmenu(menu, "Image Mapping", false);
        ASSERT_TRUE(mapping) << "no mapping modes opened";
        std::vector<std::string> titles;
        for (const auto& item : mapping->itemArray())
            titles.push_back(item->title());
        EXPECT_EQ(titles, (std::vector<std::string> { "Fill", "Scale To Fit", "Fit" }));
        const int before = layer->textureScaleMode();
        for (const auto& item : mapping->itemArray())
            EXPECT_EQ(item->state() == ui::ControlState::On, item->tag() == before) << item->title();
        choose(mapping, row.title);
        EXPECT_FALSE(menu->isShown());
        EXPECT_EQ(layer->textureScaleMode(), row.mode);
    }
}

// The layer menu's submenus open beside their rows, their first row level with the row that
// opened them: a submenu shorter than the menu is not slid along it to the menu's bottom.
TEST_F(PopoverSubmenusTest, TheLayerMenusSubmenusOpenBesideTheirRows)
{
    for (const char* title : { "Image Mapping", "Blend Mode", "Mask" }) {
        SCOPED_TRACE(title);
        auto menu = openLayerMenu();
        ASSERT_TRUE(menu);
        auto item = itemTitled(menu, title);
        auto submenu = openSubmenu(menu, title, true);
        ASSERT_TRUE(item && submenu) << "no submenu opened";
        auto onScreen = [](const std::shared_ptr<VXSuperMenu>& of, const ui::MenuItemPtr& row) {
            auto rows = of->contentController()->view();
            return rows->window()->convertRectToScreen(rows->convertRectToView(of->rectOfItem(row), nullptr));
        };
        const ui::Rect row = onScreen(menu, item);
        const ui::Rect first = onScreen(submenu, submenu->itemArray().front());
        const ui::Rect shown = windowOf(submenu)->frame();
        // Level with the row, unless the window it belongs to has no room for it below.
        if (shown.minY() > window->frame().minY() + 1) {
            EXPECT_NEAR(first.maxY(), row.maxY(), 1.0) << "the submenu is not level with its row";
        }
        EXPECT_TRUE(shown.minX() >= row.maxX() || shown.maxX() <= row.minX()) << "the submenu does not open beside the menu";
        menu->hideAll();
    }
}

// On its way from a row to the submenu that row opened, the pointer crosses the next rows:
// the submenu's row stays lit and the submenu open. A rest on another row of the menu then
// lights that row and closes the submenu.
TEST_F(PopoverSubmenusTest, ADiagonalMoveIntoASubmenuKeepsItsRowLit)
{
    ASSERT_TRUE(addRaisedExposure(doc->imageProcessor()->activeLayer()));
    auto menu = openFilterMenu();
    ASSERT_TRUE(menu);
    auto blending = itemTitled(menu, "Blending Mode");
    auto modes = openSubmenu(menu, "Blending Mode", true);
    ASSERT_TRUE(modes);
    auto shown = windowOf(menu);
    auto rows = menu->contentController()->view();
    // Down and to the right, across the Mask row, then into the submenu.
    const ui::Rect mask = menu->rectOfItem(itemTitled(menu, "Mask"));
    for (double x : { mask.maxX() - 30, mask.maxX() - 10, mask.maxX() - 2 })
        send(shown, ui::EventType::MouseMoved, rows->convertPointToView({ x, mask.midY() }, nullptr));
    auto lit = [&] { return menu->highlightedItem() ? menu->highlightedItem()->title() : std::string("no row"); };
    EXPECT_EQ(lit(), blending->title()) << "the row crossed is lit";
    send(windowOf(modes), ui::EventType::MouseMoved, rowPoint(modes, modes->itemArray().back()));
    clock->advance(VXSuperMenu::kSubmenuRestDelay + 0.05);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(modes->isShown()) << "the submenu closed on the way";
    EXPECT_EQ(lit(), blending->title());

    send(shown, ui::EventType::MouseMoved, rowPoint(menu, itemTitled(menu, "Delete Filter")));
    clock->advance(VXSuperMenu::kSubmenuRestDelay + 0.05);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(lit(), "Delete Filter");
    EXPECT_FALSE(modes->isShown());
    menu->hideAll();
}

// The filter header's mask thumbnail follows the Mask submenu's commands on a filter whose
// mask was empty: Fill shows a white mask, Invert an empty one, Create Luminosity Mask the
// grey of the photograph.
TEST_F(PopoverSubmenusTest, TheFilterHeadersMaskThumbnailFollowsTheMaskCommands)
{
    ASSERT_TRUE(addRaisedExposure(doc->imageProcessor()->activeLayer()));
    auto header = filterHeader();
    ASSERT_TRUE(header);
    auto thumbnail = header->maskImageView.lock();
    ASSERT_TRUE(thumbnail);
    ASSERT_TRUE(thumbnail->image().isEmpty()) << "an empty mask shows a thumbnail";
    auto centre = [&]() -> double {
        const gfx::Image& image = thumbnail->image();
        if (image.isEmpty())
            return -1;
        const gfx::Color c = image.pixel(image.pixelWidth() / 2, image.pixelHeight() / 2);
        return (c.red() + c.green() + c.blue()) / 3;
    };
    struct Step {
        const char* command;
        double low, high; // the thumbnail's centre after it; -1 for none shown
    };
    for (const Step& step : { Step { "Fill Mask", 0.95, 1.0 }, Step { "Invert Mask", -1, 0.05 },
                              Step { "Create Luminosity Mask", 0.15, 0.85 } }) {
        SCOPED_TRACE(step.command);
        auto menu = openFilterMenu();
        ASSERT_TRUE(menu);
        auto masks = openSubmenu(menu, "Mask", false);
        ASSERT_TRUE(masks);
        choose(masks, step.command);
        EXPECT_TRUE(waitForAnimated([&] {
            const double c = centre();
            return c >= step.low && c <= step.high;
        })) << "the thumbnail shows " << centre();
    }
}

// A layer row's right-click menu draws its separators as lines between the rows, not as empty
// rows the keys and the pointer stop on.
TEST_F(PopoverSubmenusTest, ALayerRowsRightClickMenuDrawsItsSeparators)
{
    auto list = std::dynamic_pointer_cast<VXLayerListViewController>(sidePanel()->layersList);
    ASSERT_TRUE(list && !list->rows().empty());
    auto row = list->rows().front()->view();
    const ui::Point at = row->convertPointToView({ 150, row->bounds().midY() }, nullptr);
    send(window, ui::EventType::MouseMoved, at);
    send(window, ui::EventType::RightMouseDown, at);
    send(window, ui::EventType::RightMouseUp, at);
    std::shared_ptr<ui::MenuWindow> shown;
    for (const auto& w : ui::Application::shared()->windows())
        if (auto m = std::dynamic_pointer_cast<ui::MenuWindow>(w); m && m->isVisible())
            shown = m;
    ASSERT_TRUE(shown) << "the right click opened no menu";
    auto menu = shown->menu();
    shown->displayIfNeeded();
    const gfx::Image shot = shown->snapshot();
    const double scale = shown->backingScaleFactor();
    int separators = 0;
    for (size_t i = 0; i < menu->numberOfItems(); ++i) {
        auto item = menu->itemAtIndex(i);
        if (!item->title().empty())
            continue;
        ++separators;
        EXPECT_TRUE(item->isSeparatorItem()) << "row " << i << " is an empty row";
        const ui::Rect r = shown->rectOfItemAtIndex(int(i));
        EXPECT_LT(r.height(), 15) << "row " << i;
        // A line across the middle of the row, darker than the menu's fill.
        const gfx::Color line = shot.pixel(int(r.midX() * scale), int((shown->frame().height() - r.midY()) * scale));
        const gfx::Color fill = shot.pixel(int(r.midX() * scale), int((shown->frame().height() - r.maxY() + 1) * scale));
        EXPECT_LT(line.red() + 0.05, fill.red()) << "row " << i << " shows no line";
    }
    EXPECT_GE(separators, 5);
    // Down from the top never lights a separator.
    for (size_t i = 0; i < menu->numberOfItems(); ++i) {
        shown->moveHighlight(1);
        auto lit = shown->highlightedItem();
        ASSERT_TRUE(lit);
        EXPECT_FALSE(lit->title().empty()) << "Down lit an empty row";
    }
    shown->closeMenuChain();
}

} // namespace
