// The before/after compare's chrome in the real document window: the top bar's compare
// button, clicked with the mouse, shows the "Before" and "After" captions and the split
// toolbar at the top of the canvas; the toolbar's buttons switch between the curtain and
// the two canvases side by side.

#include "../Main/MainTestSupport.h"
#include "ReferenceImage.h"

#include "Application/UserStories/Preview/Controllers/AdditionalToolbar/VXPreviewAdditionalToolbar.h"
#include "Application/UserStories/Preview/Controllers/Compare/VXCompareAdditionalToolbar.h"
#include "Application/UserStories/Preview/Controllers/Compare/VXSCompareViewController.h"
#include "Application/UserStories/Preview/Controllers/Compare/VXSplitCompareLabel.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Topbar/VXTopbarToggleButton.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Common/VXButton.h"

#include "Application.h"
#include "Controls/ImageView.h"
#include "Controls/TextField.h"
#include "Text.h"

#include <algorithm>
#include <cmath>

namespace {

class CanvasCompareChromeTest : public MainWindowTest {
protected:
    void openPhoto()
    {
        doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
        ASSERT_TRUE(doc && !doc->isClosed());
        auto wc = windowControllerOf(doc);
        ASSERT_TRUE(wc);
        window = wc->window();
        topbar = std::dynamic_pointer_cast<VXTopbarViewController>(wc->topbarController());
        canvas = std::dynamic_pointer_cast<VXPreviewViewController>(mainViewOf(doc)->previewHandler());
        ASSERT_TRUE(topbar && canvas);
        compare = canvas->compareViewController();
        ASSERT_TRUE(waitForAnimated([&] { return rendered(); }));
        finishAnimations();
    }

    bool rendered() const
    {
        return canvas->imageView()->previewImage() != nullptr && !canvas->processing() && !canvas->regionRenderPending()
            && canvas->pendingBackgroundRenders() == 0;
    }

    // A press and a release at the middle of the view, delivered as the display delivers
    // them: the application's monitors first, then the window.
    void click(const ui::ViewPtr& view)
    {
        ASSERT_TRUE(view && view->window());
        const ui::Point at = view->convertPointToView(view->bounds().center(), nullptr);
        for (auto type : { ui::EventType::LeftMouseDown, ui::EventType::LeftMouseUp }) {
            auto event = ui::Event::mouse(type, at, window);
            ui::Event::setMouseLocation(window->convertPointToScreen(at));
            if (auto passed = ui::Application::shared()->applyLocalMonitors(event))
                window->sendEvent(*passed);
            base::RunLoop::main().runUntilIdle();
        }
        finishAnimations();
    }

    // The view's frame in the window.
    static ui::Rect inWindow(const ui::ViewPtr& view) { return view->convertRectToView(view->bounds(), nullptr); }

    static bool shows(const ui::ViewPtr& view)
    {
        for (auto v = view; v; v = v->superview())
            if (v->isHidden() || v->alphaValue() == 0)
                return false;
        return true;
    }

    std::shared_ptr<VXDocument> doc;
    ui::WindowPtr window;
    std::shared_ptr<VXTopbarViewController> topbar;
    std::shared_ptr<VXPreviewViewController> canvas;
    std::shared_ptr<VXSCompareViewController> compare;
};

TEST_F(CanvasCompareChromeTest, CompareShowsTheCaptionsAndTheSplitToolbarUntilItIsSwitchedOff)
{
    openPhoto();
    auto toolbar = compare->compareAdditionalToolbar();
    auto strip = compare->additionalToolbar();
    auto labels = compare->beforeAfterLabelsContainer();
    EXPECT_FALSE(shows(labels));
    EXPECT_FALSE(toolbar->view()->superview()) << "no toolbar before compare";
    EXPECT_EQ(strip->heightController.lock()->constant(), 0);

    click(topbar->toggleCompareButton());
    ASSERT_EQ(compare->compareMode(), 1u);
    window->contentView()->layoutSubtreeIfNeeded();

    // The captions, each on a plate its title's width plus the margin, inside the canvas.
    const ui::Rect area = inWindow(compare->view());
    for (const auto& [label, title] : { std::pair { compare->beforeLabel(), "Before" }, { compare->afterLabel(), "After" } }) {
        ASSERT_TRUE(label);
        EXPECT_TRUE(shows(label)) << title;
        EXPECT_EQ(label->titleTextField()->stringValue(), title);
        const double textWidth = gfx::Text::measure(title, label->titleTextField()->font()).width;
        EXPECT_EQ(label->frame().width(), std::ceil(textWidth) + VXSplitCompareLabel::kTitleMargin) << title;
        EXPECT_EQ(label->widthConstraint.lock()->constant(), label->frame().width()) << title;
        EXPECT_TRUE(label->backgroundImageView()->image().isEmpty()) << "no picture was named for " << title;
        EXPECT_TRUE(area.contains(inWindow(label))) << title;
    }
    EXPECT_LT(inWindow(compare->beforeLabel()).maxX(), area.midX()) << "before on the left";
    EXPECT_GT(inWindow(compare->afterLabel()).x(), area.midX()) << "after on the right";

    // The toolbar in the strip, centred at the top of the canvas, the curtain chosen.
    ASSERT_EQ(toolbar->view()->superview(), strip->view());
    auto curtain = toolbar->curtainButton.lock();
    auto sideBySide = toolbar->verticalModeButton.lock();
    EXPECT_EQ(curtain->title(), "Curtain");
    EXPECT_EQ(sideBySide->title(), "Side by Side");
    EXPECT_TRUE(curtain->isPushed());
    EXPECT_FALSE(sideBySide->isPushed());
    EXPECT_TRUE(sideBySide->isEnabled());
    EXPECT_EQ(strip->heightController.lock()->constant(), VXCompareAdditionalToolbar::kHeight);
    const ui::Rect bar = inWindow(strip->view());
    EXPECT_EQ(bar.width(), VXCompareAdditionalToolbar::kWidth);
    EXPECT_EQ(bar.height(), VXCompareAdditionalToolbar::kHeight);
    EXPECT_NEAR(bar.midX(), area.midX(), 1);
    EXPECT_TRUE(area.contains(bar)) << bar.x() << "," << bar.y() << " " << bar.width() << "x" << bar.height() << " in "
                                    << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
    EXPECT_TRUE(shows(sideBySide));

    // Off again: captions and toolbar go; the strip has no height.
    click(topbar->toggleCompareButton());
    ASSERT_EQ(compare->compareMode(), 0u);
    EXPECT_FALSE(shows(labels));
    EXPECT_FALSE(toolbar->view()->superview());
    EXPECT_EQ(strip->heightController.lock()->constant(), 0);
}

// The side-by-side button puts the unedited canvas in the left half and the edited one in
// the right half, each fitting the whole picture; the curtain button brings back one
// canvas under the split line. The buttons behave as radio buttons, and the choice stays
// for the next compare.
TEST_F(CanvasCompareChromeTest, SplitToolbarSwitchesBetweenCurtainAndSideBySide)
{
    openPhoto();
    click(topbar->toggleCompareButton());
    ASSERT_EQ(compare->compareMode(), 1u);
    auto toolbar = compare->compareAdditionalToolbar();
    auto curtain = toolbar->curtainButton.lock();
    auto sideBySide = toolbar->verticalModeButton.lock();
    const ui::Rect area = inWindow(compare->view());
    auto main = canvas->imageView();
    auto second = canvas->compareImageView();

    click(sideBySide);
    ASSERT_TRUE(compare->isSideBySide());
    EXPECT_TRUE(sideBySide->isPushed());
    EXPECT_FALSE(sideBySide->isEnabled());
    EXPECT_FALSE(curtain->isPushed());
    EXPECT_TRUE(curtain->isEnabled());
    ASSERT_TRUE(waitForAnimated([&] { return rendered(); }));
    finishAnimations();
    const ui::Rect left = inWindow(second), right = inWindow(main);
    EXPECT_EQ(left.width(), right.width());
    EXPECT_LE(left.maxX(), area.midX());
    EXPECT_GE(right.x(), area.midX());
    EXPECT_EQ(left.x(), area.x());
    EXPECT_EQ(right.maxX(), area.maxX());
    EXPECT_TRUE(main->isFit());
    EXPECT_TRUE(right.contains(main->convertRectToView(main->frameForImageVisiblePart(), nullptr)))
        << "the edited picture fits its half";

    // The window as the user sees it: before and after side by side under their captions.
    const double scale = window->backingScaleFactor();
    const gfx::Image shot = window->snapshot().cropped(gfx::IntRect { int(area.x() * scale),
                                                                      int((window->contentView()->bounds().height() - area.maxY()) * scale),
                                                                      int(area.width() * scale), int(area.height() * scale) });
    EXPECT_TRUE(solvane_test::matchesReference(shot, "Tests/Classes/Preview/References/compare-side-by-side.png", 6.0 / 255, 0.02));
    {
        // The mode shown reads on its plate: its title's lightest pixel against the plate.
        const gfx::Image full = window->snapshot();
        const ui::Rect r = inWindow(sideBySide).insetBy(8, 6);
        const double height = window->contentView()->bounds().height();
        auto luminance = [](const gfx::Color& c) {
            auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
        };
        double low = 1, high = 0;
        for (int y = int((height - r.maxY()) * scale); y < int((height - r.minY()) * scale); ++y)
            for (int x = int(r.minX() * scale); x < int(r.maxX() * scale); ++x) {
                const double l = luminance(full.pixel(x, y));
                low = std::min(low, l);
                high = std::max(high, l);
            }
        EXPECT_GE((high + 0.05) / (low + 0.05), 4.5) << "the selected mode's title reads on its plate";
    }

    // Compare off: the edited canvas has the whole view again; on: side by side as left.
    click(topbar->toggleCompareButton());
    EXPECT_EQ(inWindow(main), area);
    click(topbar->toggleCompareButton());
    EXPECT_TRUE(compare->isSideBySide());
    EXPECT_EQ(inWindow(main).width(), left.width());

    click(curtain);
    EXPECT_FALSE(compare->isSideBySide());
    EXPECT_TRUE(curtain->isPushed());
    EXPECT_FALSE(curtain->isEnabled());
    EXPECT_TRUE(sideBySide->isEnabled());
    EXPECT_EQ(inWindow(main), area);
    EXPECT_EQ(inWindow(second).width(), area.width()) << "the second canvas has the main one's frame under the curtain";
}

} // namespace
