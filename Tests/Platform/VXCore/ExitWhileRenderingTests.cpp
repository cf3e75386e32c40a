// A process that ends while renders are still running on the worker threads (a window
// closed and the application quit mid-render, or a test finished with a render under
// way) ends cleanly: what the renders read (the effect kernels, the colour tables, the
// curve cache) is never torn down under them.

#include "EngineTestSupport.h"
#include "Pipeline/VXRenderer.h"
#include "Pipeline/VXSourceImage.h"
#include "Pipeline/VXWorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace vxcore;

namespace {

RenderRecipe severalFilters()
{
    RenderRecipe recipe = enginetest::filterRecipe({ { "KAVOExposureEffect", "Exposure", 0.4 },
                                                     { "KAVOContrastEffect", "Contrast", 30 },
                                                     { "KAVOVignetteEffect", "Amount", 40 },
                                                     { "KAVOSharpenEffect", "Amount", 60 } });
    EffectSettings curve;
    curve.identifier = "KAVOCurveEffect";
    curve.lists["RGBCurve"] = { 0.5, 0.0, 0.0, 0.25, 0.2, 0.75, 0.82, 1.0, 1.0 };
    FilterRecipe curves;
    curves.effects.push_back(curve);
    recipe.layers[0].filters.push_back(curves);
    return recipe;
}

TEST(ExitWhileRendering, TheProcessEndsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto source = SourceImage::create(enginetest::syntheticImage(640, 480));
            static const auto& recipe = *new RenderRecipe(severalFilters()); // held, as a render job holds its recipe
            std::atomic<int> rendered { 0 };
            for (int t = 0; t < 4; ++t)
                std::thread([source, &rendered] {
                    for (;;) {
                        render(*source, {}, &recipe, {}, 640, 480, { gfx::PixelFormat::RGBA8, 0 });
                        rendered.fetch_add(1);
                    }
                }).detach();
            while (rendered.load() < 8)
                std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

std::atomic<bool> started { false };
std::atomic<bool> release { false };
std::atomic<bool> finished { false };
std::atomic<bool> later { false };

// The pool's background work (renders asked for by windows) ends before the process
// takes its statics down: the call made at the end of main returns only once the work
// running is done, and work asked for afterwards never starts.
TEST(ExitWhileRendering, BackgroundWorkEndsBeforeTheStatics)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WorkerPool& pool = WorkerPool::shared();
            pool.async([] {
                started.store(true);
                while (!release.load())
                    std::this_thread::yield();
                finished.store(true);
            });
            while (!started.load())
                std::this_thread::yield();
            std::thread([] { release.store(true); }).detach();
            WorkerPool::finishAsyncWork();
            if (!finished.load())
                std::_Exit(1);
            pool.async([] { later.store(true); });
            // Every worker passes through the queue at least once more.
            pool.parallelFor(pool.threadCount() * 8, [](size_t) { std::this_thread::yield(); });
            std::_Exit(later.load() ? 2 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
