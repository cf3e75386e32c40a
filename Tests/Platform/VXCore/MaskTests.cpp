#include "ProcessorTestFixture.h"
#include "RowName.h"

#include "Pipeline/VXMaskBuffer.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "VXLayerMask.h"
#include "VXMaskClipboard.h"

#include <cmath>

namespace {

struct DabCase {
    double distance, radius, softness, expected;
};

class DabCoverage : public ::testing::TestWithParam<DabCase> { };

TEST_P(DabCoverage, FallsOffAsTheSoftnessSays)
{
    const DabCase c = GetParam();
    EXPECT_NEAR(vxcore::dabCoverage(c.distance, c.radius, c.softness), c.expected, 1e-6)
        << "d=" << c.distance << " r=" << c.radius << " s=" << c.softness;
}

INSTANTIATE_TEST_SUITE_P(Brush, DabCoverage,
                         ::testing::Values(
                             // Hard brush: solid to a one-pixel rim.
                             DabCase { 0, 10, 0, 1.0 }, DabCase { 9, 10, 0, 1.0 }, DabCase { 9.5, 10, 0, 0.5 },
                             DabCase { 10, 10, 0, 0.0 }, DabCase { 12, 10, 0, 0.0 },
                             // Fully soft: smooth from the centre to the rim.
                             DabCase { 0, 10, 100, 1.0 }, DabCase { 2.5, 10, 100, 0.84375 }, DabCase { 5, 10, 100, 0.5 },
                             DabCase { 7.5, 10, 100, 0.15625 }, DabCase { 10, 10, 100, 0.0 },
                             // Half soft: solid inside half the radius.
                             DabCase { 5, 10, 50, 1.0 }, DabCase { 7.5, 10, 50, 0.5 },
                             // Nothing for a brush without size.
                             DabCase { 0, 0, 50, 0.0 }),
                         [](const auto& info) {
                             const DabCase& c = info.param;
                             return solvane_test::rowName("distance", c.distance, "_radius", c.radius, "_softness", c.softness);
                         });

TEST(MaskBuffer, DabsPaintAndEraseByOpacity)
{
    vxcore::MaskBuffer buffer(40, 40, 0.0f);
    vxcore::applyDab(buffer, 20, 20, 10, 0.5, 0, false);
    EXPECT_NEAR(buffer.at(20, 20), 0.5, 1e-6); // centre: the opacity
    EXPECT_NEAR(buffer.at(25, 20), 0.5, 1e-6);
    EXPECT_EQ(buffer.at(31, 20), 0.0f); // outside the radius
    vxcore::applyDab(buffer, 20, 20, 10, 0.5, 0, false);
    EXPECT_NEAR(buffer.at(20, 20), 0.75, 1e-6); // a second dab covers half of what is left
    vxcore::applyDab(buffer, 20, 20, 10, 1.0, 0, true);
    EXPECT_EQ(buffer.at(20, 20), 0.0f);
}

class MaskTest : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        VXHistoryManager::setHistoryRootDirectory(temp.file("History"));
        VXMaskClipboard::setHooks({});
        VXMaskClipboard::clear();
    }
    void TearDown() override
    {
        VXHistoryManager::setHistoryRootDirectory({});
        VXMaskClipboard::clear();
        ProcessorTest::TearDown();
    }
    // A processor whose base layer brightens strongly, so a mask shows in renders.
    std::shared_ptr<VXKavoProcessor> brightened(int w = 80, int h = 40)
    {
        auto p = loadSynthetic(w, h);
        filter = addFilter(*p, "KAVOExposureEffect", { { "Exposure", 2.0 } });
        return p;
    }
    static double luminance(const gfx::Image& image, int x, int y)
    {
        gfx::Color c = image.pixel(x, y);
        return (c.red() + c.green() + c.blue()) / 3;
    }
    std::shared_ptr<VXImageLayerProtocol> filter;
};

} // namespace

TEST_F(MaskTest, StrokeLaysSpacedDabsAndRendersOnlyWherePainted)
{
    auto p = brightened();
    const gfx::Image plain = renderNow(*p, {}, { 80, 40 });
    auto mask = filter->mask();
    EXPECT_TRUE(mask->isMaskEmpty());
    EXPECT_FALSE(filter->hasMask());
    // A stroke along the left half, middle height; radius 0.2 of the 40-pixel side.
    mask->beginStroke();
    EXPECT_TRUE(mask->strokeInProgress());
    mask->updateAtRelativePoint({ 0.1, 0.5 }, 0.2, 100, 0);
    mask->updateAtRelativePoint({ 0.4, 0.5 }, 0.2, 100, 0);
    mask->endStroke();
    EXPECT_FALSE(mask->strokeInProgress());
    EXPECT_TRUE(filter->hasMask());
    auto buffer = mask->buffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->width(), 80);
    // Covered all along the path (spaced dabs leave no gaps), untouched far away.
    for (int x = 8; x <= 32; ++x)
        EXPECT_NEAR(buffer->at(x, 20), 1.0, 1e-6) << x;
    EXPECT_EQ(buffer->at(70, 20), 0.0f);
    EXPECT_EQ(buffer->at(20, 2), 0.0f);

    const gfx::Image masked = renderNow(*p, {}, { 80, 40 });
    EXPECT_NEAR(luminance(masked, 20, 20), luminance(plain, 20, 20), 0.02);
    EXPECT_LT(luminance(masked, 70, 20) + 0.1, luminance(plain, 70, 20));

    // Half opacity: overlapping dabs of one stroke never exceed it.
    mask->clearMask();
    mask->beginStroke();
    for (int i = 0; i <= 10; ++i)
        mask->updateAtRelativePoint({ 0.5 + i * 0.001, 0.5 }, 0.2, 50, 0);
    mask->endStroke();
    EXPECT_NEAR(mask->buffer()->at(40, 20), 0.5, 1e-5);
    // Erasing takes coverage away.
    mask->setEraseMode(true);
    mask->beginStroke();
    mask->updateAtRelativePoint({ 0.5, 0.5 }, 0.1, 100, 0);
    mask->endStroke();
    EXPECT_EQ(mask->buffer()->at(40, 20), 0.0f);
}

// A stroke lifted between presses: each press is a step, the next press starts its own path
// and does not pile up on what the stroke covers; ending or cancelling it keeps the steps.
TEST_F(MaskTest, LiftedStrokeGoesOnAsOneStrokeWithAStepPerPress)
{
    auto p = brightened();
    auto history = std::make_shared<VXHistoryManager>();
    p->setHistoryManager(history);
    auto mask = filter->mask();
    const int level = history->currentLevelOfHistory();
    // Press one: half opacity, along the middle of the left part (pixels 8 to 24 at row 20).
    mask->beginStroke();
    mask->updateAtRelativePoint({ 0.1, 0.5 }, 0.05, 50, 0);
    mask->updateAtRelativePoint({ 0.3, 0.5 }, 0.05, 50, 0);
    mask->liftStroke();
    EXPECT_TRUE(mask->strokeInProgress());
    EXPECT_EQ(history->currentLevelOfHistory(), level + 1);
    mask->liftStroke(); // nothing painted since: no step
    EXPECT_EQ(history->currentLevelOfHistory(), level + 1);
    // Press two: down column 16, across press one.
    mask->updateAtRelativePoint({ 0.2, 0.9 }, 0.05, 50, 0);
    mask->updateAtRelativePoint({ 0.2, 0.1 }, 0.05, 50, 0);
    mask->liftStroke();
    EXPECT_EQ(history->currentLevelOfHistory(), level + 2);
    auto buffer = mask->buffer();
    EXPECT_NEAR(buffer->at(16, 20), 0.5, 1e-5) << "where the presses cross: as one stroke";
    EXPECT_NEAR(buffer->at(16, 30), 0.5, 1e-5);
    for (int row : { 12, 28 })
        EXPECT_EQ(buffer->at(20, row), 0.0f) << "no line joins press two to where press one left";

    // A third press that is cancelled goes back to the second press's end, not before the first.
    mask->updateAtRelativePoint({ 0.5, 0.5 }, 0.1, 100, 0);
    EXPECT_GT(mask->buffer()->at(40, 20), 0.9f);
    mask->cancelStroke();
    EXPECT_FALSE(mask->strokeInProgress());
    EXPECT_EQ(mask->buffer()->at(40, 20), 0.0f);
    EXPECT_NEAR(mask->buffer()->at(16, 30), 0.5, 1e-5);
    EXPECT_EQ(history->currentLevelOfHistory(), level + 2);

    // Ending a lifted stroke adds no step; undo goes back one press at a time.
    mask->beginStroke();
    mask->updateAtRelativePoint({ 0.5, 0.5 }, 0.1, 100, 0);
    mask->liftStroke();
    mask->endStroke();
    EXPECT_EQ(history->currentLevelOfHistory(), level + 3);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(p->layers()[0]->subLayers()[0]->mask()->buffer()->at(40, 20), 0.0f);
    ASSERT_TRUE(history->undo());
    auto first = p->layers()[0]->subLayers()[0]->mask()->buffer();
    EXPECT_NEAR(first->at(16, 20), 0.5, 1e-5);
    EXPECT_EQ(first->at(16, 30), 0.0f);
}

TEST_F(MaskTest, GradientsPolygonAndWholeMaskOperations)
{
    auto p = brightened();
    auto mask = filter->mask();
    // Linear: covered below the horizontal line through the middle.
    mask->generateGradientWithBlend(0.1, { 0.5, 0.5 }, 0.0, true, false);
    mask->cancelStroke();
    EXPECT_TRUE(mask->isMaskEmpty());
    mask->generateGradientWithBlend(0.1, { 0.5, 0.5 }, 0.0, true, false);
    mask->applyGradient();
    auto b = mask->buffer();
    EXPECT_NEAR(b->at(10, 38), 1.0, 1e-6); // bottom rows (y up: low y)
    EXPECT_NEAR(b->at(10, 1), 0.0, 1e-6);
    EXPECT_NEAR(b->at(10, 19) + b->at(10, 20), 1.0, 0.05); // symmetric about the line
    // Subtracting the same gradient takes it away again.
    mask->generateGradientWithBlend(0.1, { 0.5, 0.5 }, 0.0, false, true);
    mask->finishDrawing();
    EXPECT_LT(mask->buffer()->at(10, 38), 1e-6);

    // Radial: full inside the inner radius, nothing outside the outer one; inverted swaps.
    mask->clearMask();
    mask->generateRadialGradientWithPoint({ 0.5, 0.5 }, 0.0, 0.2, 0.4, 1.0, false, false);
    mask->applyGradient();
    EXPECT_NEAR(mask->buffer()->at(40, 20), 1.0, 1e-6);
    EXPECT_NEAR(mask->buffer()->at(2, 2), 0.0, 1e-6);
    mask->clearMask();
    mask->generateRadialGradientWithPoint({ 0.5, 0.5 }, 0.0, 0.2, 0.4, 1.0, true, false);
    mask->applyGradient();
    EXPECT_NEAR(mask->buffer()->at(40, 20), 0.0, 1e-6);

    // A tilted, non-round ellipse lies as the radial control draws it: the radius is the
    // horizontal semi-axis, the aspect ratio the vertical over the horizontal one, and the
    // rotation turns it anticlockwise (y up). Pixels as (column, row from the top).
    struct EllipseProbe {
        double rotation, aspect;
        int x, y;
        bool inside;
    };
    const double pi = std::acos(-1.0);
    for (const EllipseProbe& probe : {
             EllipseProbe { 0, 2, 40, 9, true },        // 10.5 up: inside the tall ellipse
             EllipseProbe { 0, 2, 51, 19, false },      // 11.5 right: beyond its 8-pixel width
             EllipseProbe { pi / 4, 0.5, 47, 12, true }, // up and right, along the long axis
             EllipseProbe { pi / 4, 0.5, 32, 12, false }, // up and left, across it
             EllipseProbe { -pi / 4, 0.5, 32, 12, true },
             EllipseProbe { -pi / 4, 0.5, 47, 12, false },
         }) {
        SCOPED_TRACE(testing::Message() << "rotation " << probe.rotation << " aspect " << probe.aspect << " at " << probe.x
                                        << "," << probe.y);
        mask->clearMask();
        const double radius = probe.aspect > 1 ? 0.15 : 0.3; // of the shorter side, 40
        mask->generateRadialGradientWithPoint({ 0.5, 0.5 }, probe.rotation, radius, radius * 1.2, probe.aspect, false, false);
        mask->applyGradient();
        EXPECT_NEAR(mask->buffer()->at(probe.x, probe.y), probe.inside ? 1.0 : 0.0, 1e-6);
    }

    // Invert, fill, clear, density and feather.
    mask->fillMask();
    EXPECT_EQ(mask->buffer()->at(5, 5), 1.0f);
    mask->invertMask();
    EXPECT_TRUE(mask->inverted());
    EXPECT_EQ(std::static_pointer_cast<VXLayerMask>(mask)->effectiveBuffer()->at(5, 5), 0.0f);
    mask->setInverted(false, true);
    mask->setDensity(40);
    EXPECT_NEAR(std::static_pointer_cast<VXLayerMask>(mask)->effectiveBuffer()->at(5, 5), 0.4, 1.0 / vxcore::MaskBuffer::kFull); // within one stored step
    mask->setDensity(100);
    mask->clearMaskWithNextDelete(false);
    EXPECT_TRUE(mask->isMaskEmpty());
    mask->beginStroke();
    mask->updateAtRelativePoint({ 0.5, 0.5 }, 0.1, 100, 0);
    mask->endStroke();
    const float hardEdge = mask->buffer()->at(40, 26);
    mask->setFeather(500);
    auto feathered = std::static_pointer_cast<VXLayerMask>(mask)->effectiveBuffer();
    EXPECT_LT(feathered->at(40, 20), 1.0f);
    EXPECT_NE(feathered->at(40, 26), hardEdge);

    // Polygon: a triangle in image pixels (y up) becomes a new mask through the callback.
    std::shared_ptr<VXMaskProtocol> polygon;
    mask->generatePolygon({ { 0, 0 }, { 80, 0 }, { 0, 40 } }, { 80, 40 }, {}, [&](auto m) {
        polygon = m;
        return true;
    });
    base::RunLoop::main().runUntilIdle();
    ASSERT_NE(polygon, nullptr);
    EXPECT_NEAR(polygon->buffer()->at(5, 35), 1.0, 1e-6);  // bottom left corner
    EXPECT_NEAR(polygon->buffer()->at(75, 5), 0.0, 1e-6);  // top right
    auto united = polygon->unionMask(mask->getMask());
    EXPECT_NEAR(united->buffer()->at(40, 20), 1.0, 1e-6);
    filter->applyMask(polygon, nullptr);
    EXPECT_NEAR(filter->mask()->buffer()->at(5, 35), 1.0, 1e-6);
    filter->applyMask(nullptr, nullptr);
    EXPECT_FALSE(filter->hasMask());
}

TEST_F(MaskTest, PreviewsOverlayLuminosityAndClipboard)
{
    auto p = brightened();
    auto mask = filter->mask();
    p->setEditedLayer(filter);
    int previews = 0, maskPreviews = 0, lowRes = 0;
    bool allOnMain = true;
    mask->setRoi({});
    mask->setSize({ 40, 20 });
    mask->setUpdatePreviewCallback([&](auto image, auto, auto size, auto) {
        ++previews;
        allOnMain = allOnMain && base::RunLoop::main().isMainThread();
        EXPECT_NE(image, nullptr);
        EXPECT_EQ(size, gfx::Size(40, 20));
    });
    mask->setUpdateMaskPreviewCallback([&](auto image, auto, auto, auto) {
        ++maskPreviews;
        ASSERT_NE(image, nullptr);
        // The stroke covers the middle of the preview.
        EXPECT_GT(image->CGImage().pixel(20, 10).red(), 0.9);
        EXPECT_LT(image->CGImage().pixel(1, 1).red(), 0.1);
    });
    mask->setUpdateLowResMaskPreviewCallback([&](auto, auto, auto, auto) { ++lowRes; });
    mask->beginStroke();
    for (int i = 0; i < 5; ++i)
        mask->updateAtRelativePoint({ 0.5 + i * 0.01, 0.5 }, 0.2, 100, 0);
    mask->endStroke();
    ASSERT_TRUE(enginetest::runUntil([&] { return previews > 0 && maskPreviews > 0; }));
    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(previews, 1); // one per turn of the main loop, not one per dab
    EXPECT_EQ(lowRes, 1);

    // With showMask the mask is tinted red over the picture.
    const gfx::Image plain = renderNow(*p, {}, { 80, 40 });
    p->setShowMask(true);
    const gfx::Image shown = renderNow(*p, {}, { 80, 40 });
    EXPECT_LT(shown.pixel(40, 20).green(), plain.pixel(40, 20).green() * 0.9); // covered: tinted
    EXPECT_EQ(shown.pixel(2, 2), plain.pixel(2, 2));                          // uncovered: as it was
    p->setShowMask(false);

    // Copy and paste between layers through the clipboard.
    EXPECT_FALSE(p->canReadMaskFromPasteboard());
    ASSERT_TRUE(p->copyMask());
    EXPECT_TRUE(p->canReadMaskFromPasteboard());
    auto other = addFilter(*p, "KAVOContrastEffect");
    ASSERT_TRUE(p->pasteMaskToLayer(other));
    EXPECT_TRUE(other->mask()->buffer()->isEqual(*mask->buffer()));
    // Bytes that are not a mask are refused.
    VXMaskClipboard::writeMaskBytes({ 1, 2, 3 });
    EXPECT_FALSE(p->canReadMaskFromPasteboard());
    EXPECT_FALSE(p->pasteMask());

    // Luminosity: bright where the picture is bright.
    std::shared_ptr<VXLayerMaskProtocol> lum;
    p->obtainLuminosityMask([&](auto m) { lum = m; });
    base::RunLoop::main().runUntilIdle();
    ASSERT_NE(lum, nullptr);
    EXPECT_EQ(lum->size(), gfx::Size(80, 40));
    EXPECT_GT(lum->buffer()->at(79, 39), lum->buffer()->at(0, 0));
    auto grey = mask->getMaskImageWithBackgroundColor({ 0, 0, 0, 1 }, { 1, 1, 1, 1 }, { 40, 40 });
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->size(), gfx::Size(40, 20));
}

TEST_F(MaskTest, MaskStaysOnThePictureWhenItIsTurned)
{
    auto p = brightened(80, 40);
    auto mask = filter->mask();
    // Cover the left half of the stored picture.
    mask->generatePolygon({ { 0, 0 }, { 40, 0 }, { 40, 40 }, { 0, 40 } }, { 80, 40 }, {}, [&](auto m) {
        filter->applyMask(m, nullptr);
        return true;
    });
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(filter->hasMask());
    EXPECT_EQ(filter->mask()->buffer()->at(10, 20), 1.0f);
    EXPECT_EQ(filter->mask()->buffer()->at(70, 20), 0.0f);
    // Each side as the filter alone gives it, or as the picture without it.
    auto check = [&](const gfx::Size& size, gfx::Point covered, gfx::Point uncovered) {
        const gfx::Image masked = renderNow(*p, {}, size);
        filter->setMaskEnabled(false);
        const gfx::Image full = renderNow(*p, {}, size);
        filter->setEnabled(false);
        const gfx::Image none = renderNow(*p, {}, size);
        filter->setEnabled(true);
        filter->setMaskEnabled(true);
        EXPECT_NEAR(luminance(masked, covered.x, covered.y), luminance(full, covered.x, covered.y), 0.01);
        EXPECT_NEAR(luminance(masked, uncovered.x, uncovered.y), luminance(none, uncovered.x, uncovered.y), 0.01);
        EXPECT_GT(luminance(full, uncovered.x, uncovered.y), luminance(none, uncovered.x, uncovered.y) + 0.05);
    };
    check({ 80, 40 }, { 10, 20 }, { 70, 20 });
    p->rotateFlip(1); // turn right: the stored left half is now on top (image rows from the top)
    check({ 40, 80 }, { 20, 10 }, { 20, 70 });
}

// --- A mask on the clipboard: any program may have put the bytes there

namespace {

using vxcore::MaskBuffer;

std::shared_ptr<VXLayerMask> maskOf(const std::shared_ptr<MaskBuffer>& buffer)
{
    auto mask = VXLayerMask::create({ double(buffer->width()), double(buffer->height()) });
    base::Value state = mask->stateDictionary();
    state.set("Buffer", base::Value(std::static_pointer_cast<base::Object>(buffer)));
    mask->restoreState(state);
    return mask;
}

// A mask of the given size covering its left half (rows of more than one value, so its
// tiles are stored packed, not as one value each).
std::shared_ptr<MaskBuffer> leftHalf(int w, int h)
{
    auto buffer = std::make_shared<MaskBuffer>(w, h, 0.0f);
    std::vector<float> row(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
        row[static_cast<size_t>(x)] = x < w / 2 ? 1.0f : 0.0f;
    for (int y = 0; y < h; ++y)
        buffer->writeRow(y, 0, w, row.data());
    buffer->compact();
    return buffer;
}

// The tiled form made by hand, as another program could: the header, then one fully
// covered tile entry per tile. About three bytes per 16 384 pixels claimed.
std::vector<uint8_t> handMadeTiledMask(int32_t w, int32_t h)
{
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n) { out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    put("VXMASK2", 8);
    const uint8_t inverted = 0, nameLength = 0;
    const double density = 100, feather = 0;
    const uint16_t tileSize = MaskBuffer::kTileSize;
    put(&w, 4);
    put(&h, 4);
    put(&inverted, 1);
    put(&density, 8);
    put(&feather, 8);
    put(&tileSize, 2);
    put(&nameLength, 1);
    const size_t tiles = size_t((w + MaskBuffer::kTileSize - 1) / MaskBuffer::kTileSize)
                       * size_t((h + MaskBuffer::kTileSize - 1) / MaskBuffer::kTileSize);
    const uint8_t entry[3] = { 0, uint8_t(MaskBuffer::kFull & 0xff), uint8_t(MaskBuffer::kFull >> 8) };
    out.reserve(out.size() + tiles * 3);
    for (size_t i = 0; i < tiles; ++i)
        out.insert(out.end(), entry, entry + 3);
    return out;
}

struct ClipboardCase {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    bool offered; // what validation answers for the Paste Mask item and button
    bool pastes;
    // Coverage of the pasted mask on the 80 x 40 picture, left and right; unused when refused.
    float left = 0, right = 0;
};

class ClipboardMask : public MaskTest, public ::testing::WithParamInterface<ClipboardCase> {
protected:
    void TearDown() override
    {
        VXMaskClipboard::setHooks({});
        MaskTest::TearDown();
    }
};

TEST_P(ClipboardMask, IsOfferedAndPastedOnlyWhenReadable)
{
    const ClipboardCase& c = GetParam();
    auto p = brightened(80, 40);
    // The layer's own mask covers the right half; a refused paste leaves it as it is.
    auto right = std::make_shared<MaskBuffer>(80, 40, 0.0f);
    for (int y = 0; y < 40; ++y)
        for (int x = 40; x < 80; ++x)
            right->set(x, y, 1.0f);
    filter->applyMask(maskOf(right), nullptr);
    const auto before = filter->mask()->buffer();
    ASSERT_NE(before, nullptr);

    // The clipboard as the application connects it: whatever another program put there.
    const std::vector<uint8_t> clipboard = c.bytes();
    VXMaskClipboard::setHooks({ [](const std::string&, const std::vector<uint8_t>&) { return false; },
                                [&](const std::string&) { return std::optional<std::vector<uint8_t>>(clipboard); } });

    EXPECT_EQ(p->canReadMaskFromPasteboard(), c.offered);
    EXPECT_EQ(p->pasteMaskToLayer(filter), c.pastes);
    auto after = filter->mask()->buffer();
    ASSERT_NE(after, nullptr);
    if (!c.pastes) {
        EXPECT_TRUE(after == before) << "the layer's mask changed";
        return;
    }
    // Pasted at the picture's size, resampled where the mask was of another one.
    EXPECT_EQ(after->width(), 80);
    EXPECT_EQ(after->height(), 40);
    EXPECT_NEAR(after->at(10, 20), c.left, 1e-3);
    EXPECT_NEAR(after->at(70, 20), c.right, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Mask, ClipboardMask,
    ::testing::Values(
        ClipboardCase { "CopiedFromThisPicture", [] { return maskOf(leftHalf(80, 40))->serializedBytes(); }, true, true, 1, 0 },
        ClipboardCase { "CopiedFromALargerPicture", [] { return maskOf(leftHalf(300, 150))->serializedBytes(); }, true, true, 1, 0 },
        ClipboardCase { "CopiedFromASmallerPicture", [] { return maskOf(leftHalf(20, 10))->serializedBytes(); }, true, true, 1, 0 },
        // 20 000 x 10 000: as many pixels as the largest picture the engine opens.
        ClipboardCase { "AsLargeAsTheLargestPicture", [] { return handMadeTiledMask(20000, 10000); }, true, true, 1, 1 },
        // One row more, and the largest sides the tiled form can say (12 MB for 68 gigapixels).
        ClipboardCase { "LargerThanTheLargestPicture", [] { return handMadeTiledMask(20000, 10001); }, false, false },
        ClipboardCase { "LargestSidesTheFormCanSay", [] { return handMadeTiledMask(262144, 262144); }, false, false },
        ClipboardCase { "CutShortInTheHeader",
                        [] {
                            auto bytes = maskOf(leftHalf(80, 40))->serializedBytes();
                            bytes.resize(20);
                            return bytes;
                        },
                        false, false },
        // The header reads well; the damage shows only when the pixels are read on paste.
        ClipboardCase { "CutShortInThePixels",
                        [] {
                            auto bytes = maskOf(leftHalf(300, 150))->serializedBytes();
                            bytes.resize(bytes.size() - 10);
                            return bytes;
                        },
                        true, false },
        ClipboardCase { "WrongMagic",
                        [] {
                            auto bytes = maskOf(leftHalf(80, 40))->serializedBytes();
                            bytes[6] = '9';
                            return bytes;
                        },
                        false, false },
        // Builds on an earlier mask file, which the clipboard does not bring along.
        ClipboardCase { "NamesAnEarlierMask",
                        [] {
                            auto mask = maskOf(leftHalf(80, 40));
                            return mask->serializedBytes(mask->buffer().get(), "earlier");
                        },
                        false, false }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
