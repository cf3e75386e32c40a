#pragma once

#include "Image.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "TestPaths.h"

namespace imageiotest {

// Sorted file names in a folder of the shared test data.
inline std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(testpaths::testdata(folder), error))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A test name made from a file name.
inline std::string nameForFile(const std::string& file)
{
    std::string name;
    for (char c : file) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name;
}

// Mean and largest absolute difference of the colour channels, in units of the
// 8-bit scale (0..255), of two images of the same size in any formats. With
// ignoreCentre, the middle of the picture (the central 40% of each side) is left out.
struct Difference {
    double mean = 1e9;
    double max = 1e9;
};

inline Difference difference(const gfx::Image& a, const gfx::Image& b, bool ignoreCentre = false)
{
    Difference d;
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight() || a.isEmpty()) return d;
    const gfx::Image fa = a.converted(gfx::PixelFormat::RGBAFloat32);
    const gfx::Image fb = b.converted(gfx::PixelFormat::RGBAFloat32);
    double sum = 0, max = 0;
    size_t n = 0;
    for (int y = 0; y < fa.pixelHeight(); ++y) {
        const float* ra = fa.rowFloat(y);
        const float* rb = fb.rowFloat(y);
        for (int x = 0; x < fa.pixelWidth(); ++x) {
            const bool centre = x * 10 >= fa.pixelWidth() * 3 && x * 10 < fa.pixelWidth() * 7 &&
                                y * 10 >= fa.pixelHeight() * 3 && y * 10 < fa.pixelHeight() * 7;
            if (ignoreCentre && centre) continue;
            for (int c = 0; c < 3; ++c) {
                const double diff = std::fabs(double(ra[x * 4 + c]) - double(rb[x * 4 + c])) * 255.0;
                sum += diff;
                max = std::max(max, diff);
                ++n;
            }
        }
    }
    d.mean = sum / double(n);
    d.max = max;
    return d;
}

// Pearson correlation of the luminance of two images of the same size, the middle left
// out as in difference(): near 1 for the same scene even when tones differ, far lower
// for a turned or mirrored one.
inline double correlation(const gfx::Image& a, const gfx::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight() || a.isEmpty()) return -1;
    std::vector<double> la, lb;
    for (int y = 0; y < a.pixelHeight(); ++y) {
        for (int x = 0; x < a.pixelWidth(); ++x) {
            if (x * 10 >= a.pixelWidth() * 3 && x * 10 < a.pixelWidth() * 7 && y * 10 >= a.pixelHeight() * 3 &&
                y * 10 < a.pixelHeight() * 7)
                continue;
            const gfx::Color ca = a.pixel(x, y), cb = b.pixel(x, y);
            la.push_back(0.3 * ca.red() + 0.59 * ca.green() + 0.11 * ca.blue());
            lb.push_back(0.3 * cb.red() + 0.59 * cb.green() + 0.11 * cb.blue());
        }
    }
    double ma = 0, mb = 0;
    for (size_t i = 0; i < la.size(); ++i) ma += la[i], mb += lb[i];
    ma /= double(la.size());
    mb /= double(lb.size());
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < la.size(); ++i) {
        sab += (la[i] - ma) * (lb[i] - mb);
        saa += (la[i] - ma) * (la[i] - ma);
        sbb += (lb[i] - mb) * (lb[i] - mb);
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : -1;
}

// Spread of the green channel over a grid of samples: near zero for a blank image.
inline double greenSpread(const gfx::Image& image)
{
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            const gfx::Color c = image.pixel(image.pixelWidth() * (2 * i + 1) / 32, image.pixelHeight() * (2 * j + 1) / 32);
            lo = std::min(lo, float(c.green()));
            hi = std::max(hi, float(c.green()));
        }
    }
    return hi - lo;
}

} // namespace imageiotest
