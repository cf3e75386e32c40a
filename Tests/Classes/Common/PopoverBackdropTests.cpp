#include "UITestEnvironment.h"

#include "Common/QWCommon.h"
#include "Common/VXAccessibility.h"

#include "Controls/ImageView.h"
#include "GraphicsContext.h"
#include "Image.h"
#include "ImageIO/ImageSource.h"
#include "TestPaths.h"
#include "NotificationCenter.h"
#include "VXQSuperPopoverController.h"
#include "VXSingleSliderPopoverController.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// A photo fills a window; the single-slider popover, in the dark style, opens over its middle.
class PopoverBackdropTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        setReduceTransparencyReporter({});
        auto source = gfx::ImageSource::createWithFile(testpaths::testdata("photos/DSCN0010.jpg"));
        ASSERT_TRUE(source);
        photo = source->createImage().scaled(320, 240);
        ASSERT_FALSE(photo.isEmpty());
        window = std::make_shared<ui::Window>(ui::Rect(100, 100, 320, 240));
        auto view = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, 240));
        view->setImageScaling(ui::ImageScaling::AxesIndependently);
        view->setImage(photo);
        window->setContentView(view);
        window->makeKeyAndOrderFront();
        anchor = std::make_shared<ui::View>(ui::Rect(150, 170, 20, 20));
        view->addSubview(anchor);
        shown = base::NotificationCenter::defaultCenter().addObserver(
            kVXSuperPopoverDidShow, nullptr, [this](const base::Notification& n) {
                popover = std::dynamic_pointer_cast<VXQSuperPopoverController>(n.object);
            });
    }

    void TearDown() override
    {
        shown.remove();
        if (popover)
            popover->forceClosePopover(nullptr);
        setReduceTransparencyReporter({});
        UITestEnvironment::TearDown();
    }

    // Opens the popover and returns the screen as it shows: the photo's window with the
    // popover's window over it.
    gfx::Image openAndShoot()
    {
        slider = QWCommon::createAndPresentSingleSliderPopover(anchor, { 1, 100, 20 }, 40, nullptr, nullptr);
        auto popoverWindow = popover && popover->popover() ? popover->popover()->popoverWindow() : nullptr;
        EXPECT_TRUE(slider && popoverWindow);
        if (!slider || !popoverWindow)
            return {};
        popoverFrame = ui::Rect(popoverWindow->frame().x() - window->frame().x(),
                                popoverWindow->frame().y() - window->frame().y(), popoverWindow->frame().width(),
                                popoverWindow->frame().height());
        gfx::Image screen(320, 240, gfx::PixelFormat::RGBA8Premultiplied);
        gfx::GraphicsContext context(screen, true);
        context.concatCTM({ 1, 0, 0, -1, 0, 240 });
        context.drawImage(window->snapshot(), ui::Rect(0, 0, 320, 240));
        context.drawImage(popoverWindow->snapshot(), popoverFrame);
        context.flush();
        return screen;
    }

    // Pixels of the screen image at a point of the popover (y-up, in the popover).
    gfx::Color inPopover(const gfx::Image& screen, double x, double y) const
    {
        return screen.pixel(static_cast<int>(popoverFrame.x() + x), static_cast<int>(240 - popoverFrame.y() - y));
    }

    // Mean absolute difference of neighbouring pixels along a row of the popover's middle.
    double roughness(const gfx::Image& image, double yInPopover) const
    {
        double sum = 0;
        int n = 0;
        for (double x = 10; x < popoverFrame.width() - 11; ++x) {
            gfx::Color a = inPopover(image, x, yInPopover), b = inPopover(image, x + 1, yInPopover);
            sum += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            ++n;
        }
        return n ? sum / n : 0;
    }

    gfx::Image photo;
    ui::WindowPtr window;
    ui::ViewPtr anchor;
    std::shared_ptr<VXQSuperPopoverController> popover;
    std::shared_ptr<VXSingleSliderPopoverController> slider;
    base::ObservationToken shown;
    ui::Rect popoverFrame;
    // A row along the panel's bottom edge, below the track, knob and value: only the panel.
    static constexpr double panelRow = 2;
};

TEST_F(PopoverBackdropTest, TheDarkPopoverShowsThePhotoBehindItBlurredAndDimmed)
{
    gfx::Image screen = openAndShoot();
    ASSERT_FALSE(screen.isEmpty());

    // Reference checked by eye: the photo, and over its middle a dark translucent panel
    // through which the photo shows blurred, holding the slider's track, knob and value.
    const std::string reference = testpaths::source("Tests/Classes/Common/References/popover-over-photo.png");
    if (std::getenv("SOLVANE_UPDATE_REFERENCES")) {
        ASSERT_TRUE(screen.writePNG(reference));
    }
    gfx::Image expected = gfx::Image::readPNG(reference);
    ASSERT_FALSE(expected.isEmpty()) << "missing " << reference;
    int differing = 0;
    for (int y = 0; y < screen.pixelHeight(); ++y)
        for (int x = 0; x < screen.pixelWidth(); ++x)
            if (!screen.pixel(x, y).isEqual(expected.pixel(x, y), 4.0 / 255))
                ++differing;
    EXPECT_LT(differing, screen.pixelWidth() * screen.pixelHeight() / 200);

    // Through the panel the photo is smoother than the photo itself and darker, yet not
    // a flat fill.
    gfx::Image bare(320, 240, gfx::PixelFormat::RGBA8Premultiplied);
    {
        gfx::GraphicsContext context(bare, true);
        context.concatCTM({ 1, 0, 0, -1, 0, 240 });
        context.drawImage(window->snapshot(), ui::Rect(0, 0, 320, 240));
    }
    const double y = panelRow;
    EXPECT_LT(roughness(screen, y), roughness(bare, y) * 0.6);
    EXPECT_GT(roughness(screen, y), 0.0);
    EXPECT_LT(inPopover(screen, 40, y).red() + inPopover(screen, 40, y).green(),
              inPopover(bare, 40, y).red() + inPopover(bare, 40, y).green());
}

TEST_F(PopoverBackdropTest, WithTransparencyReducedThePanelIsAFlatFill)
{
    setReduceTransparencyReporter([] { return std::optional<bool>(true); });
    gfx::Image screen = openAndShoot();
    ASSERT_FALSE(screen.isEmpty());
    const gfx::Color grey57 = gfx::Color::fromCalibratedRGBA(0.2235294117647059, 0.2235294117647059, 0.2235294117647059, 1);
    for (double x : { 20.0, 60.0, 100.0, 140.0 }) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(inPopover(screen, x, panelRow).isEqual(grey57, 3.0 / 255));
    }
}

} // namespace
