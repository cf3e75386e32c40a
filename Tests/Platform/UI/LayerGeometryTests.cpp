#include "UITestSupport.h"

#include "Layer.h"

#include <cmath>

using namespace ui;

namespace {

// Layers made without animation so that model and shown values agree.
LayerPtr makeLayer(Rect bounds, Point position, Point anchor = { 0.5, 0.5 })
{
    auto layer = Layer::create();
    Transaction::performWithoutAnimation([&] {
        layer->setBounds(bounds);
        layer->setAnchorPoint(anchor);
        layer->setPosition(position);
    });
    return layer;
}

struct FrameCase {
    const char* name;
    Rect bounds;
    Point position;
    Point anchor;
    Transform3D transform;
    Rect frame;
};

class LayerFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(LayerFrame, FrameFollowsPositionAnchorAndTransform)
{
    const auto& c = GetParam();
    auto layer = makeLayer(c.bounds, c.position, c.anchor);
    Transaction::performWithoutAnimation([&] { layer->setTransform(c.transform); });
    EXPECT_TRUE(layer->frame().isEqual(c.frame, 1e-9)) << layer->frame().toString();
}

INSTANTIATE_TEST_SUITE_P(Layer, LayerFrame,
    ::testing::Values(
        FrameCase { "centreAnchor", Rect(0, 0, 100, 50), { 50, 25 }, { 0.5, 0.5 }, {}, Rect(0, 0, 100, 50) },
        FrameCase { "originAnchor", Rect(0, 0, 100, 50), { 10, 20 }, { 0, 0 }, {}, Rect(10, 20, 100, 50) },
        FrameCase { "topRightAnchor", Rect(0, 0, 100, 50), { 10, 20 }, { 1, 1 }, {}, Rect(-90, -30, 100, 50) },
        FrameCase { "boundsOriginIgnored", Rect(30, 40, 100, 50), { 50, 25 }, { 0.5, 0.5 }, {}, Rect(0, 0, 100, 50) },
        FrameCase { "scaleAboutCentre", Rect(0, 0, 100, 50), { 50, 25 }, { 0.5, 0.5 }, Transform3D::scale(2, 2),
                    Rect(-50, -25, 200, 100) },
        FrameCase { "scaleAboutCorner", Rect(0, 0, 100, 50), { 0, 0 }, { 0, 0 }, Transform3D::scale(2, 3),
                    Rect(0, 0, 200, 150) },
        FrameCase { "quarterTurn", Rect(0, 0, 100, 50), { 50, 25 }, { 0.5, 0.5 }, Transform3D::rotation(M_PI / 2),
                    Rect(25, -25, 50, 100) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayerGeometry, SettingTheFrameMovesPositionAndResizesBounds)
{
    auto layer = makeLayer(Rect(5, 5, 10, 10), { 0, 0 }, { 0.25, 0.5 });
    Transaction::performWithoutAnimation([&] { layer->setFrame(Rect(100, 200, 40, 20)); });
    EXPECT_EQ(layer->bounds(), Rect(5, 5, 40, 20));
    EXPECT_EQ(layer->position(), (Point { 110, 210 }));
    EXPECT_EQ(layer->frame(), Rect(100, 200, 40, 20));
}

TEST(LayerGeometry, NestedTransformsConvertBothWays)
{
    // root 200×200 at the origin; a child turned a quarter about its centre and scaled by
    // 2; a grandchild offset in it; a sibling elsewhere.
    auto root = makeLayer(Rect(0, 0, 200, 200), { 0, 0 }, { 0, 0 });
    auto child = makeLayer(Rect(0, 0, 40, 20), { 100, 100 });
    Transaction::performWithoutAnimation([&] {
        child->setTransform(Transform3D::rotation(M_PI / 2).scaledBy(2, 2));
    });
    auto grandchild = makeLayer(Rect(0, 0, 10, 10), { 5, 5 }, { 0, 0 });
    auto sibling = makeLayer(Rect(-10, -10, 20, 20), { 20, 30 });
    root->addSublayer(child);
    child->addSublayer(grandchild);
    root->addSublayer(sibling);

    struct Case {
        const Layer* from;
        Point point;
        const Layer* to;
        Point expected;
    };
    // The child's centre (20, 10) sits at (100, 100); its x axis points up, 2 points per point.
    const Case cases[] = {
        { child.get(), { 20, 10 }, root.get(), { 100, 100 } },
        { child.get(), { 30, 10 }, root.get(), { 100, 120 } },
        { child.get(), { 20, 15 }, root.get(), { 90, 100 } },
        { grandchild.get(), { 0, 0 }, root.get(), { 110, 70 } },
        { grandchild.get(), { 0, 0 }, nullptr, { 110, 70 } },
        { grandchild.get(), { 5, 5 }, child.get(), { 10, 10 } },
        { sibling.get(), { 0, 0 }, root.get(), { 20, 30 } },
        { grandchild.get(), { 0, 0 }, sibling.get(), { 90, 40 } },
    };
    for (const auto& c : cases) {
        Point there = c.from->convertPointToLayer(c.point, c.to);
        EXPECT_TRUE(there.isEqual(c.expected, 1e-9)) << there.toString() << " != " << c.expected.toString();
        if (c.to) {
            Point back = c.to->convertPointToLayer(there, c.from);
            EXPECT_TRUE(back.isEqual(c.point, 1e-9)) << back.toString();
            EXPECT_TRUE(c.from->convertPointFromLayer(there, c.to).isEqual(c.point, 1e-9));
        }
    }
    // A rectangle turns into its bounding box.
    Rect r = child->convertRectToLayer(Rect(0, 0, 40, 20), root.get());
    EXPECT_TRUE(r.isEqual(Rect(80, 60, 40, 80), 1e-9)) << r.toString();
    EXPECT_TRUE(root->convertRectToLayer(r, child.get()).isEqual(Rect(0, 0, 40, 20), 1e-9));
}

TEST(LayerGeometry, SublayerTransformActsAboutTheAnchor)
{
    auto root = makeLayer(Rect(0, 0, 100, 100), { 50, 50 });
    auto sub = makeLayer(Rect(0, 0, 10, 10), { 75, 50 });
    root->addSublayer(sub);
    Transaction::performWithoutAnimation([&] { root->setSublayerTransform(Transform3D::scale(2, 2)); });
    // (75, 50) is 25 right of the anchor (50, 50): scaled to 50 right.
    EXPECT_TRUE(sub->convertPointToLayer({ 5, 5 }, root.get()).isEqual({ 100, 50 }, 1e-9));
    EXPECT_EQ(sub->frame(), Rect(70, 45, 10, 10)); // the frame ignores the superlayer's transform
}

TEST(LayerGeometry, HitTestFindsTheTopmostLayerUnderThePoint)
{
    auto root = makeLayer(Rect(0, 0, 100, 100), { 0, 0 }, { 0, 0 });
    auto low = makeLayer(Rect(0, 0, 50, 50), { 0, 0 }, { 0, 0 });
    auto high = makeLayer(Rect(0, 0, 50, 50), { 25, 25 }, { 0, 0 });
    root->addSublayer(high);
    root->addSublayer(low);
    EXPECT_EQ(root->hitTest({ 30, 30 }), low); // added last: on top
    Transaction::performWithoutAnimation([&] { high->setZPosition(1); });
    EXPECT_EQ(root->hitTest({ 30, 30 }), high);
    EXPECT_EQ(root->hitTest({ 10, 10 }), low);
    EXPECT_EQ(root->hitTest({ 90, 10 }), root);
    EXPECT_EQ(root->hitTest({ 200, 10 }), nullptr);
}

// A layer that builds its sublayers while it is being made.
class FramedLayer : public Layer {
public:
    FramedLayer()
    {
        inner = Layer::create();
        addSublayer(inner);
        setBounds(Rect(0, 0, 10, 10));
    }
    LayerPtr inner;
};

TEST(LayerTree, LayersBuiltInTheirConstructorKeepTheirTree)
{
    auto outer = std::make_shared<FramedLayer>();
    EXPECT_EQ(outer->inner->superlayer(), outer);
    EXPECT_TRUE(outer->inner->isDescendantOf(outer.get()));
    auto keep = outer->inner;
    outer.reset();
    EXPECT_EQ(keep->superlayer(), nullptr); // the superlayer went away
}

TEST(LayerTree, InsertReplaceAndRemoveKeepOneSuperlayer)
{
    auto root = Layer::create();
    auto a = Layer::create(), b = Layer::create(), c = Layer::create(), d = Layer::create();
    root->addSublayer(a);
    root->addSublayer(b);
    root->insertSublayer(c, 1);         // a c b
    root->insertSublayerBelow(d, a);    // d a c b
    EXPECT_EQ(root->sublayers(), (std::vector<LayerPtr> { d, a, c, b }));
    root->insertSublayerAbove(d, b);    // moving keeps one copy: a c b d
    EXPECT_EQ(root->sublayers(), (std::vector<LayerPtr> { a, c, b, d }));
    root->replaceSublayer(c, Layer::create());
    EXPECT_EQ(c->superlayer(), nullptr);
    EXPECT_EQ(root->sublayers().size(), 4u);
    auto other = Layer::create();
    other->addSublayer(a); // taken away from root
    EXPECT_EQ(a->superlayer(), other);
    EXPECT_EQ(root->sublayers().size(), 3u);
    a->addSublayer(other); // a cycle is refused
    EXPECT_TRUE(a->sublayers().empty());
    b->removeFromSuperlayer();
    EXPECT_EQ(root->sublayers().size(), 2u);
}

TEST(LayerContents, GravityPlacesTheImage)
{
    auto layer = makeLayer(Rect(0, 0, 100, 50), { 50, 25 });
    layer->setContents(gfx::Image(40, 20, gfx::PixelFormat::RGBA8Premultiplied));
    struct Case {
        ContentsGravity gravity;
        double scale;
        Rect expected;
    };
    const Case cases[] = {
        { ContentsGravity::Resize, 1, Rect(0, 0, 100, 50) },
        { ContentsGravity::Center, 1, Rect(30, 15, 40, 20) },
        { ContentsGravity::Center, 2, Rect(40, 20, 20, 10) },
        { ContentsGravity::TopLeft, 1, Rect(0, 30, 40, 20) },
        { ContentsGravity::BottomRight, 1, Rect(60, 0, 40, 20) },
        { ContentsGravity::ResizeAspect, 1, Rect(0, 0, 100, 50) },
    };
    for (const auto& c : cases) {
        layer->setContentsGravity(c.gravity);
        layer->setContentsScale(c.scale);
        EXPECT_EQ(layer->contentsRect(), c.expected) << int(c.gravity);
    }
    layer->setContents(gfx::Image(20, 20, gfx::PixelFormat::RGBA8Premultiplied));
    layer->setContentsScale(1);
    layer->setContentsGravity(ContentsGravity::ResizeAspect);
    EXPECT_EQ(layer->contentsRect(), Rect(25, 0, 50, 50));
    layer->setContentsGravity(ContentsGravity::ResizeAspectFill);
    EXPECT_EQ(layer->contentsRect(), Rect(0, -25, 100, 100));
}

} // namespace

namespace {

TEST(Transform3D, ComposesInvertsAndKeepsItsAffinePart)
{
    auto t = Transform3D::translation(10, 20).rotatedBy(M_PI / 2).scaledBy(2, 3);
    // Steps apply before the transform: scale, then turn, then move.
    EXPECT_TRUE(t.apply({ 1, 1 }).isEqual({ 10 - 3, 20 + 2 }, 1e-12));
    EXPECT_TRUE(t.isAffine());
    EXPECT_TRUE(Transform3D::fromAffine(t.affineTransform()).isEqual(t));
    bool ok = false;
    EXPECT_TRUE(t.concatenated(t.inverted(&ok)).isEqual(Transform3D::identity(), 1e-12));
    EXPECT_TRUE(ok);

    // A turn about the x axis is not affine; its 2D part squashes y.
    auto tilt = Transform3D::rotation(M_PI / 3, 1, 0, 0);
    EXPECT_FALSE(tilt.isAffine());
    EXPECT_TRUE(tilt.apply({ 4, 2 }).isEqual({ 4, 1 }, 1e-12));

    Transform3D::scale(0, 1).inverted(&ok);
    EXPECT_FALSE(ok);
}

} // namespace
