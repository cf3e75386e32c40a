#include "VXHistogramView.h"

#include "GraphicsContext.h"
#include "Timer.h"
#include "VXImageProtocol.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kUpdateDelay = 0.1;

} // namespace

VXHistogramView::VXHistogramView(ui::Rect frame)
    : ui::View(frame)
{
}

VXHistogramView::~VXHistogramView()
{
    base::cancelPreviousPerformRequests(this);
}

void VXHistogramView::setImage(const std::shared_ptr<VXImageProtocol>& image)
{
    if (image == m_image)
        return;
    m_image = image;
    scheduleUpdatingHistogram();
}

void VXHistogramView::setType(std::int8_t type)
{
    if (type == m_type)
        return;
    m_type = type;
    scheduleUpdatingHistogram();
}

void VXHistogramView::setHistogramImage(std::optional<gfx::Image> image)
{
    bool same = image.has_value() == m_histogramImage.has_value()
        && (!image || (image->hasSamePixels(*m_histogramImage) && image->backingScale() == m_histogramImage->backingScale()));
    m_histogramImage = std::move(image);
    if (!same)
        setNeedsDisplay(true);
}

void VXHistogramView::scheduleUpdatingHistogram()
{
    base::cancelPreviousPerformRequests(this);
    base::performAfterDelay(this, kUpdateDelay, [this] { doUpdateHistogramImage(); });
}

void VXHistogramView::doUpdateHistogramImage()
{
    setHistogramImage(newHistogramImageFromImage(m_image, m_type));
}

std::optional<gfx::Image> VXHistogramView::newHistogramImageFromImage(const std::shared_ptr<VXImageProtocol>& image,
                                                                      std::int8_t type) const
{
    if (!image)
        return std::nullopt;
    gfx::Image bitmap = image->CGImage();
    VXHistogramCounts counts;
    if (!countHistogram(bitmap, counts))
        return std::nullopt;
    const double scale = backingScaleFactor();
    const double w = bounds().size.width * scale;
    const double h = bounds().size.height * scale;
    if (!(w >= 1 && h >= 1) || w > 1 << 15 || h > 1 << 15)
        return std::nullopt;
    const std::int64_t cap = std::int64_t(image->imageWidth()) * image->imageHeight() / 40;
    return renderHistogram(counts, cap, type, m_curveHistogram, static_cast<int>(w), static_cast<int>(h), scale);
}

bool VXHistogramView::countHistogram(const gfx::Image& bitmap, VXHistogramCounts& counts)
{
    counts = {};
    if (bitmap.pixelWidth() <= 0 || bitmap.pixelHeight() <= 0)
        return false;
    const gfx::Image pixels = bitmap.format() == gfx::PixelFormat::RGBAFloat32
        ? bitmap : bitmap.converted(gfx::PixelFormat::RGBAFloat32);
    auto bin = [](float v) {
        if (!(v >= 0)) // negative, or not a number
            return 0;
        return static_cast<int>(std::min(v, 1.0f) * 255);
    };
    for (int y = 0; y < pixels.pixelHeight(); ++y) {
        const float* p = pixels.rowFloat(y);
        if (!p)
            return false;
        for (int x = 0; x < pixels.pixelWidth(); ++x, p += 4) {
            // Premultiplied, as drawing the picture into a float buffer gives.
            const float a = bitmap.format() == gfx::PixelFormat::RGBAFloat32 ? 1.0f : p[3];
            const float r = p[0] * a, g = p[1] * a, b = p[2] * a;
            const float l = (r * 0.2126f + g * 0.7152f) + b * 0.0722f;
            ++counts.counters[0][bin(l)];
            ++counts.counters[1][bin(r)];
            ++counts.counters[2][bin(g)];
            ++counts.counters[3][bin(b)];
        }
    }
    return true;
}

gfx::Image VXHistogramView::renderHistogram(const VXHistogramCounts& counts, std::int64_t cap, std::int8_t type,
                                            bool curveStyle, int width, int height, double backingScale)
{
    gfx::Image out(width, height, gfx::PixelFormat::RGBA8Premultiplied, backingScale);
    if (out.pixelWidth() <= 0)
        return out;
    std::int64_t top[4];
    for (int k = 0; k < 4; ++k) {
        std::int64_t largest = *std::max_element(counts.counters[k].begin(), counts.counters[k].end());
        top[k] = std::min(cap, largest);
    }
    const float binsPerColumn = 256.0f / static_cast<float>(width);
    std::vector<int> bar(4);
    for (int c = 0; c < width; ++c) {
        const int bin = std::min(static_cast<int>(static_cast<float>(c) * binsPerColumn), 255);
        for (int k = 0; k < 4; ++k) {
            bar[k] = 0;
            if (top[k] > 0) {
                float v = static_cast<float>(height) / static_cast<float>(top[k]) * static_cast<float>(counts.counters[k][bin]);
                bar[k] = v >= static_cast<float>(height) ? height : static_cast<int>(v);
            }
        }
        for (int r = 0; r < height; ++r) {
            // Rows count from the top; a bar fills the lowest rows.
            auto in = [&](int k) { return r >= height - bar[k] ? 255 : 0; };
            const int L = in(0), R = in(1), G = in(2), B = in(3);
            int red = 0, green = 0, blue = 0;
            switch (type) {
            case 0: red = R; green = G; blue = B; break;
            case 1: if (curveStyle) red = green = blue = R ? 145 : 0; else red = R; break;
            case 2: if (curveStyle) red = green = blue = G ? 145 : 0; else green = G; break;
            case 3: if (curveStyle) red = green = blue = B ? 145 : 0; else blue = B; break;
            case 4: red = green = blue = L ? (curveStyle ? 145 : 190) : 0; break;
            default: break;
            }
            std::uint8_t* px = out.mutableRow(r) + static_cast<size_t>(c) * 4;
            px[0] = static_cast<std::uint8_t>(red);
            px[1] = static_cast<std::uint8_t>(green);
            px[2] = static_cast<std::uint8_t>(blue);
            px[3] = (red || green || blue) ? 255 : 0;
        }
    }
    return out;
}

void VXHistogramView::mouseUp(const ui::Event&)
{
    if (!m_enabled)
        return;
    setType(static_cast<std::int8_t>(m_type + 1 > Luminance ? RGB : m_type + 1));
}

void VXHistogramView::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    if (m_histogramImage && m_histogramImage->pixelWidth() > 0)
        context.drawImage(*m_histogramImage, bounds());
}
