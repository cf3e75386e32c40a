#include "UITestEnvironment.h"

#include "Controls/ProgressIndicator.h"
#include "Controls/TextField.h"
#include "Image.h"
#include "InterfaceBuilder.h"
#include "RunLoop.h"
#include "VXAbstractDimmWindow.h"
#include "VXAbstractMenu.h"
#include "VXAbstractOverlayWindow.h"
#include "VXProgressInfoIndicator.h"
#include "VXSAboutWindow.h"
#include "VXSPluginsInstallWindow.h"
#include "VXSView.h"
#include "VXTopBarLessWindow.h"
#include "Window.h"

#include <gtest/gtest.h>

namespace {

class ServicesBasesTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        window = std::make_shared<VXAbstractDimmWindow>(ui::Rect(100, 100, 400, 300));
        window->setContentView(std::make_shared<ui::View>(ui::Rect(0, 0, 400, 300)));
        window->makeKeyAndOrderFront();
    }

    std::shared_ptr<VXAbstractDimmWindow> window;
};

bool near(const gfx::Color& a, const gfx::Color& b)
{
    return std::abs(a.red() - b.red()) < 0.02 && std::abs(a.green() - b.green()) < 0.02
        && std::abs(a.blue() - b.blue()) < 0.02;
}

TEST_F(ServicesBasesTest, ViewFillsItsBackgroundAndDrawsItsBorderInside)
{
    window->setBackgroundColor(gfx::Color(0, 0, 0));
    auto swatch = std::make_shared<VXSView>(ui::Rect(10, 10, 40, 40));
    swatch->setBackgroundColor(gfx::Color(1, 0, 0));
    swatch->setBorderColor(gfx::Color(0, 0, 1));
    swatch->setBorderWidth(4);
    window->contentView()->addSubview(swatch);
    gfx::Image shot = window->snapshot();
    // Window pixels are y-down: the swatch spans x 10..50, y 250..290.
    EXPECT_TRUE(near(shot.pixel(30, 270), gfx::Color(1, 0, 0)));
    EXPECT_TRUE(near(shot.pixel(11, 270), gfx::Color(0, 0, 1)));
    EXPECT_TRUE(near(shot.pixel(48, 270), gfx::Color(0, 0, 1)));
    EXPECT_TRUE(near(shot.pixel(8, 270), gfx::Color(0, 0, 0)));

    swatch->setBackgroundColor(std::nullopt);
    swatch->setBorderColor(std::nullopt);
    shot = window->snapshot();
    EXPECT_TRUE(near(shot.pixel(30, 270), gfx::Color(0, 0, 0)));
    EXPECT_TRUE(near(shot.pixel(11, 270), gfx::Color(0, 0, 0)));
}

TEST_F(ServicesBasesTest, MenuItemsAreTitledFromTheirKeysThroughoutTheTree)
{
    auto menu = VXAbstractMenu::create("Edit");
    auto item = menu->addItemWithTitleKey("Undo", "undo:", "z");
    EXPECT_EQ(item->title(), "Undo"); // untranslated keys show as they are
    EXPECT_EQ(item->titleKey(), "Undo");
    EXPECT_EQ(item->action(), "undo:");
    auto sub = VXAbstractMenu::create("More");
    auto deep = sub->addItemWithTitleKey("Redo", "redo:");
    menu->addItem(ui::MenuItem::create("plain"));
    menu->itemAtIndex(1)->setSubmenu(sub);
    deep->setTitle("stale");
    menu->relocalize();
    EXPECT_EQ(deep->title(), "Redo");
    EXPECT_EQ(menu->itemAtIndex(1)->title(), "plain");
}

// Sheets and overlays dim the window, nested; the dimming covers the content and lies
// above everything in it.
TEST_F(ServicesBasesTest, SheetsAndOverlaysDimTheWindowWhileTheyShow)
{
    window->contentView()->addSubview(std::make_shared<ui::View>(ui::Rect(0, 0, 50, 50)));
    auto sheet = std::make_shared<ui::Window>(ui::Rect(0, 0, 200, 100));
    window->beginSheet(sheet);
    ASSERT_TRUE(window->isDimmed());
    auto dimm = window->dimmView();
    ASSERT_TRUE(dimm);
    EXPECT_EQ(window->contentView()->subviews().back(), dimm);
    EXPECT_EQ(dimm->frame(), ui::Rect(0, 0, 400, 300));

    auto overlay = std::make_shared<VXAbstractOverlayWindow>(ui::Rect(0, 0, 100, 60));
    int completions = 0;
    overlay->showInWindow(window, [&] { ++completions; });
    EXPECT_EQ(overlay->frame(), ui::Rect(250, 220, 100, 60)); // centred over the window
    EXPECT_TRUE(overlay->isKeyWindow());

    window->endSheet(sheet);
    EXPECT_TRUE(window->isDimmed()); // the overlay still shows
    window->setCorrectDimmBackgroundHeight(true);
    EXPECT_EQ(window->dimmView()->frame(), ui::Rect(0, 0, 400, 300 - VXAbstractDimmWindow::kTitleBarHeight));

    overlay->close();
    overlay->close();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(window->isDimmed());
    EXPECT_FALSE(dimm->superview());
    window->undimm(); // unbalanced: nothing happens
    EXPECT_FALSE(window->isDimmed());
}

class NamedOverlay : public VXAbstractOverlayWindow {
public:
    void awakeFromNib() override { ++awoken; }
    int awoken = 0;
};

TEST_F(ServicesBasesTest, OverlaysLoadFromTheirInterfaceAndStayAliveWhileShown)
{
    ui::InterfaceBuilder::registerBuilder("NamedOverlay", [](base::Object&) { return std::make_shared<NamedOverlay>(); });
    ui::InterfaceBuilder::registerBuilder("NotAnOverlay", [](base::Object&) { return std::make_shared<ui::Window>(ui::Rect()); });
    EXPECT_EQ(VXAbstractOverlayWindow::overlayWindowFromXib<NamedOverlay>("NotAnOverlay"), nullptr);
    EXPECT_EQ(VXAbstractOverlayWindow::overlayWindowFromXib<NamedOverlay>("Missing"), nullptr);
    std::weak_ptr<NamedOverlay> weak;
    {
        auto overlay = VXAbstractOverlayWindow::overlayWindowFromXib<NamedOverlay>("NamedOverlay");
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->awoken, 1);
        overlay->showInWindow(window);
        weak = overlay;
    }
    ASSERT_FALSE(weak.expired());
    weak.lock()->close();
    EXPECT_TRUE(weak.expired());
    ui::InterfaceBuilder::unregisterBuilder("NamedOverlay");
    ui::InterfaceBuilder::unregisterBuilder("NotAnOverlay");
}

TEST_F(ServicesBasesTest, TopBarLessAndAboutWindows)
{
    VXTopBarLessWindow bare;
    EXPECT_EQ(bare.styleMask() & ui::WindowStyle::Titled, 0u);
    EXPECT_TRUE(bare.canBecomeKeyWindow());
    EXPECT_TRUE(bare.canBecomeMainWindow());

    VXSAboutWindow about;
    about.setNames({ "b", "A" });
    EXPECT_EQ(about.names(), (std::vector<std::string> { "b", "A" }));
}

class StyledInstallWindow : public VXSPluginsInstallWindow {
public:
    using VXSPluginsInstallWindow::VXSPluginsInstallWindow;
    void updateLightroomPluginInstallStatus() override
    {
        VXSPluginsInstallWindow::updateLightroomPluginInstallStatus();
        ++lightroomUpdates;
    }
    gfx::Color notInstalledTextColor() const override { return gfx::Color(140 / 255.0, 140 / 255.0, 140 / 255.0); }
    int lightroomUpdates = 0;
};

TEST_F(ServicesBasesTest, PluginsInstallSheetShowsEachHostsStatusThroughTheHooks)
{
    auto sheet = std::make_shared<StyledInstallWindow>("Solvane", "Solvane", "uuid");
    int completions = 0;
    sheet->startForWindow(window, [&] { ++completions; });
    EXPECT_EQ(window->attachedSheet(), sheet);
    EXPECT_TRUE(window->isDimmed());
    EXPECT_EQ(sheet->lightroomUpdates, 1);
    base::RunLoop::main().runUntilIdle(); // the installer's checks answer
    EXPECT_EQ(sheet->lightroomUpdates, 2);
    for (auto field : { sheet->photoshopPluginInstallStatus(), sheet->lightRoomPluginInstallStatus(),
                        sheet->aperturePluginInstallStatus(), sheet->elementsInstallStatus() }) {
        ASSERT_TRUE(field);
        EXPECT_EQ(field->stringValue(), "Not installed");
        EXPECT_EQ(field->textColor(), gfx::Color(140 / 255.0, 140 / 255.0, 140 / 255.0));
    }
    sheet->startForWindow(window); // already showing
    EXPECT_EQ(window->sheets().size(), 1u);

    sheet->closeWindow();
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_FALSE(window->isDimmed());
    EXPECT_EQ(completions, 1);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(sheet->lightroomUpdates, 2); // no longer listening
}

TEST_F(ServicesBasesTest, ProgressInfoShowsOneSpinningBadgeAtATime)
{
    auto first = window->contentView();
    auto second = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
    first->addSubview(second);
    VXProgressInfoIndicator::showProgressForView(first, "Image processing...");
    auto badge = VXProgressInfoIndicator::indicatorView();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->superview(), first);
    EXPECT_TRUE(VXProgressInfoIndicator::spinner()->isAnimating());
    EXPECT_EQ(VXProgressInfoIndicator::titleField()->stringValue(), "Image processing...");

    VXProgressInfoIndicator::showProgressForView(second, "Again");
    EXPECT_FALSE(badge->superview());
    EXPECT_EQ(VXProgressInfoIndicator::indicatorView()->superview(), second);
    VXProgressInfoIndicator::hideProgress();
    EXPECT_FALSE(VXProgressInfoIndicator::indicatorView());
    VXProgressInfoIndicator::showProgressForView(nullptr, "nothing");
    EXPECT_FALSE(VXProgressInfoIndicator::indicatorView());
}

} // namespace
