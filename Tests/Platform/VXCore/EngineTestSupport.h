#pragma once

#include "Image.h"
#include "Pipeline/VXRenderer.h"
#include "RunLoop.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>

namespace enginetest {

// A private temporary folder, removed at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxcore-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        m_path = made ? made : "";
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A recipe of one layer whose filters each set one value of one effect, in order.
inline vxcore::RenderRecipe filterRecipe(std::initializer_list<std::tuple<const char*, const char*, double>> filters)
{
    vxcore::RenderRecipe recipe;
    vxcore::LayerRecipe layer;
    for (auto [id, key, value] : filters) {
        vxcore::FilterRecipe filter;
        vxcore::EffectSettings s;
        s.identifier = id;
        s.values[key] = value;
        filter.effects.push_back(s);
        layer.filters.push_back(filter);
    }
    recipe.layers.push_back(layer);
    return recipe;
}

// Smooth colour ramps (no detail finer than a few pixels), so differently sampled renders
// of the same region agree closely.
inline gfx::Image syntheticImage(int width, int height)
{
    gfx::Image image(width, height, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.mutableRow(y);
        for (int x = 0; x < width; ++x) {
            double u = double(x) / width, v = double(y) / height;
            row[x * 4 + 0] = static_cast<uint8_t>(255 * u);
            row[x * 4 + 1] = static_cast<uint8_t>(255 * v);
            row[x * 4 + 2] = static_cast<uint8_t>(127.5 + 127.5 * std::sin(6.0 * u + 4.0 * v));
            row[x * 4 + 3] = 255;
        }
    }
    return image;
}

// Runs the main loop until done() holds (the engine's completions arrive through it), for
// at most a generous bound so a lost completion fails instead of hanging.
inline bool runUntil(const std::function<bool()>& done, double limitSeconds = 60)
{
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
        base::RunLoop::main().runFor(0.002);
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > limitSeconds)
            return false;
    }
    // Anything the completions posted in turn.
    base::RunLoop::main().runUntilIdle();
    return true;
}

// Mean absolute difference of two images of one size, in 8-bit levels per channel.
inline double meanDifference(const gfx::Image& a, const gfx::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            gfx::Color p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    return sum * 255.0 / (3.0 * a.pixelWidth() * a.pixelHeight());
}

} // namespace enginetest
