#include "UITestSupport.h"

#include "Compositor.h"

#include "GraphicsContext.h"
#include "Path.h"
#include "TestPaths.h"
#include "Text.h"

#include <cmath>
#include <cstdlib>
#include <functional>

using namespace ui;
using namespace uitest;

namespace {

// Fills its bounds, then runs an optional extra drawing step; counts its draws.
class PaintView : public View {
public:
    PaintView(Rect frame, gfx::Color color, bool flipped = false)
        : View(frame)
        , color(color)
        , flipped(flipped)
    {
    }
    bool isFlipped() const override { return flipped; }
    void draw(const Rect& dirty, gfx::GraphicsContext& context) override
    {
        ++draws;
        lastDirty = dirty;
        context.setFillColor(color);
        context.fillRect(bounds());
        if (extra)
            extra(context);
    }

    gfx::Color color;
    bool flipped;
    std::function<void(gfx::GraphicsContext&)> extra;
    int draws = 0;
    Rect lastDirty;
};

const gfx::Color kBlue = gfx::Color::from255(40, 80, 200);
const gfx::Color kRed = gfx::Color::from255(220, 40, 40);
const gfx::Color kGreen = gfx::Color::from255(30, 170, 60);
const gfx::Color kWhite = gfx::Color::from255(250, 250, 250);
const gfx::Color kYellow = gfx::Color::from255(250, 210, 0);

// window 120 x 80, background light grey
//   panel (10,10,100,60) blue, with a red square at its bottom-left (10,10,20,20)
//     label flipped (40,15,55,30) white, a green square at its top-left, text "Hi"
//   veil (0,60,60,20) yellow at half opacity over the top-left corner
struct SmallWindow {
    WindowPtr window;
    std::shared_ptr<PaintView> panel, label, veil;

    explicit SmallWindow(double scale = 1.0)
    {
        window = std::make_shared<Window>(Rect(0, 0, 120, 80));
        window->setBackgroundColor(gfx::Color::from255(200, 200, 200));
        window->setBackingScaleFactor(scale);
        panel = std::make_shared<PaintView>(Rect(10, 10, 100, 60), kBlue);
        panel->extra = [](gfx::GraphicsContext& c) {
            c.setFillColor(kRed);
            c.fillRect(Rect(10, 10, 20, 20));
        };
        label = std::make_shared<PaintView>(Rect(40, 15, 55, 30), kWhite, /*flipped=*/true);
        label->extra = [](gfx::GraphicsContext& c) {
            c.setFillColor(kGreen);
            c.fillRect(Rect(0, 0, 10, 10));
            gfx::TextStyle style;
            style.font = gfx::Font::systemFont(14, gfx::FontWeight::Bold);
            gfx::Text::draw(c, "Hi", Rect(14, 4, 40, 22), style);
        };
        veil = std::make_shared<PaintView>(Rect(0, 60, 60, 20), kYellow);
        veil->setAlphaValue(0.5);
        window->contentView()->addSubview(panel);
        panel->addSubview(label);
        window->contentView()->addSubview(veil);
    }
};

// Pixel (x, y) of a snapshot, with y counted in points from the window's top.
gfx::Color at(const gfx::Image& image, double xPoints, double yPointsFromTop)
{
    double s = image.backingScale();
    return image.pixel(static_cast<int>(xPoints * s), static_cast<int>(yPointsFromTop * s));
}

::testing::AssertionResult closeTo(const gfx::Color& actual, const gfx::Color& expected, double tolerance = 2.5 / 255)
{
    if (actual.isEqual(expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.hexString() << " != " << expected.hexString();
}

// Fraction of pixels whose channels differ by more than a few levels.
double differingFraction(const gfx::Image& a, const gfx::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return 1.0;
    int differing = 0;
    for (int y = 0; y < a.pixelHeight(); ++y) {
        for (int x = 0; x < a.pixelWidth(); ++x) {
            if (!a.pixel(x, y).isEqual(b.pixel(x, y), 4.0 / 255))
                ++differing;
        }
    }
    return double(differing) / (a.pixelWidth() * a.pixelHeight());
}

} // namespace

TEST(Snapshot, SmallWindowMatchesItsReferenceImage)
{
    SmallWindow w;
    gfx::Image shot = w.window->snapshot();
    ASSERT_EQ(shot.pixelWidth(), 120);
    ASSERT_EQ(shot.pixelHeight(), 80);

    const std::string reference = testpaths::source("Tests/Platform/UI/References/small-window.png");
    if (std::getenv("SOLVANE_UPDATE_REFERENCES")) {
        ASSERT_TRUE(shot.writePNG(reference));
    }
    gfx::Image expected = gfx::Image::readPNG(reference);
    ASSERT_FALSE(expected.isEmpty()) << "missing " << reference;
    // Text edges may differ by a little between font builds; everything else must match.
    EXPECT_LT(differingFraction(shot, expected), 0.01);
}

TEST(Snapshot, ViewsLandWhereTheirY_UpGeometrySays)
{
    for (double scale : { 1.0, 2.0 }) {
        SmallWindow w(scale);
        gfx::Image shot = w.window->snapshot();
        EXPECT_EQ(shot.pixelWidth(), int(120 * scale));
        EXPECT_EQ(shot.backingScale(), scale);
        // Rows are top-down: window y 0..10 (the bottom) are the last rows.
        EXPECT_TRUE(closeTo(at(shot, 5, 75), gfx::Color::from255(200, 200, 200)));
        EXPECT_TRUE(closeTo(at(shot, 60, 75), gfx::Color::from255(200, 200, 200)));
        // The red square sits at the panel's bottom-left: window 20..40 x 20..40.
        EXPECT_TRUE(closeTo(at(shot, 25, 80 - 25), kRed));
        EXPECT_TRUE(closeTo(at(shot, 25, 80 - 45), kBlue));
        // The flipped label (window 50..105 x 25..55) has its green square at its top-left.
        EXPECT_TRUE(closeTo(at(shot, 55, 80 - 50), kGreen));
        EXPECT_TRUE(closeTo(at(shot, 55, 80 - 30), kWhite));
        // Half-transparent yellow over grey and over blue.
        EXPECT_TRUE(closeTo(at(shot, 5, 5), kYellow.interpolated(gfx::Color::from255(200, 200, 200), 0.5), 3.0 / 255));
        EXPECT_TRUE(closeTo(at(shot, 30, 80 - 65), kYellow.interpolated(kBlue, 0.5), 3.0 / 255));
    }
}

TEST(Snapshot, OnlyDirtyRegionsAreRedrawn)
{
    SmallWindow w;
    w.window->snapshot();
    EXPECT_FALSE(w.window->viewsNeedDisplay());
    EXPECT_FALSE(w.panel->needsDisplay());

    // A change nobody reported stays invisible: only invalidated areas are drawn again.
    w.panel->color = kGreen;
    w.label->setNeedsDisplayInRect(Rect(0, 0, 10, 10)); // the label's top-left
    int panelDraws = w.panel->draws, veilDraws = w.veil->draws;
    gfx::Image shot = w.window->snapshot();
    EXPECT_EQ(w.window->compositor().viewsDrawnLastPass(), 3); // content, panel, label
    EXPECT_EQ(w.veil->draws, veilDraws);
    EXPECT_EQ(w.panel->draws, panelDraws + 1);
    EXPECT_EQ(w.panel->lastDirty, Rect(40, 35, 10, 10)); // the same area in the panel's space
    EXPECT_EQ(w.label->lastDirty, Rect(0, 0, 10, 10));
    EXPECT_TRUE(closeTo(at(shot, 80, 80 - 60), kBlue)); // outside the dirty area: old pixels

    w.panel->setNeedsDisplay(true);
    shot = w.window->snapshot();
    EXPECT_TRUE(closeTo(at(shot, 80, 80 - 60), kGreen));

    // Nothing dirty: nothing drawn.
    int drawsBefore = w.panel->draws;
    w.window->displayIfNeeded();
    EXPECT_EQ(w.panel->draws, drawsBefore);
}

TEST(Snapshot, HidingAndMovingViewsRepaintWhatWasUnder)
{
    SmallWindow w;
    w.window->snapshot();
    w.label->setHidden(true);
    gfx::Image shot = w.window->snapshot();
    EXPECT_TRUE(closeTo(at(shot, 55, 80 - 50), kBlue));

    w.panel->setFrameOrigin({ 20, 10 });
    shot = w.window->snapshot();
    EXPECT_TRUE(closeTo(at(shot, 15, 80 - 25), gfx::Color::from255(200, 200, 200)));
    EXPECT_TRUE(closeTo(at(shot, 35, 80 - 25), kRed));

    w.window->setContentSize({ 60, 40 });
    EXPECT_EQ(w.window->snapshot().pixelWidth(), 60);
}
