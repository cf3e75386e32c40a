#include "UITestSupport.h"

#include "Compositor.h"
#include "GraphicsContext.h"
#include "Layer.h"
#include "TestPaths.h"

#include <cmath>
#include <cstdlib>

using namespace ui;
using namespace uitest;

namespace {

const gfx::Color kGrey = gfx::Color::from255(200, 200, 200);
const gfx::Color kNavy = gfx::Color::from255(20, 40, 120);
const gfx::Color kOrange = gfx::Color::from255(240, 140, 20);
const gfx::Color kWhite = gfx::Color::from255(255, 255, 255);
const gfx::Color kGreen = gfx::Color::from255(30, 170, 60);

gfx::Color at(const gfx::Image& image, double x, double yFromTop)
{
    return image.pixel(int(x), int(yFromTop));
}

::testing::AssertionResult closeTo(const gfx::Color& actual, const gfx::Color& expected, double tolerance = 3.0 / 255)
{
    if (actual.isEqual(expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.hexString() << " != " << expected.hexString();
}

// Paints a green square in its lower left quarter.
class SquareDrawer : public LayerDelegate {
public:
    void drawLayerInContext(Layer& layer, gfx::GraphicsContext& context) override
    {
        ++draws;
        Rect b = layer.bounds();
        context.setFillColor(kGreen);
        context.fillRect(Rect(b.x(), b.y(), b.width() / 2, b.height() / 2));
    }
    int draws = 0;
};

// window 160 × 120 hosting a layer tree:
//   root: grey, fills the window
//     card: 80 × 50 centred at (80, 60), navy, turned 30°, opacity 0.6, corners 10,
//           white border 3, masks to bounds
//       spot: orange 40 × 40 at the card's top-right corner (cut by the card)
//     tile: 30 × 30 at (5, 5), drawn by a delegate, with an orange border
struct LayerWindow {
    WindowPtr window;
    std::shared_ptr<View> host;
    LayerPtr root, card, spot, tile;
    std::shared_ptr<SquareDrawer> drawer = std::make_shared<SquareDrawer>();

    LayerWindow()
    {
        window = std::make_shared<Window>(Rect(0, 0, 160, 120));
        host = std::make_shared<View>(Rect(0, 0, 160, 120));
        root = Layer::create();
        card = Layer::create();
        spot = Layer::create();
        tile = Layer::create();
        Transaction::performWithoutAnimation([&] {
            root->setBackgroundColor(kGrey);
            card->setBounds(Rect(0, 0, 80, 50));
            card->setPosition({ 80, 60 });
            card->setAffineTransform(gfx::AffineTransform::rotation(M_PI / 6));
            card->setBackgroundColor(kNavy);
            card->setOpacity(0.6);
            card->setCornerRadius(10);
            card->setBorderWidth(3);
            card->setBorderColor(kWhite);
            card->setMasksToBounds(true);
            spot->setBounds(Rect(0, 0, 40, 40));
            spot->setPosition({ 80, 50 });
            spot->setBackgroundColor(kOrange);
            tile->setBounds(Rect(0, 0, 30, 30));
            tile->setAnchorPoint({ 0, 0 });
            tile->setPosition({ 5, 5 });
            tile->setBorderWidth(2);
            tile->setBorderColor(kOrange);
        });
        tile->setDelegate(drawer);
        tile->setNeedsDisplay();
        root->addSublayer(card);
        card->addSublayer(spot);
        root->addSublayer(tile);
        host->setLayer(root);
        host->setWantsLayer(true);
        window->setContentView(host);
    }
};

TEST(LayerSnapshot, SmallLayerTreeMatchesItsReferenceImage)
{
    LayerWindow w;
    gfx::Image shot = w.window->snapshot();
    ASSERT_EQ(shot.pixelWidth(), 160);

    const std::string reference = testpaths::source("Tests/Platform/UI/References/layer-tree.png");
    if (std::getenv("SOLVANE_UPDATE_REFERENCES")) {
        ASSERT_TRUE(shot.writePNG(reference));
    }
    gfx::Image expected = gfx::Image::readPNG(reference);
    ASSERT_FALSE(expected.isEmpty()) << "missing " << reference;
    int differing = 0;
    for (int y = 0; y < shot.pixelHeight(); ++y) {
        for (int x = 0; x < shot.pixelWidth(); ++x) {
            if (!shot.pixel(x, y).isEqual(expected.pixel(x, y), 4.0 / 255))
                ++differing;
        }
    }
    EXPECT_LT(differing, shot.pixelWidth() * shot.pixelHeight() / 200);
}

TEST(LayerSnapshot, LayersLandWhereTheirGeometrySays)
{
    LayerWindow w;
    gfx::Image shot = w.window->snapshot();
    // The card's centre: 60 % navy over grey.
    EXPECT_TRUE(closeTo(at(shot, 80, 60), kNavy.interpolated(kGrey, 0.4)));
    // The unturned card's corner (41, 36) is outside the turned card: plain grey.
    EXPECT_TRUE(closeTo(at(shot, 42, 120 - 37), kGrey));
    // The spot sits at the card's right edge, turned with it; only its inner half shows.
    Point spotInside = w.card->convertPointToLayer({ 70, 38 }, nullptr);
    EXPECT_TRUE(closeTo(at(shot, spotInside.x, 120 - spotInside.y), kOrange.interpolated(kGrey, 0.4)));
    Point spotOutside = w.card->convertPointToLayer({ 92, 38 }, nullptr);
    EXPECT_TRUE(closeTo(at(shot, spotOutside.x, 120 - spotOutside.y), kGrey));
    // The tile's delegate drew a green square in its lower left quarter, under the border.
    EXPECT_TRUE(closeTo(at(shot, 12, 120 - 12), kGreen));
    EXPECT_TRUE(closeTo(at(shot, 28, 120 - 28), kGrey));
    EXPECT_TRUE(closeTo(at(shot, 5.5, 120 - 20), kOrange));
    EXPECT_EQ(w.drawer->draws, 1);
}

// A layer-backed view: its layer's background under the view's drawing, its border over
// it; a masked layer; a layer casting a hard shadow down and to the right.
TEST(LayerSnapshot, BackingLayersMasksAndShadows)
{
    class Painter : public View {
    public:
        using View::View;
        void draw(const Rect&, gfx::GraphicsContext& context) override
        {
            context.setFillColor(kGreen);
            context.fillRect(Rect(0, 0, 20, 20));
        }
    };
    auto window = std::make_shared<Window>(Rect(0, 0, 160, 120));
    window->setBackgroundColor(kGrey);
    auto backed = std::make_shared<Painter>(Rect(10, 10, 60, 40));
    backed->setWantsLayer(true);
    ASSERT_TRUE(backed->layer());
    backed->layer()->setBackgroundColor(kNavy);
    backed->layer()->setBorderWidth(4);
    backed->layer()->setBorderColor(kOrange);
    window->contentView()->addSubview(backed);

    auto host = std::make_shared<View>(Rect(80, 0, 80, 120));
    auto root = Layer::create();
    auto masked = Layer::create(), mask = Layer::create(), caster = Layer::create();
    Transaction::performWithoutAnimation([&] {
        masked->setFrame(Rect(10, 10, 40, 40));
        masked->setBackgroundColor(kOrange);
        mask->setFrame(Rect(0, 0, 20, 40)); // the left half, in the masked layer's space
        mask->setBackgroundColor(gfx::Color::black());
        caster->setFrame(Rect(10, 70, 30, 30));
        caster->setBackgroundColor(kWhite);
        caster->setShadowOpacity(1);
        caster->setShadowRadius(0);
        caster->setShadowOffset({ 6, -6 });
        caster->setShadowColor(gfx::Color::black());
    });
    masked->setMask(mask);
    root->addSublayer(masked);
    root->addSublayer(caster);
    host->setLayer(root);
    window->contentView()->addSubview(host);

    gfx::Image shot = window->snapshot();
    EXPECT_TRUE(closeTo(at(shot, 15, 120 - 15), kGreen));  // the view's own drawing
    EXPECT_TRUE(closeTo(at(shot, 40, 120 - 30), kNavy));   // the layer's background
    EXPECT_TRUE(closeTo(at(shot, 12, 120 - 12), kOrange)); // the border over the drawing
    EXPECT_TRUE(closeTo(at(shot, 80 + 15, 120 - 30), kOrange));
    EXPECT_TRUE(closeTo(at(shot, 80 + 45, 120 - 30), kGrey)); // masked away
    EXPECT_TRUE(closeTo(at(shot, 80 + 25, 120 - 85), kWhite));
    EXPECT_TRUE(closeTo(at(shot, 80 + 43, 120 - 67), gfx::Color::black())); // shadow below right
    EXPECT_TRUE(closeTo(at(shot, 80 + 7, 120 - 97), kGrey));                // none above left
}

TEST(LayerSnapshot, AnimatedLayersRedrawWithTheirShownValues)
{
    auto clock = std::make_shared<base::ManualClock>(10.0);
    base::Clock::setShared(clock);
    base::RunLoop::main().removeAllWork();
    {
        LayerWindow w;
        w.window->snapshot();
        // A hosted tree animates implicitly: the tile slides right over one second.
        Transaction::begin();
        Transaction::setAnimationDuration(1);
        Transaction::setAnimationTimingFunction(TimingFunction::linear());
        w.tile->setPosition({ 105, 5 });
        Transaction::commit();
        EXPECT_TRUE(w.window->viewsNeedDisplay());
        EXPECT_TRUE(closeTo(at(w.window->snapshot(), 12, 120 - 12), kGreen));
        base::RunLoop::main().advance(0.5);
        gfx::Image shot = w.window->snapshot();
        EXPECT_TRUE(closeTo(at(shot, 12, 120 - 12), kGrey));
        EXPECT_TRUE(closeTo(at(shot, 62, 120 - 12), kGreen));
        base::RunLoop::main().advance(0.6);
        shot = w.window->snapshot();
        EXPECT_TRUE(closeTo(at(shot, 112, 120 - 12), kGreen));
        EXPECT_FALSE(w.window->viewsNeedDisplay());
    }
    base::RunLoop::main().removeAllWork();
    base::Clock::setShared(nullptr);
}

} // namespace

namespace {

// A view that asks for its layer while it is being made, as views often do.
class EagerLayerView : public View {
public:
    explicit EagerLayerView(Rect frame)
        : View(frame)
    {
        setWantsLayer(true);
        layer()->setBackgroundColor(kNavy);
    }
};

TEST(LayerSnapshot, ViewsMadeWithALayerRedrawWhenItChanges)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 40, 40));
    auto view = std::make_shared<EagerLayerView>(Rect(0, 0, 40, 40));
    window->contentView()->addSubview(view);
    EXPECT_TRUE(closeTo(at(window->snapshot(), 20, 20), kNavy));
    view->layer()->setBackgroundColor(kOrange);
    EXPECT_TRUE(window->viewsNeedDisplay());
    EXPECT_TRUE(closeTo(at(window->snapshot(), 20, 20), kOrange));
    view->setWantsLayer(false);
    EXPECT_EQ(view->layer(), nullptr);
}

} // namespace
