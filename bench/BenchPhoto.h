#pragma once

// What the benchmarks share: a private folder removed at exit and a photograph-like
// 24-megapixel test picture written into it as JPEG.

#include "Image.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace benchphoto {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A private folder named prefixXXXXXX in the temporary folder, removed with its contents.
struct Folder {
    std::string path;
    explicit Folder(const std::string& prefix)
    {
        path = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        if (!mkdtemp(path.data()))
            std::abort();
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Smooth light, texture and noise, kWidth × kHeight, written to folder/photo24mp.jpg.
inline std::string writePhoto(const std::string& folder)
{
    std::string file = folder + "/photo24mp.jpg";
    gfx::Image image(kWidth, kHeight, gfx::PixelFormat::RGBA8);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = image.mutableRow(y);
        for (int x = 0; x < kWidth; ++x) {
            double u = double(x) / kWidth, v = double(y) / kHeight;
            double texture = 20 * std::sin(x * 0.05) * std::cos(y * 0.037);
            int n = noise(rng);
            row[x * 4 + 0] = static_cast<uint8_t>(std::clamp(60 + 150 * u + texture + n, 0.0, 255.0));
            row[x * 4 + 1] = static_cast<uint8_t>(std::clamp(40 + 170 * (1 - v) + texture + n, 0.0, 255.0));
            row[x * 4 + 2] = static_cast<uint8_t>(std::clamp(90 + 100 * std::sin(3 * u + 2 * v) + n, 0.0, 255.0));
            row[x * 4 + 3] = 255;
        }
    }
    auto dest = gfx::ImageDestination::createWithFile(file, gfx::ImageType::JPEG);
    dest->addImage(image, {});
    if (!dest->finalize())
        std::abort();
    return file;
}

} // namespace benchphoto
