// Previews re-rendered after a change take their sampled source pixels from the picture's
// sampling cache: the result must be exactly what a render of a fresh picture (nothing
// kept) gives, whatever the frame, and full-size renders must keep nothing.

#include "EngineTestSupport.h"
#include "Pipeline/VXRenderer.h"
#include "Pipeline/VXSamplingCache.h"
#include "Pipeline/VXSourceImage.h"
#include "RowName.h"

#include <gtest/gtest.h>

using namespace vxcore;

namespace {

RenderRecipe contrastAndSharpen(double contrast)
{
    return enginetest::filterRecipe({ { "KAVOContrastEffect", "Contrast", contrast }, { "KAVOSharpenEffect", "Amount", 70.0 } });
}

struct FrameCase {
    const char* name;
    int orientation;
    gfx::Rect crop;
    double rotation;
    int outWidth, outHeight;
};

class SamplingCacheTest : public ::testing::TestWithParam<FrameCase> { };

TEST_P(SamplingCacheTest, RenderAfterAChangeEqualsAFreshRender)
{
    const FrameCase& c = GetParam();
    const gfx::Image picture = enginetest::syntheticImage(900, 600);
    auto cached = SourceImage::create(picture);
    FrameGeometry frame;
    frame.orientation = c.orientation;
    frame.cropRect = c.crop;
    frame.rotation = c.rotation;
    const OutputOptions output;

    // The first render fills the cache, the second (another contrast) reads from it.
    const RenderRecipe before = contrastAndSharpen(20), after = contrastAndSharpen(-35);
    render(*cached, frame, &before, {}, c.outWidth, c.outHeight, output);
    EXPECT_GT(cached->samplingCache().byteCount(), 0u);
    const gfx::Image again = render(*cached, frame, &after, {}, c.outWidth, c.outHeight, output);

    auto fresh = SourceImage::create(picture);
    const gfx::Image expected = render(*fresh, frame, &after, {}, c.outWidth, c.outHeight, output);
    EXPECT_TRUE(again.hasSamePixels(expected));
    // A region of the same render is a different mapping: sampled afresh, still right.
    const gfx::Rect region(10, 20, 200, 100);
    const gfx::Image part = render(*cached, frame, &after, region, 100, 50, output);
    EXPECT_TRUE(part.hasSamePixels(render(*SourceImage::create(picture), frame, &after, region, 100, 50, output)));
}

// A render of part of the picture at the preview's scale maps its tiles as the preview does,
// but its last tiles in a row or column are cut shorter: kept tiles of the other size are
// never read past their end, and both renders stay exactly what a fresh picture gives.
TEST(SamplingCache, APartAtTheSameScaleIsRightWhateverRanFirst)
{
    const gfx::Image picture = enginetest::syntheticImage(900, 600);
    const RenderRecipe recipe = contrastAndSharpen(20), other = contrastAndSharpen(-35);
    const OutputOptions output;
    const FrameGeometry frame;
    const gfx::Rect parts[] = { gfx::Rect(0, 0, 610, 410), gfx::Rect(0, 190, 610, 410), gfx::Rect(0, 0, 530, 600) };
    for (const gfx::Rect& part : parts) {
        const int w = static_cast<int>(part.width() / 2), h = static_cast<int>(part.height() / 2);
        auto fresh = [&](const RenderRecipe& r, const gfx::Rect& roi, int ow, int oh) {
            return render(*SourceImage::create(picture), frame, &r, roi, ow, oh, output);
        };
        // The whole picture first, then the part over its kept tiles; and the other way round.
        auto cached = SourceImage::create(picture);
        render(*cached, frame, &recipe, {}, 450, 300, output);
        EXPECT_TRUE(render(*cached, frame, &other, part, w, h, output).hasSamePixels(fresh(other, part, w, h)));
        auto reversed = SourceImage::create(picture);
        render(*reversed, frame, &recipe, part, w, h, output);
        EXPECT_TRUE(render(*reversed, frame, &other, {}, 450, 300, output).hasSamePixels(fresh(other, {}, 450, 300)));
    }
}

// Kept tiles are read where they are by whatever comes first over them: a per-pixel
// filter, a filter that reads neighbours, a blend at part strength, the clipping display
// alone or no recipe at all. Each reads them again unchanged in the next render.
TEST_P(SamplingCacheTest, EveryFirstStepReadsTheKeptTilesUnchanged)
{
    const FrameCase& c = GetParam();
    const gfx::Image picture = enginetest::syntheticImage(900, 600);
    FrameGeometry frame;
    frame.orientation = c.orientation;
    frame.cropRect = c.crop;
    frame.rotation = c.rotation;
    const OutputOptions output;
    RenderRecipe halfFilter = enginetest::filterRecipe({ { "KAVOContrastEffect", "Contrast", 40.0 } });
    halfFilter.layers[0].filters[0].amount = 0.5;
    RenderRecipe halfLayer = contrastAndSharpen(30);
    halfLayer.layers[0].amount = 0.5;
    RenderRecipe clipping;
    clipping.showHotPixels = clipping.showColdPixels = true;
    const RenderRecipe sharpenAlone = enginetest::filterRecipe({ { "KAVOSharpenEffect", "Amount", 70.0 } });
    struct RecipeCase {
        const char* name;
        const RenderRecipe* recipe;
    };
    for (const RecipeCase& r : { RecipeCase { "sharpen alone", &sharpenAlone }, RecipeCase { "filter at half strength", &halfFilter },
                                 RecipeCase { "layer at half strength", &halfLayer }, RecipeCase { "clipping shown", &clipping },
                                 RecipeCase { "no recipe", nullptr } }) {
        SCOPED_TRACE(r.name);
        auto cached = SourceImage::create(picture);
        const gfx::Image first = render(*cached, frame, r.recipe, {}, c.outWidth, c.outHeight, output);
        ASSERT_GT(cached->samplingCache().byteCount(), 0u);
        const gfx::Image second = render(*cached, frame, r.recipe, {}, c.outWidth, c.outHeight, output);
        const gfx::Image third = render(*cached, frame, r.recipe, {}, c.outWidth, c.outHeight, output);
        EXPECT_TRUE(first.hasSamePixels(second));
        EXPECT_TRUE(first.hasSamePixels(third));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SamplingCacheTest,
    ::testing::Values(FrameCase { "reduced", 1, {}, 0, 450, 300 },
                      FrameCase { "full_size", 1, {}, 0, 900, 600 },
                      FrameCase { "turned_quarter", 6, {}, 0, 200, 300 },
                      FrameCase { "cropped_rotated", 1, gfx::Rect(100, 80, 500, 400), 0.3, 250, 200 }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

TEST(SamplingCache, KeepsPreviewSizesOnlyAndTheLatestFew)
{
    auto source = SourceImage::create(enginetest::syntheticImage(64, 64));
    SamplingCache& cache = source->samplingCache();
    SamplingCache::Key key;
    EXPECT_EQ(cache.entryFor(key, SamplingCache::kMaximumPixels + 1), nullptr);
    auto first = cache.entryFor(key, 100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.entryFor(key, 100), first);
    for (size_t i = 1; i <= SamplingCache::kEntries; ++i) {
        SamplingCache::Key other;
        other.margin = static_cast<int>(i);
        cache.entryFor(other, 100);
    }
    // The first one was the oldest and is gone: asking again makes a new, empty entry.
    auto again = cache.entryFor(key, 100);
    EXPECT_NE(again, first);
    EXPECT_EQ(again->find(0, 0), nullptr);
}

} // namespace
