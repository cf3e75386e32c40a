// The erase fill: texture carried into a hole without a seam, the same answer every time,
// and any mask taken safely.

#include "Image.h"
#include "Pipeline/VXInpaint.h"
#include "Pipeline/VXMaskBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace vxcore;

namespace {

gfx::Image picture16(int w, int h, const std::function<gfx::Color(int x, int y)>& colour)
{
    gfx::Image image(w, h, gfx::PixelFormat::RGBA16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, colour(x, y));
    return image;
}

struct Square {
    int x = 0, y = 0, size = 0;
};

std::unique_ptr<MaskBuffer> squareMask(int w, int h, const Square& s)
{
    auto mask = std::make_unique<MaskBuffer>(w, h);
    for (int y = std::max(0, s.y); y < std::min(h, s.y + s.size); ++y)
        for (int x = std::max(0, s.x); x < std::min(w, s.x + s.size); ++x)
            mask->set(x, y, 1.0f);
    return mask;
}

// Textures of the kind a user erases things from, all deterministic.
// Sand: fine grain of random brightness, slightly softened.
gfx::Image sand(int w, int h)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> grain(-1, 1);
    std::vector<double> g(static_cast<size_t>(w) * h);
    for (auto& v : g)
        v = grain(rng);
    return picture16(w, h, [&](int x, int y) {
        double sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                sum += g[static_cast<size_t>(std::clamp(y + dy, 0, h - 1)) * w + std::clamp(x + dx, 0, w - 1)] * (dx || dy ? 1 : 4);
        const double v = 0.6 + 0.12 * sum / 12;
        return gfx::Color(v, v * 0.85, v * 0.6, 1);
    });
}

// Grass: short vertical blades of random shade and length, on a dark green.
gfx::Image grass(int w, int h)
{
    std::mt19937 rng(5);
    std::vector<double> g(static_cast<size_t>(w) * h, 0.25);
    std::uniform_int_distribution<int> px(0, w - 1), py(0, h - 1), length(4, 10);
    std::uniform_real_distribution<double> shade(0.35, 0.85);
    for (int blade = 0; blade < w * h / 12; ++blade) {
        const int x = px(rng), y = py(rng), n = length(rng);
        const double s = shade(rng);
        for (int k = 0; k < n && y + k < h; ++k)
            g[static_cast<size_t>(y + k) * w + x] = s;
    }
    return picture16(w, h, [&](int x, int y) {
        const double v = g[static_cast<size_t>(y) * w + x];
        return gfx::Color(v * 0.4, v, v * 0.3, 1);
    });
}

// Fabric: a woven check of two threads with a little irregularity.
gfx::Image fabric(int w, int h)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    return picture16(w, h, [&](int x, int y) {
        const bool warp = ((x / 3) + (y / 3)) % 2 == 0;
        const double thread = 0.5 + 0.25 * std::sin((warp ? y : x) * 2.1);
        const double v = std::clamp(thread + jitter(rng), 0.0, 1.0);
        return gfx::Color(v * 0.9, v * 0.3, v * 0.35, 1);
    });
}

double luminance(const gfx::Image& image, int x, int y)
{
    const gfx::Color c = image.pixel(x, y);
    return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
}

// (Y - mean of its 3 x 3 neighbourhood)^2.
double highPass(const gfx::Image& image, int x, int y)
{
    double sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += luminance(image, x + dx, y + dy);
    const double d = luminance(image, x, y) - sum / 9;
    return d * d;
}

struct FillFigures {
    double detail = 0; // the hole's high-pass energy over its ring's
    double seam = 0;   // mean step across the hole's edge over the mean step in the ring
};

FillFigures measure(const gfx::Image& out, const Square& s)
{
    const int r = s.size / 2;
    double inside = 0, ring = 0, edge = 0, steps = 0;
    int ni = 0, nr = 0, ne = 0, ns = 0;
    for (int y = s.y - r; y < s.y + s.size + r; ++y)
        for (int x = s.x - r; x < s.x + s.size + r; ++x) {
            const bool core = x >= s.x + 2 && x < s.x + s.size - 2 && y >= s.y + 2 && y < s.y + s.size - 2;
            const bool outer = x < s.x - 2 || x >= s.x + s.size + 2 || y < s.y - 2 || y >= s.y + s.size + 2;
            if (core) {
                inside += highPass(out, x, y);
                ++ni;
            } else if (outer) {
                ring += highPass(out, x, y);
                ++nr;
                steps += std::abs(luminance(out, x + 1, y) - luminance(out, x, y));
                steps += std::abs(luminance(out, x, y + 1) - luminance(out, x, y));
                ns += 2;
            }
        }
    for (int t = 0; t < s.size; ++t) {
        edge += std::abs(luminance(out, s.x + t, s.y) - luminance(out, s.x + t, s.y - 1));
        edge += std::abs(luminance(out, s.x + t, s.y + s.size - 1) - luminance(out, s.x + t, s.y + s.size));
        edge += std::abs(luminance(out, s.x, s.y + t) - luminance(out, s.x - 1, s.y + t));
        edge += std::abs(luminance(out, s.x + s.size - 1, s.y + t) - luminance(out, s.x + s.size, s.y + t));
        ne += 4;
    }
    return { (inside / ni) / (ring / nr), (edge / ne) / (steps / ns) };
}

// Every pixel outside the square the same in both.
bool sameOutside(const gfx::Image& a, const gfx::Image& b, const MaskBuffer& mask)
{
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            const double u = (x + 0.5) / a.pixelWidth(), v = (y + 0.5) / a.pixelHeight();
            if (mask.sample(u, v) > 0.5f)
                continue;
            const gfx::Color p = a.pixel(x, y), q = b.pixel(x, y);
            if (p.red() != q.red() || p.green() != q.green() || p.blue() != q.blue() || p.alpha() != q.alpha())
                return false;
        }
    return true;
}

struct TextureCase {
    const char* name;
    std::function<gfx::Image(int, int)> make;
};

class InpaintTexture : public ::testing::TestWithParam<TextureCase> { };

} // namespace

TEST_P(InpaintTexture, HoleTakesTheSurroundingTextureWithoutASeam)
{
    // A smooth fill keeps a fifth of the ring's fine detail or less; a pasted block of
    // another texture shows its edge as steps well above those between neighbours.
    const gfx::Image picture = GetParam().make(160, 160);
    const Square hole { 60, 56, 40 };
    const auto mask = squareMask(160, 160, hole);
    const gfx::Image out = inpaint(picture, *mask);
    ASSERT_EQ(out.pixelWidth(), 160);
    ASSERT_EQ(out.pixelHeight(), 160);
    EXPECT_TRUE(sameOutside(out, picture, *mask));
    const FillFigures f = measure(out, hole);
    EXPECT_GE(f.detail, 0.6) << "the fill lost the texture's detail";
    EXPECT_LE(f.detail, 1.6) << "the fill is noisier than its surroundings";
    EXPECT_LE(f.seam, 1.7) << "the hole's edge shows";
}

INSTANTIATE_TEST_SUITE_P(Textures, InpaintTexture,
                         ::testing::Values(TextureCase { "Sand", sand }, TextureCase { "Grass", grass },
                                           TextureCase { "Fabric", fabric }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Inpaint, SameInputGivesTheSameFillOnAnyThread)
{
    const gfx::Image picture = grass(120, 100);
    const auto mask = squareMask(120, 100, { 40, 30, 30 });
    const gfx::Image first = inpaint(picture, *mask);
    gfx::Image second;
    std::thread worker([&] { second = inpaint(picture, *mask); });
    worker.join();
    EXPECT_TRUE(first.hasSamePixels(second));
    EXPECT_FALSE(first.hasSamePixels(picture.converted(first.format())));
}

namespace {

struct MaskCase {
    const char* name;
    int width, height;         // the picture
    int maskWidth, maskHeight; // the mask (sampled when another size)
    Square hole;               // in mask pixels
    bool changes;              // whether the picture is to change at all
};

class InpaintMask : public ::testing::TestWithParam<MaskCase> { };

} // namespace

TEST_P(InpaintMask, AnyMaskIsTakenSafely)
{
    const MaskCase& c = GetParam();
    const gfx::Image picture = sand(c.width, c.height);
    const auto mask = squareMask(c.maskWidth, c.maskHeight, c.hole);
    const gfx::Image out = inpaint(picture, *mask);
    ASSERT_EQ(out.pixelWidth(), c.width);
    ASSERT_EQ(out.pixelHeight(), c.height);
    if (!c.changes) {
        EXPECT_TRUE(out.hasSamePixels(picture));
        return;
    }
    EXPECT_TRUE(sameOutside(out, picture, *mask));
    // Filled with colours of the picture: nothing black, nothing transparent.
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const gfx::Color p = out.pixel(x, y);
            ASSERT_GT(p.red(), 0.3) << x << "," << y;
            ASSERT_GT(p.alpha(), 0.99) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Masks, InpaintMask,
    ::testing::Values(MaskCase { "Empty", 64, 48, 64, 48, { 0, 0, 0 }, false },
                      MaskCase { "Full", 64, 48, 64, 48, { 0, 0, 64 }, false },
                      MaskCase { "OnePixel", 64, 48, 64, 48, { 30, 20, 1 }, true },
                      MaskCase { "TopLeftCorner", 64, 48, 64, 48, { -5, -5, 20 }, true },
                      MaskCase { "BottomRightCorner", 64, 48, 64, 48, { 50, 34, 20 }, true },
                      MaskCase { "AllButAStrip", 64, 48, 64, 48, { 0, 6, 64 }, true },
                      MaskCase { "HalfSizeMask", 64, 48, 32, 24, { 10, 8, 6 }, true },
                      MaskCase { "TinyPicture", 5, 4, 5, 4, { 2, 1, 2 }, true },
                      MaskCase { "OneRow", 40, 1, 40, 1, { 10, 0, 1 }, true },
                      MaskCase { "OneByOneMask", 64, 48, 1, 1, { 0, 0, 1 }, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Inpaint, EightBitPicturesKeepTheirPixelsOutsideTheHole)
{
    // Opaque and translucent rows, straight and premultiplied: outside the hole the answer
    // is the picture as the sixteen-bit conversion gives it, to the bit.
    for (gfx::PixelFormat format : { gfx::PixelFormat::RGBA8, gfx::PixelFormat::RGBA8Premultiplied }) {
        gfx::Image picture(48, 40, format);
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> any(0, 1);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x)
                picture.setPixel(x, y, gfx::Color(any(rng), any(rng), any(rng), y < 10 ? 0.2 + 0.8 * any(rng) : 1.0));
        const auto mask = squareMask(48, 40, { 20, 16, 10 });
        const gfx::Image out = inpaint(picture, *mask);
        const gfx::Image expected = picture.converted(gfx::PixelFormat::RGBA16);
        ASSERT_EQ(out.format(), gfx::PixelFormat::RGBA16);
        int differing = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x) {
                const bool inHole = x >= 20 && x < 30 && y >= 16 && y < 26;
                const bool same = std::equal(out.row16(y) + x * 4, out.row16(y) + x * 4 + 4, expected.row16(y) + x * 4);
                differing += inHole || same ? 0 : 1;
            }
        EXPECT_EQ(differing, 0) << gfx::pixelFormatName(format);
    }
}

TEST(Inpaint, ThinStrokeAcrossALargePictureFillsOnlyTheStroke)
{
    // A stroke from corner to corner of a 4000 x 3000 picture, drawn on a mask of half the
    // size, is filled piece by piece: every pixel off the stroke keeps its value exactly, and
    // every pixel on it is filled from the picture around (grey, opaque), not left red.
    const int w = 4000, h = 3000;
    gfx::Image picture = gfx::Image::uninitialized(w, h, gfx::PixelFormat::RGBA16);
    MaskBuffer mask(w / 2, h / 2);
    for (int y = 0; y < h; ++y) {
        uint16_t* row = picture.mutableRow16(y);
        for (int x = 0; x < w; ++x) {
            const uint16_t grey = static_cast<uint16_t>(20000 + 8000 * ((x / 5 + y / 7) % 3) + 3 * x);
            const bool stroke = std::abs(double(x) * h / w - y) < 4; // what the user erases
            row[x * 4 + 0] = stroke ? 65535 : grey;
            row[x * 4 + 1] = stroke ? 0 : grey;
            row[x * 4 + 2] = stroke ? 0 : grey;
            row[x * 4 + 3] = 65535;
        }
    }
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x)
            mask.set(x, y, std::abs(double(x) * h / w - y) < 3 ? 1.0f : 0.0f);

    const gfx::Image out = inpaint(picture, mask);
    ASSERT_EQ(out.pixelWidth(), w);
    ASSERT_EQ(out.pixelHeight(), h);
    ASSERT_EQ(out.format(), gfx::PixelFormat::RGBA16);
    size_t changedOutside = 0, unfilled = 0, filled = 0;
    for (int y = 0; y < h; ++y) {
        const uint16_t* before = picture.row16(y);
        const uint16_t* after = out.row16(y);
        for (int x = 0; x < w; ++x) {
            const uint16_t* p = after + x * 4;
            if (mask.sample((x + 0.5) / w, (y + 0.5) / h) > 0.5f) {
                ++filled;
                // Grey as the picture around: channels alike, in the picture's range, opaque.
                const int spread = std::max({ p[0], p[1], p[2] }) - std::min({ p[0], p[1], p[2] });
                unfilled += spread > 2000 || p[1] < 19000 || p[1] > 48000 || p[3] != 65535 ? 1 : 0;
            } else {
                changedOutside += std::equal(p, p + 4, before + x * 4) ? 0 : 1;
            }
        }
    }
    EXPECT_GT(filled, size_t(5000) * 6);
    EXPECT_EQ(changedOutside, 0u);
    EXPECT_EQ(unfilled, 0u);
}
