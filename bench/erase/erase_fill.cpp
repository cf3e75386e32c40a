// Quality and speed of the erase fill. For every test photograph, square holes are cut
// where the picture is textured all around (the windows whose quarters and surrounding
// ring all carry fine detail of like strength and brightness), filled, and measured:
//   detail  the filled square's high-pass energy (luminance minus its 3 x 3 mean, squared,
//           away from the hole's edge) over the same measure in the ring around it;
//           1 is as much texture as the surroundings, a smooth blob is near 0
//   seam    the mean luminance step across the hole's edge over the mean step between
//           neighbours in the ring; near 1 when the edge cannot be told apart
// Then the time of filling a 200 x 200 hole in a 24-megapixel picture (median of three),
// and of a long thin stroke, a huge area and a stroke across the whole picture in it, each
// with the fill's peak memory: the most the process held during the fill above what it held
// before (the answer's own RGBA16 picture, 192 MB at 24 MP, is part of it).
//
//   erase_fill [--save folder] [--large-only] [photo ...]   (default: the test data's photos)
// --save writes each hole's neighbourhood before and after the fill as PNG, to look at;
// --large-only skips the test photographs and fills only in the 24-megapixel picture.
// Exits with 1 when the median detail is below 0.7 or any seam is above 2.5.

#include "../BenchMemory.h"
#include "../BenchPhoto.h"
#include "ImageIO/ImageSource.h"
#include "Pipeline/VXInpaint.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Hole {
    int x = 0, y = 0, size = 0;
};

// Luminance 0..255 of every pixel.
std::vector<double> luminance(const gfx::Image& image)
{
    const gfx::Image rgba = image.converted(gfx::PixelFormat::RGBA8);
    const int w = rgba.pixelWidth(), h = rgba.pixelHeight();
    std::vector<double> y(static_cast<size_t>(w) * h);
    for (int j = 0; j < h; ++j) {
        const uint8_t* row = rgba.row(j);
        for (int i = 0; i < w; ++i)
            y[static_cast<size_t>(j) * w + i] = 0.299 * row[i * 4] + 0.587 * row[i * 4 + 1] + 0.114 * row[i * 4 + 2];
    }
    return y;
}

// (Y - mean of its 3 x 3 neighbourhood)^2, zero on the picture's border.
std::vector<double> highPassEnergy(const std::vector<double>& lum, int w, int h)
{
    std::vector<double> e(lum.size(), 0.0);
    for (int j = 1; j + 1 < h; ++j)
        for (int i = 1; i + 1 < w; ++i) {
            double sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += lum[static_cast<size_t>(j + dy) * w + i + dx];
            const double d = lum[static_cast<size_t>(j) * w + i] - sum / 9;
            e[static_cast<size_t>(j) * w + i] = d * d;
        }
    return e;
}

struct Integral {
    int w = 0, h = 0;
    std::vector<double> s;
    Integral(const std::vector<double>& v, int width, int height)
        : w(width), h(height), s(static_cast<size_t>(width + 1) * (height + 1), 0.0)
    {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                s[static_cast<size_t>(j + 1) * (w + 1) + i + 1] = v[static_cast<size_t>(j) * w + i]
                    + s[static_cast<size_t>(j) * (w + 1) + i + 1] + s[static_cast<size_t>(j + 1) * (w + 1) + i]
                    - s[static_cast<size_t>(j) * (w + 1) + i];
    }
    // Mean over [x0, x1) x [y0, y1).
    double mean(int x0, int y0, int x1, int y1) const
    {
        auto at = [&](int x, int y) { return s[static_cast<size_t>(y) * (w + 1) + x]; };
        return (at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0)) / std::max(1, (x1 - x0) * (y1 - y0));
    }
};

// Up to two holes where the picture is textured all around: the window and its ring, cut
// into an 8 x 8 grid of blocks, carry fine detail of like strength in every block and
// about the same brightness in each quarter (a texture, not an object's outline); the most
// detailed such windows are taken.
std::vector<Hole> findTexturedHoles(const std::vector<double>& lum, const std::vector<double>& energy, int w, int h)
{
    const int size = std::clamp(std::min(w, h) / 6, 24, 96) & ~3;
    const int ring = size / 2;
    const Integral detail(energy, w, h), light(lum, w, h);
    struct Scored {
        Hole hole;
        double score;
    };
    std::vector<Scored> all;
    const int step = std::max(4, size / 4), block = size / 4;
    for (int y = ring + 2; y + size + ring + 2 <= h; y += step)
        for (int x = ring + 2; x + size + ring + 2 <= w; x += step) {
            std::vector<double> e;
            for (int by = 0; by < 8; ++by)
                for (int bx = 0; bx < 8; ++bx) {
                    const int px = x - ring + bx * block, py = y - ring + by * block;
                    e.push_back(detail.mean(px, py, px + block, py + block));
                }
            std::sort(e.begin(), e.end());
            const double median = e[e.size() / 2];
            double mLow = 1e30, mHigh = 0;
            for (int q = 0; q < 4; ++q) {
                const int px = x - ring + (q % 2) * size, py = y - ring + (q / 2) * size;
                const double m = light.mean(px, py, px + size, py + size);
                mLow = std::min(mLow, m);
                mHigh = std::max(mHigh, m);
            }
            if (e.front() >= 0.25 * median && e.back() <= 4 * median && mHigh - mLow <= 30)
                all.push_back({ { x, y, size }, median });
        }
    std::sort(all.begin(), all.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    std::vector<Hole> chosen;
    for (const auto& c : all) {
        if (chosen.size() == 2 || c.score < 10) // flatter than this is not texture
            break;
        bool apart = true;
        for (const auto& o : chosen)
            apart = apart && (std::abs(o.x - c.hole.x) > 2 * size || std::abs(o.y - c.hole.y) > 2 * size);
        if (apart)
            chosen.push_back(c.hole);
    }
    return chosen;
}

struct Figures {
    double detail = 0, seam = 0;
};

Figures measure(const gfx::Image& filled, const Hole& hole)
{
    const int w = filled.pixelWidth(), h = filled.pixelHeight();
    const auto lum = luminance(filled);
    const auto energy = highPassEnergy(lum, w, h);
    const int x0 = hole.x, y0 = hole.y, x1 = hole.x + hole.size, y1 = hole.y + hole.size, r = hole.size / 2;
    double inside = 0, ring = 0;
    int ni = 0, nr = 0;
    for (int y = y0 - r; y < y1 + r; ++y)
        for (int x = x0 - r; x < x1 + r; ++x) {
            const bool core = x >= x0 + 2 && x < x1 - 2 && y >= y0 + 2 && y < y1 - 2;
            const bool outer = x < x0 - 2 || x >= x1 + 2 || y < y0 - 2 || y >= y1 + 2;
            const double e = energy[static_cast<size_t>(y) * w + x];
            if (core) {
                inside += e;
                ++ni;
            } else if (outer) {
                ring += e;
                ++nr;
            }
        }
    // Steps across the hole's edge, and steps between neighbours of the ring in the same
    // directions.
    auto Y = [&](int x, int y) { return lum[static_cast<size_t>(y) * w + x]; };
    double edge = 0, ringStep = 0;
    int ne = 0, ns = 0;
    for (int t = x0; t < x1; ++t) {
        edge += std::abs(Y(t, y0) - Y(t, y0 - 1)) + std::abs(Y(t, y1 - 1) - Y(t, y1));
        ne += 2;
    }
    for (int t = y0; t < y1; ++t) {
        edge += std::abs(Y(x0, t) - Y(x0 - 1, t)) + std::abs(Y(x1 - 1, t) - Y(x1, t));
        ne += 2;
    }
    for (int y = y0 - r; y < y1 + r; ++y)
        for (int x = x0 - r; x + 1 < x1 + r; ++x) {
            const bool outer = x + 1 < x0 - 2 || x >= x1 + 2 || y < y0 - 2 || y >= y1 + 2;
            if (!outer)
                continue;
            ringStep += std::abs(Y(x + 1, y) - Y(x, y));
            ++ns;
            if (y + 1 < y1 + r && (y + 1 < y0 - 2 || y >= y1 + 2 || x < x0 - 2 || x >= x1 + 2)) {
                ringStep += std::abs(Y(x, y + 1) - Y(x, y));
                ++ns;
            }
        }
    Figures f;
    f.detail = ring > 0 ? (inside / std::max(1, ni)) / (ring / std::max(1, nr)) : 0;
    f.seam = ringStep > 0 ? (edge / std::max(1, ne)) / (ringStep / std::max(1, ns)) : 0;
    return f;
}

std::unique_ptr<vxcore::MaskBuffer> squareMask(int w, int h, const Hole& hole)
{
    auto mask = std::make_unique<vxcore::MaskBuffer>(w, h);
    const std::vector<float> ones(static_cast<size_t>(hole.size), 1.0f);
    for (int y = hole.y; y < hole.y + hole.size; ++y)
        mask->writeRow(y, hole.x, hole.size, ones.data());
    return mask;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv)
{
    std::string saveFolder;
    std::vector<std::string> photos;
    bool largeOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--save" && i + 1 < argc)
            saveFolder = argv[++i];
        else if (arg == "--large-only")
            largeOnly = true;
        else
            photos.push_back(arg);
    }
    if (photos.empty() && !largeOnly) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(SOLVANE_TESTDATA_DIR) + "/photos"))
            photos.push_back(entry.path().string());
        std::sort(photos.begin(), photos.end());
    }
    std::printf("| photo | size | hole | detail | seam | ms |\n|---|---|---|---|---|---|\n");
    std::vector<double> details;
    double worstSeam = 0;
    for (const auto& photo : photos) {
        auto source = gfx::ImageSource::createWithFile(photo);
        const gfx::Image decoded = source ? source->createImage() : gfx::Image();
        const int w = decoded.pixelWidth(), h = decoded.pixelHeight();
        if (w < 64 || h < 64 || double(w) * h > 30e6)
            continue;
        const gfx::Image picture = decoded.converted(gfx::PixelFormat::RGBA16);
        const auto lum = luminance(picture);
        const auto holes = findTexturedHoles(lum, highPassEnergy(lum, w, h), w, h);
        const std::string name = std::filesystem::path(photo).filename().string();
        for (size_t k = 0; k < holes.size(); ++k) {
            const Hole& hole = holes[k];
            const auto start = std::chrono::steady_clock::now();
            const gfx::Image filled = vxcore::inpaint(picture, *squareMask(w, h, hole));
            const double ms = seconds(start) * 1e3;
            const Figures f = measure(filled, hole);
            details.push_back(f.detail);
            worstSeam = std::max(worstSeam, f.seam);
            std::printf("| %s | %dx%d | %d at %d,%d | %.2f | %.2f | %.0f |\n", name.c_str(), w, h, hole.size, hole.x, hole.y,
                        f.detail, f.seam, ms);
            std::fflush(stdout);
            if (!saveFolder.empty()) {
                const gfx::IntRect around { hole.x - hole.size, hole.y - hole.size, 3 * hole.size, 3 * hole.size };
                const std::string stem = saveFolder + "/" + name + "-" + std::to_string(k);
                picture.cropped(around).writePNG(stem + "-before.png");
                filled.cropped(around).writePNG(stem + "-after.png");
            }
        }
    }
    std::sort(details.begin(), details.end());
    const double median = details.empty() ? 0 : details[details.size() / 2];
    std::printf("\nholes %zu, detail median %.2f (lowest %.2f, highest %.2f), worst seam %.2f\n", details.size(), median,
                details.empty() ? 0 : details.front(), details.empty() ? 0 : details.back(), worstSeam);

    // A 200 x 200 hole in the middle of a 24-megapixel picture.
    benchphoto::Folder folder("erase-fill-");
    auto big = gfx::ImageSource::createWithFile(benchphoto::writePhoto(folder.path));
    const gfx::Image large = big ? big->createImage() : gfx::Image();
    if (large.isEmpty()) {
        std::fprintf(stderr, "erase_fill: the 24-megapixel picture did not decode\n");
        return 2;
    }
    const Hole centre { large.pixelWidth() / 2 - 100, large.pixelHeight() / 2 - 100, 200 };
    const auto mask = squareMask(large.pixelWidth(), large.pixelHeight(), centre);
    std::vector<double> times;
    Figures bigFigures;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const gfx::Image filled = vxcore::inpaint(large, *mask);
        times.push_back(seconds(start));
        if (run == 0)
            bigFigures = measure(filled, centre);
    }
    std::sort(times.begin(), times.end());
    std::printf("200 x 200 hole in %dx%d: %.3f s (median of 3), detail %.2f, seam %.2f\n", large.pixelWidth(),
                large.pixelHeight(), times[1], bigFigures.detail, bigFigures.seam);

    // Shapes a user erases besides a blob: a long thin stroke (a wire), a huge area, and a
    // brush stroke 40 pixels wide from one corner of the picture to the other, whose bounds
    // are the whole picture.
    struct Shape {
        const char* name;
        int x, y, w, h;
        bool diagonal;
    };
    const int W = large.pixelWidth(), H = large.pixelHeight();
    for (const Shape& shape : { Shape { "3000 x 12 stroke", 1500, 2000, 3000, 12, false },
                                Shape { "1200 x 1200 area", 2400, 1400, 1200, 1200, false },
                                Shape { "whole-picture stroke", 0, 0, W, H, true } }) {
        auto region = std::make_unique<vxcore::MaskBuffer>(W, H);
        if (shape.diagonal) {
            // Every pixel within 20 of the line from (100, 100) to (W - 100, H - 100).
            const double ax = 100, ay = 100, dx = W - 200.0, dy = H - 200.0, length = std::hypot(dx, dy);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const double t = std::clamp(((x + 0.5 - ax) * dx + (y + 0.5 - ay) * dy) / (length * length), 0.0, 1.0);
                    if (std::hypot(x + 0.5 - ax - t * dx, y + 0.5 - ay - t * dy) <= 20)
                        region->set(x, y, 1.0f);
                }
        } else {
            const std::vector<float> ones(static_cast<size_t>(shape.w), 1.0f);
            for (int y = shape.y; y < shape.y + shape.h; ++y)
                region->writeRow(y, shape.x, shape.w, ones.data());
        }
        benchmemory::resetPeakMemory();
        const double before = benchmemory::residentMB("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const gfx::Image filled = vxcore::inpaint(large, *region);
        const double took = seconds(start), peak = benchmemory::residentMB("VmHWM:");
        std::printf("%s in %dx%d: %.3f s, peak memory %.0f MB above the %.0f MB before\n", shape.name, W, H, took,
                    peak - before, before);
        std::fflush(stdout);
        if (!saveFolder.empty() && shape.diagonal) {
            // Stretches of the stroke a quarter, a half and three quarters along it.
            for (int k = 1; k <= 3; ++k) {
                const int cx = 100 + (W - 200) * k / 4, cy = 100 + (H - 200) * k / 4;
                const gfx::IntRect around { cx - 200, cy - 200, 400, 400 };
                const std::string stem = saveFolder + "/stroke-" + std::to_string(k);
                large.cropped(around).writePNG(stem + "-before.png");
                filled.cropped(around).writePNG(stem + "-after.png");
            }
        }
    }
    return !largeOnly && (median < 0.7 || worstSeam > 2.5) ? 1 : 0;
}
