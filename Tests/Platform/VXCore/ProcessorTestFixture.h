#pragma once

#include "EngineTestSupport.h"
#include "VXIPEffectsProvider.h"
#include "VXKavoProcessor.h"

#include <gtest/gtest.h>

// A processor loaded with a synthetic picture written to a private folder.
class ProcessorTest : public ::testing::Test {
protected:
    void SetUp() override { base::RunLoop::main().removeAllWork(); }
    void TearDown() override { base::RunLoop::main().removeAllWork(); }

    std::shared_ptr<VXKavoProcessor> loadSynthetic(int width = 600, int height = 400)
    {
        std::string path = temp.file("synthetic.png");
        EXPECT_TRUE(enginetest::syntheticImage(width, height).writePNG(path));
        return load(path);
    }

    std::shared_ptr<VXKavoProcessor> load(const std::string& path, int* calls = nullptr)
    {
        auto p = VXKavoProcessor::create();
        int count = 0;
        bool done = false;
        p->loadImageFromURL(path, [&](auto image, auto) {
            ++count;
            done = true;
            loadedImage = image;
        });
        EXPECT_TRUE(enginetest::runUntil([&] { return done; }));
        if (calls)
            *calls = count;
        return p;
    }

    // Adds a filter from the catalogue to the active layer and sets parameters on it.
    std::shared_ptr<VXImageLayerProtocol> addFilter(VXKavoProcessor& p, const std::string& id,
                                                    std::map<std::string, double> values = {})
    {
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier(id, false);
        EXPECT_NE(filter, nullptr) << id;
        if (!filter)
            return nullptr;
        p.activeLayer()->addLayer(filter);
        for (auto& [key, value] : values) {
            auto param = filter->effects().front()->parameterWithIdentifier(key);
            EXPECT_NE(param, nullptr) << key;
            if (param)
                param->setValue(value);
        }
        return filter;
    }

    // A synchronous region render of the processor's current state.
    gfx::Image renderNow(VXKavoProcessor& p, const gfx::Rect& rect, const gfx::Size& size)
    {
        gfx::Image out;
        p.processImageRect(rect, size, false, [&](auto image, auto, auto, auto, auto) {
            if (image)
                out = image->CGImage();
        });
        return out;
    }

    enginetest::TempDir temp;
    std::shared_ptr<VXImageProtocol> loadedImage;
};
