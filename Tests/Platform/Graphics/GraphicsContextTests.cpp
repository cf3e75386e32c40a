#include "GraphicsContext.h"

#include "Log.h"
#include "TestPaths.h"
#include "Text.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace gfx;

namespace {

std::string tag(const gfx::Color& c) { return c.hexString(); }

Image canvas(int w, int h, double scale = 1.0) { return Image(w, h, PixelFormat::RGBA8Premultiplied, scale); }

} // namespace

TEST(GraphicsContext, OriginIsBottomLeftUnlessFlipped)
{
    Image image = canvas(10, 10);
    {
        GraphicsContext context(image);
        context.setFillColor(gfx::Color(1, 0, 0));
        context.fillRect(Rect(0, 0, 10, 3));
    }
    EXPECT_EQ(tag(image.pixel(5, 9)), "#FF0000FF"); // bottom row
    EXPECT_EQ(tag(image.pixel(5, 6)), "#00000000");

    Image flipped = canvas(10, 10);
    {
        GraphicsContext context(flipped, true);
        context.setFillColor(gfx::Color(1, 0, 0));
        context.fillRect(Rect(0, 0, 10, 3));
    }
    EXPECT_EQ(tag(flipped.pixel(5, 0)), "#FF0000FF"); // top row
    EXPECT_EQ(tag(flipped.pixel(5, 3)), "#00000000");
}

TEST(GraphicsContext, BackingScaleMapsPointsToPixels)
{
    Image image = canvas(20, 20, 2.0);
    GraphicsContext context(image);
    EXPECT_EQ(context.size(), (Size { 10, 10 }));
    context.setFillColor(gfx::Color(0, 0, 1));
    context.fillRect(Rect(0, 0, 5, 5)); // bottom-left quarter
    context.flush();
    EXPECT_EQ(tag(image.pixel(9, 10)), "#0000FFFF");
    EXPECT_EQ(tag(image.pixel(10, 10)), "#00000000");
    EXPECT_EQ(tag(image.pixel(9, 9)), "#00000000");
}

TEST(GraphicsContext, StateTransformAndClip)
{
    Image image = canvas(20, 20);
    GraphicsContext context(image);
    context.saveGState();
    context.translate(10, 10);
    context.scale(2, 2);
    EXPECT_TRUE(context.ctm().isEqual(AffineTransform::translation(10, 10).scaledBy(2, 2)));
    context.clipToRect(Rect(0, 0, 2, 2)); // pixels x 10..14, y-up 10..14
    EXPECT_TRUE(context.clipBoundingBox().isEqual(Rect(0, 0, 2, 2)));
    context.setFillColor(gfx::Color(0, 1, 0));
    context.fillRect(Rect(-100, -100, 200, 200));
    context.restoreGState();
    EXPECT_TRUE(context.ctm().isIdentity());
    EXPECT_TRUE(context.clipBoundingBox().isEqual(Rect(0, 0, 20, 20)));
    context.flush();
    EXPECT_EQ(tag(image.pixel(12, 7)), "#00FF00FF"); // row 7 from the top is y-up 12
    EXPECT_EQ(tag(image.pixel(12, 12)), "#00000000");
    EXPECT_EQ(tag(image.pixel(8, 7)), "#00000000");
}

TEST(GraphicsContext, ClipToPathUsesItsWindingRule)
{
    Image image = canvas(10, 10);
    GraphicsContext context(image);
    Path ring = Path::rect(Rect(0, 0, 10, 10));
    ring.appendRect(Rect(3, 3, 4, 4));
    ring.setWindingRule(WindingRule::EvenOdd);
    context.clipToPath(ring);
    context.setFillColor(gfx::Color(1, 1, 1));
    context.fillRect(Rect(0, 0, 10, 10));
    context.flush();
    EXPECT_EQ(tag(image.pixel(1, 1)), "#FFFFFFFF");
    EXPECT_EQ(tag(image.pixel(5, 5)), "#00000000");
}

TEST(GraphicsContext, CompositeOperators)
{
    Image image = canvas(4, 1);
    GraphicsContext context(image);
    context.setFillColor(gfx::Color(0.8, 0.6, 0.4));
    context.fillRect(Rect(0, 0, 4, 1));

    context.setCompositeOperator(CompositeOperator::Copy);
    context.setFillColor(gfx::Color(0, 0, 1, 0.5));
    context.fillRect(Rect(0, 0, 1, 1));
    context.setCompositeOperator(CompositeOperator::Clear);
    context.fillRect(Rect(1, 0, 1, 1));
    context.setCompositeOperator(CompositeOperator::Multiply);
    context.setFillColor(gfx::Color(0.5, 0.5, 0.5));
    context.fillRect(Rect(2, 0, 1, 1));
    context.setCompositeOperator(CompositeOperator::Subtract);
    context.fillRect(Rect(3, 0, 1, 1));
    context.flush();

    EXPECT_TRUE(image.pixel(0, 0).isEqual(gfx::Color(0, 0, 1, 0.5), 1.0 / 255)) << tag(image.pixel(0, 0));
    EXPECT_EQ(image.pixel(1, 0).alpha(), 0);
    EXPECT_TRUE(image.pixel(2, 0).isEqual(gfx::Color(0.4, 0.3, 0.2), 1.0 / 255)) << tag(image.pixel(2, 0));
    EXPECT_TRUE(image.pixel(3, 0).isEqual(gfx::Color(0.3, 0.1, 0), 1.0 / 255)) << tag(image.pixel(3, 0));
}

TEST(GraphicsContext, AlphaAndAntialiasing)
{
    Image image = canvas(10, 1);
    GraphicsContext context(image);
    context.setAntialiasing(false);
    context.setFillColor(gfx::Color(1, 1, 1));
    context.fillRect(Rect(0.3, 0, 4.4, 1));
    context.setAntialiasing(true);
    context.setAlpha(0.5);
    context.fillRect(Rect(6, 0, 2.5, 1));
    context.flush();
    for (int x = 0; x < 6; ++x) {
        const double a = image.pixel(x, 0).alpha();
        EXPECT_TRUE(a == 0 || a == 1) << x << ": " << a;
    }
    EXPECT_NEAR(image.pixel(6, 0).alpha(), 0.5, 1.0 / 255);
    EXPECT_NEAR(image.pixel(8, 0).alpha(), 0.25, 1.0 / 255); // half covered, half alpha
}

TEST(GraphicsContext, ShadowFallsAtTheOffset)
{
    Image image = canvas(20, 20);
    {
        GraphicsContext context(image);
        context.setShadow(Size { 4, -4 }, 0, gfx::Color(0, 0, 0, 1));
        context.setFillColor(gfx::Color(1, 0, 0));
        context.fillRect(Rect(4, 8, 8, 8)); // pixel rows 4..11, columns 4..11
    }
    EXPECT_EQ(tag(image.pixel(6, 6)), "#FF0000FF");   // the shape covers its shadow
    EXPECT_EQ(tag(image.pixel(14, 14)), "#000000FF"); // shadow: right and down
    EXPECT_EQ(tag(image.pixel(2, 2)), "#00000000");

    Image blurred = canvas(20, 20);
    {
        GraphicsContext context(blurred);
        context.setShadow(Size { 0, 0 }, 6, gfx::Color(0, 0, 0, 1));
        context.setFillColor(gfx::Color(1, 1, 1));
        context.fillRect(Rect(8, 8, 4, 4));
    }
    const double nearEdge = blurred.pixel(6, 10).alpha(), farther = blurred.pixel(3, 10).alpha();
    EXPECT_GT(nearEdge, farther);
    EXPECT_GT(farther, 0);
    EXPECT_LT(nearEdge, 1);
}

TEST(GraphicsContext, DrawImageIsUprightAndScaled)
{
    // Red top row, blue bottom row.
    Image source(2, 2, PixelFormat::RGBA8);
    source.setPixel(0, 0, gfx::Color(1, 0, 0));
    source.setPixel(1, 0, gfx::Color(1, 0, 0));
    source.setPixel(0, 1, gfx::Color(0, 0, 1));
    source.setPixel(1, 1, gfx::Color(0, 0, 1));
    for (bool flipped : { false, true }) {
        Image image = canvas(8, 8);
        {
            GraphicsContext context(image, flipped);
            context.drawImage(source, Rect(0, 0, 8, 8), 1.0, Interpolation::None);
        }
        EXPECT_EQ(tag(image.pixel(3, 0)), "#FF0000FF") << flipped;
        EXPECT_EQ(tag(image.pixel(3, 3)), "#FF0000FF") << flipped;
        EXPECT_EQ(tag(image.pixel(3, 4)), "#0000FFFF") << flipped;
    }
    Image faded = canvas(2, 2);
    {
        GraphicsContext context(faded);
        context.drawImage(source, Rect(0, 0, 2, 2), 0.5, Interpolation::High, IntRect { 0, 1, 2, 1 });
    }
    EXPECT_TRUE(faded.pixel(0, 0).isEqual(gfx::Color(0, 0, 1, 0.5), 1.0 / 255)) << tag(faded.pixel(0, 0));
}

TEST(GraphicsContext, LinearGradientRunsFromStartToEnd)
{
    Image image = canvas(101, 1);
    {
        GraphicsContext context(image);
        context.drawLinearGradient(Gradient(gfx::Color(0, 0, 0), gfx::Color(1, 1, 1)), { 0.5, 0 }, { 100.5, 0 });
    }
    EXPECT_NEAR(image.pixel(0, 0).red(), 0, 1.0 / 255);
    EXPECT_NEAR(image.pixel(50, 0).red(), 0.5, 2.0 / 255);
    EXPECT_NEAR(image.pixel(100, 0).red(), 1, 1.0 / 255);
}

TEST(GraphicsContext, DrawsIntoOtherFormats)
{
    Image image(4, 4, PixelFormat::RGBAFloat32);
    {
        GraphicsContext context(image);
        context.setFillColor(gfx::Color(0.25, 0.5, 1, 1));
        context.fillRect(Rect(0, 0, 4, 4));
    }
    ASSERT_EQ(image.format(), PixelFormat::RGBAFloat32);
    EXPECT_TRUE(image.pixel(2, 2).isEqual(gfx::Color(0.25, 0.5, 1, 1), 1.0 / 255));
}

// A straight 8-bit image (a decoded photograph) goes onto a drawing exactly as its
// premultiplied form does, for every alpha and colour value.
TEST(GraphicsContext, StraightAndPremultipliedImagesDrawTheSame)
{
    Image straight(256, 16, PixelFormat::RGBA8);
    for (int y = 0; y < 16; ++y)
        for (int a = 0; a < 256; ++a) {
            uint8_t* p = straight.mutableRow(y) + a * 4;
            p[0] = static_cast<uint8_t>(y * 17);
            p[1] = static_cast<uint8_t>(255 - a);
            p[2] = static_cast<uint8_t>((a * 7 + y) & 255);
            p[3] = static_cast<uint8_t>(y == 0 ? 255 : a);
        }
    auto drawn = [](const Image& source) {
        Image target(256, 16, PixelFormat::RGBA8Premultiplied);
        GraphicsContext context(target);
        context.drawImage(source, Rect(0, 0, 256, 16), 1.0, Interpolation::None);
        return target;
    };
    const Image direct = drawn(straight);
    const Image viaPremultiplied = drawn(straight.converted(PixelFormat::RGBA8Premultiplied));
    for (int y = 0; y < 16; ++y)
        ASSERT_EQ(std::memcmp(direct.row(y), viaPremultiplied.row(y), 256 * 4), 0) << "row " << y;
    const uint8_t* opaque = direct.row(0) + 10 * 4; // the opaque row, and its colour as it was
    EXPECT_EQ((std::vector<int> { opaque[0], opaque[1], opaque[2], opaque[3] }), (std::vector<int> { 0, 245, 70, 255 }));
}

// A drawing begun as blank ignores what the target's memory held and leaves every pixel
// as a drawing on a cleared image does, the untouched ones transparent.
TEST(GraphicsContext, BlankDrawingIgnoresWhatTheTargetHeld)
{
    auto draw = [](gfx::GraphicsContext& context) {
        context.setFillColor(gfx::Color(0.2, 0.6, 1, 0.5));
        context.fillRect(Rect(2, 2, 5, 3));
    };
    Image cleared(10, 8, PixelFormat::RGBA8Premultiplied);
    {
        GraphicsContext context(cleared);
        draw(context);
    }
    Image dirty(10, 8, PixelFormat::RGBA8Premultiplied);
    dirty.fill(gfx::Color(1, 0, 0, 1)); // stands for whatever uninitialized memory holds
    {
        GraphicsContext context(dirty, GraphicsContext::Blank {});
        draw(context);
    }
    EXPECT_TRUE(dirty.hasSamePixels(cleared));
    EXPECT_EQ(dirty.pixel(0, 0).alpha(), 0);
    EXPECT_GT(dirty.pixel(4, 4).alpha(), 0.4);
}

TEST(Text, MeasureGrowsWithTextAndWraps)
{
    const Font font = Font::systemFont(13);
    const Size one = Text::measure("Solvane", font);
    const Size two = Text::measure("Solvane Solvane", font);
    EXPECT_GT(one.width, 30);
    EXPECT_LT(one.width, 80);
    EXPECT_GT(one.height, 13);
    EXPECT_LT(one.height, 20);
    EXPECT_GT(two.width, one.width * 1.8);
    EXPECT_GT(Text::measure("Solvane", Font::systemFont(13, FontWeight::Bold)).width, one.width);
    const Size wrapped = Text::measure("Solvane Solvane", font, one.width + 5);
    EXPECT_NEAR(wrapped.height, 2 * one.height, 2);
}

TEST(Text, DrawsInsideItsRectOnly)
{
    Image image = canvas(60, 20);
    {
        GraphicsContext context(image);
        TextStyle style;
        style.font = Font::systemFont(14, FontWeight::Bold);
        style.truncation = TextTruncation::Tail;
        Text::draw(context, "A long line that does not fit", Rect(0, 0, 30, 20), style);
    }
    int inside = 0, outside = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            if (image.pixel(x, y).alpha() > 0) ++(x < 30 ? inside : outside);
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

// Each image row's rightmost inked column, from the top (-1 for a row without ink).
std::vector<int> rightEdges(const Image& image)
{
    std::vector<int> edges;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        int right = -1;
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (image.pixel(x, y).alpha() > 0.5) right = x;
        edges.push_back(right);
    }
    return edges;
}

// Justified text reaches the right edge on every wrapped line but the last; left-aligned
// text of the same words does not, and without a width to fill justified reads as left.
TEST(Text, JustifiedFillsEveryLineButTheLast)
{
    const std::string words = "Ada, Bo, Cy, Dee, Eve, Flo, Gus, Hal, Ida, Jo, Kit, Lu, Max, Ned, Oz, Pia, Quin";
    auto render = [&](TextAlignment alignment, bool wraps) {
        Image image = canvas(150, 80);
        GraphicsContext context(image);
        TextStyle style;
        style.font = Font::systemFont(12);
        style.alignment = alignment;
        style.wraps = wraps;
        Text::draw(context, words, Rect(0, 0, 150, 80), style);
        return image;
    };
    // The lines as runs of inked rows: the right edge of each line.
    auto lineEdges = [](const Image& image) {
        std::vector<int> lines;
        int current = -1;
        for (int edge : rightEdges(image)) {
            if (edge >= 0) current = std::max(current, edge);
            else if (current >= 0) lines.push_back(current), current = -1;
        }
        if (current >= 0) lines.push_back(current);
        return lines;
    };
    const auto justified = lineEdges(render(TextAlignment::Justified, true));
    const auto left = lineEdges(render(TextAlignment::Left, true));
    ASSERT_GE(justified.size(), 3u);
    ASSERT_EQ(justified.size(), left.size());
    int shortLeftLines = 0;
    for (size_t line = 0; line + 1 < justified.size(); ++line) {
        EXPECT_GE(justified[line], 146) << "line " << line;
        shortLeftLines += left[line] < 140;
    }
    EXPECT_GT(shortLeftLines, 0) << "left-aligned lines end where their words end";
    EXPECT_EQ(justified.back(), left.back()) << "the last line stays as it is";
    EXPECT_EQ(rightEdges(render(TextAlignment::Justified, false)), rightEdges(render(TextAlignment::Left, false)));
}

namespace {

Image renderScene()
{
    Image::setNamedImageSearchPath(testpaths::source("Resources/Images"));
    Image image = canvas(96, 64);
    GraphicsContext context(image);
    // Background: vertical gradient, light at the top.
    context.drawLinearGradient(Gradient(gfx::Color(0.95, 0.97, 1.0), gfx::Color(0.55, 0.7, 0.9)), { 0, 64 }, { 0, 0 });
    // A card with rounded top corners and a soft shadow.
    context.saveGState();
    context.setShadow(Size { 2, -2 }, 3, gfx::Color(0, 0, 0, 0.4));
    context.setFillColor(gfx::Color::from255(250, 250, 245));
    context.fillPath(Path::roundedRect(Rect(6, 8, 52, 48), 8, 8, RectCornerTopLeft | RectCornerTopRight));
    context.restoreGState();
    // A dashed line along the bottom.
    Path dash;
    dash.moveTo({ 4, 4 });
    dash.lineTo({ 92, 4 });
    dash.setLineWidth(2);
    dash.setDashPattern({ 6, 3 });
    context.setStrokeColor(gfx::Color::from255(200, 40, 40));
    context.strokePath(dash);
    // Text on the card.
    TextStyle style;
    style.font = Font::systemFont(11, FontWeight::Bold);
    style.color = gfx::Color::from255(30, 30, 60);
    style.alignment = TextAlignment::Center;
    Text::draw(context, "Solvane", Rect(6, 30, 52, 20), style);
    // The SVG at the right.
    context.drawImage(Image::named("test-shape", Size { 28, 28 }), Rect(62, 20, 28, 28));
    context.flush();
    return image;
}

} // namespace

TEST(GraphicsContext, SceneMatchesReference)
{
    const Image scene = renderScene();
    const std::string referencePath = testpaths::source("Tests/Platform/Graphics/References/scene.png");
    if (const char* update = std::getenv("SOLVANE_UPDATE_REFERENCES"); update && std::string(update) == "1") {
        ASSERT_TRUE(scene.writePNG(referencePath));
        GTEST_SKIP() << "reference written to " << referencePath;
    }
    const Image reference = Image::readPNG(referencePath);
    ASSERT_FALSE(reference.isEmpty()) << referencePath;
    ASSERT_EQ(reference.pixelWidth(), scene.pixelWidth());
    ASSERT_EQ(reference.pixelHeight(), scene.pixelHeight());
    // Text rasterisation may differ a little between library versions: allow a small
    // difference per channel and a few pixels beyond it.
    int differing = 0;
    for (int y = 0; y < scene.pixelHeight(); ++y)
        for (int x = 0; x < scene.pixelWidth(); ++x) {
            const uint8_t* a = scene.row(y) + 4 * x;
            const uint8_t* b = reference.row(y) + 4 * x;
            for (int i = 0; i < 4; ++i)
                if (std::abs(int(a[i]) - int(b[i])) > 6) {
                    ++differing;
                    break;
                }
        }
    EXPECT_LE(differing, scene.pixelWidth() * scene.pixelHeight() / 100) << differing << " pixels differ";
}

// The band shadow of an upright rectangle against the general shadow (fill with a shadow,
// then clear the filled shape), on a grey ground so that both blend the same way. The
// general shadow sees only the part of the shape inside the clip, so every row keeps the
// whole rectangle inside it.
struct RectShadowRow {
    const char* name;
    double scale;
    bool flipped;
    Rect rect;   // user space
    Rect clip;   // user space
    Size offset;
    double blur;
    double rotation; // radians, quarter turns only
};

class RectShadow : public ::testing::TestWithParam<RectShadowRow> {};

TEST_P(RectShadow, MatchesTheGeneralShadowOutsideTheRectangle)
{
    const auto& row = GetParam();
    auto draw = [&](bool band) {
        Image image = canvas(80, 60, row.scale);
        image.fill(gfx::Color::from255(200, 200, 200));
        GraphicsContext context(image, row.flipped);
        context.clipToRect(row.clip);
        if (row.rotation != 0) {
            context.translate(40, 30);
            context.rotate(row.rotation);
            context.translate(-40, -30);
        }
        context.setShadow(row.offset, row.blur, gfx::Color(0, 0, 0, 0.8));
        if (band) {
            EXPECT_TRUE(context.drawShadowOutsideRect(row.rect));
        } else {
            context.beginTransparencyLayer();
            context.fillRect(row.rect);
            context.clearShadow();
            context.setCompositeOperator(CompositeOperator::Clear);
            context.fillRect(row.rect);
            context.endTransparencyLayer();
        }
        context.flush();
        return image;
    };
    Image general = draw(false), band = draw(true);
    int worst = 0;
    for (int y = 0; y < general.pixelHeight(); ++y) {
        for (int x = 0; x < general.pixelWidth(); ++x) {
            gfx::Color a = general.pixel(x, y), b = band.pixel(x, y);
            worst = std::max(worst, int(std::lround(std::abs(a.red() - b.red()) * 255)));
        }
    }
    EXPECT_LE(worst, 2) << "largest difference, in 255ths";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RectShadow,
    ::testing::Values(RectShadowRow { "Plain", 1, false, Rect(10, 10, 40, 30), Rect(0, 0, 80, 60), Size { 4, -4 }, 4, 0 },
                      RectShadowRow { "FractionalEdges", 1, false, Rect(10.4, 9.7, 40.3, 30.5), Rect(0, 0, 80, 60), Size { 2.5, -1.5 }, 5, 0 },
                      RectShadowRow { "DoubleScaleFlipped", 2, true, Rect(8, 12, 30, 20), Rect(0, 0, 80, 60), Size { 4, 4 }, 4, 0 },
                      RectShadowRow { "ClipInsideTheRectangle", 1, false, Rect(5, 5, 70, 50), Rect(20, 20, 30, 20), Size { 4, -4 }, 4, 0 },
                      RectShadowRow { "ClipThroughTheShadow", 1, false, Rect(10, 10, 40, 30), Rect(0, 5, 56, 55), Size { 4, -4 }, 6, 0 },
                      RectShadowRow { "QuarterTurn", 1, false, Rect(20, 15, 40, 20), Rect(0, 0, 80, 60), Size { 4, -4 }, 4, M_PI / 2 },
                      RectShadowRow { "NoBlur", 1, false, Rect(10, 10, 40, 30), Rect(0, 0, 80, 60), Size { 4, -4 }, 0, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GraphicsContext, RectShadowAtAnAngleIsLeftToTheGeneralShadow)
{
    Image image = canvas(40, 40);
    GraphicsContext context(image);
    context.rotate(0.3);
    context.setShadow(Size { 2, -2 }, 3, gfx::Color(0, 0, 0, 1));
    EXPECT_FALSE(context.drawShadowOutsideRect(Rect(10, 10, 10, 10)));
}
