// The filter menu of a filter's header in a real editing window, opened as the user opens
// it (a click on the filter's name, a right click on its header) with mouse events sent
// through the windows: its rows are drawn, and a click on "Reset Filter" resets the filter.

#include "../../Main/MainTestSupport.h"

#include "Application/UserStories/Toolbar/Filters/VXAdjustListHeaderController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListViewController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"

#include "Modal/Popover.h"
#include "VXAbstractButton.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXSuperMenu.h"
#include "VXSuperMenuSettings.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

struct FilterMenuOpening {
    const char* name;
    bool rightClick; // a right click on the header's background; otherwise a click on the name
};

class FilterMenuInDocumentWindowTest : public MainWindowTest, public ::testing::WithParamInterface<FilterMenuOpening> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
        ASSERT_TRUE(doc && !doc->isClosed());
        window = windowControllerOf(doc)->window();
        finishAnimations();
        filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
        ASSERT_TRUE(filter);
        doc->imageProcessor()->activeLayer()->addLayer(filter);
        exposure = filter->effects().front()->parameterWithIdentifier("Exposure");
        ASSERT_TRUE(exposure);
        exposure->setValue(1.0);
        finishAnimations();
        auto panel = std::dynamic_pointer_cast<VXToolbarViewController>(mainViewOf(doc)->toolHandler());
        auto list = panel ? std::dynamic_pointer_cast<VXAdjustListViewController>(panel->adjusterList) : nullptr;
        ASSERT_TRUE(list && !list->headers().empty());
        header = list->headers().front();
        ASSERT_EQ(header->layer(), filter);
    }

    // A press and a release of a button at a point of a window, as the display delivers them.
    void clickIn(const ui::WindowPtr& target, ui::Point at, bool right = false)
    {
        auto app = ui::Application::shared();
        app->sendEvent(*ui::Event::mouse(ui::EventType::MouseMoved, at, target));
        app->sendEvent(*ui::Event::mouse(right ? ui::EventType::RightMouseDown : ui::EventType::LeftMouseDown, at, target, 0, 1));
        app->sendEvent(*ui::Event::mouse(right ? ui::EventType::RightMouseUp : ui::EventType::LeftMouseUp, at, target, 0, 1));
        finishAnimations();
    }

    std::shared_ptr<VXDocument> doc;
    ui::WindowPtr window;
    std::shared_ptr<VXImageLayerProtocol> filter;
    std::shared_ptr<VXEffectParameterProtocol> exposure;
    std::shared_ptr<VXAdjustListHeaderController> header;
};

TEST_P(FilterMenuInDocumentWindowTest, RowsAreDrawnAndResetFilterResetsTheFilter)
{
    auto name = header->nameButton.lock();
    ASSERT_TRUE(name && name->window() == window);
    if (GetParam().rightClick) {
        // The header's background between the name and the mask thumbnail.
        auto root = header->view();
        clickIn(window, root->convertPointToView({ name->frame().maxX() + 6, root->bounds().midY() }, nullptr), true);
    } else {
        clickIn(window, name->convertPointToView(name->bounds().center(), nullptr));
    }
    auto menu = std::dynamic_pointer_cast<VXSuperMenu>(header->lastMenu());
    ASSERT_TRUE(menu && menu->isShown()) << "no menu opened";
    std::vector<std::string> titles;
    for (const auto& item : menu->itemArray())
        if (!item->title().empty())
            titles.push_back(item->title());
    EXPECT_EQ(titles, (std::vector<std::string> { "Reset Filter", "Delete Filter", "Blending Mode", "Mask", "Duplicate" }));

    // The rows as the menu's window shows them: each titled row has its text drawn on the
    // menu's fill.
    auto shown = menu->popoverController()->popover()->popoverWindow();
    ASSERT_TRUE(shown);
    shown->displayIfNeeded();
    const gfx::Image shot = shown->snapshot();
    const double scale = shown->backingScaleFactor();
    auto rows = menu->contentController()->view();
    ASSERT_EQ(rows->window(), shown);
    const gfx::Color fill = menu->settings()->color;
    for (const auto& item : menu->itemArray()) {
        if (item->title().empty())
            continue;
        const ui::Rect row = rows->convertRectToView(menu->rectOfItem(item), nullptr);
        int inked = 0;
        for (double y = row.minY() + 2; y < row.maxY() - 2; y += 1)
            for (double x = row.minX(); x < row.maxX(); x += 1) {
                const gfx::Color c = shot.pixel(int(x * scale), int((shown->frame().height() - y) * scale));
                if (std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue()) > 0.3)
                    ++inked;
            }
        EXPECT_GT(inked, 10) << "the row of \"" << item->title() << "\" shows nothing";
    }

    // "Reset Filter" clicked in the menu's window.
    ui::MenuItemPtr reset = menu->itemArray().front();
    clickIn(shown, rows->convertPointToView(menu->rectOfItem(reset).center(), nullptr));
    EXPECT_FALSE(menu->isShown());
    EXPECT_TRUE(exposure->isDefault()) << "the filter was not reset";
    EXPECT_FALSE(name->isPushed()) << "the name button stays pushed after the menu closed";
}

INSTANTIATE_TEST_SUITE_P(Openings, FilterMenuInDocumentWindowTest,
                         ::testing::Values(FilterMenuOpening { "ClickOnTheName", false },
                                           FilterMenuOpening { "RightClickOnTheHeader", true }),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
