#include "VXMaskBuffer.h"
#include "VXPixelBuffer.h"

#include "GraphicsContext.h"
#include "Image.h"
#include "Path.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vxcore {

MaskBuffer::MaskBuffer(int width, int height, float fill)
    : m_width(std::max(0, width))
    , m_height(std::max(0, height))
    , m_data(static_cast<size_t>(m_width) * m_height, fill)
{
}

float MaskBuffer::sample(double u, double v) const
{
    if (m_width == 0 || m_height == 0)
        return 0;
    double x = clampFinite(u * m_width - 0.5, 0.0, m_width - 1.0);
    double y = clampFinite(v * m_height - 0.5, 0.0, m_height - 1.0);
    int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    int x1 = std::min(x0 + 1, m_width - 1), y1 = std::min(y0 + 1, m_height - 1);
    float fx = static_cast<float>(x - x0), fy = static_cast<float>(y - y0);
    float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
    float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
    return top + (bottom - top) * fy;
}

bool MaskBuffer::isAllZero() const
{
    return std::all_of(m_data.begin(), m_data.end(), [](float v) { return v <= 0.0f; });
}

std::shared_ptr<MaskBuffer> MaskBuffer::writable(const std::shared_ptr<MaskBuffer>& buffer)
{
    if (!buffer)
        return nullptr;
    if (buffer.use_count() <= 1)
        return buffer;
    return buffer->copy();
}

std::shared_ptr<MaskBuffer> MaskBuffer::copy() const
{
    auto out = std::make_shared<MaskBuffer>(0, 0);
    out->m_width = m_width;
    out->m_height = m_height;
    out->m_data = m_data;
    return out;
}

bool MaskBuffer::isEqual(const MaskBuffer& other) const
{
    return m_width == other.m_width && m_height == other.m_height
        && std::memcmp(m_data.data(), other.m_data.data(), m_data.size() * sizeof(float)) == 0;
}

float dabCoverage(double distance, double radius, double softness)
{
    if (radius <= 0)
        return 0;
    // The soft band: the outer `softness` percent of the radius; a hard brush keeps a one
    // pixel anti-aliased rim so its edge is not jagged.
    const double band = std::max(radius * std::clamp(softness, 0.0, 100.0) / 100.0, std::min(1.0, radius));
    const double inner = radius - band;
    if (distance <= inner)
        return 1.0f;
    if (distance >= radius)
        return 0.0f;
    const double t = (distance - inner) / band; // 0 at the inner edge .. 1 at the rim
    // Smooth fall-off (smoothstep) across the band.
    const double s = 1.0 - t;
    return static_cast<float>(s * s * (3.0 - 2.0 * s));
}

gfx::Rect applyDab(MaskBuffer& buffer, double cx, double cy, double radius, double opacity, double softness,
                   bool erase)
{
    const int w = buffer.width(), h = buffer.height();
    const int x0 = std::max(0, static_cast<int>(std::floor(cx - radius)));
    const int x1 = std::min(w - 1, static_cast<int>(std::ceil(cx + radius)));
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - radius)));
    const int y1 = std::min(h - 1, static_cast<int>(std::ceil(cy + radius)));
    if (x0 > x1 || y0 > y1 || radius <= 0)
        return {};
    const float strength = static_cast<float>(std::clamp(opacity, 0.0, 1.0));
    float* data = buffer.data();
    for (int y = y0; y <= y1; ++y) {
        const double dy = y + 0.5 - cy;
        float* row = data + static_cast<size_t>(y) * w;
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - cx;
            const float c = dabCoverage(std::sqrt(dx * dx + dy * dy), radius, softness) * strength;
            if (c <= 0)
                continue;
            float& v = row[x];
            v = erase ? v * (1.0f - c) : v + (1.0f - v) * c;
        }
    }
    return { double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1) };
}

double dabSpacing(double radius)
{
    return std::max(0.5, radius * 0.25);
}

namespace {

// One box pass of radius r along rows (stride 1) or columns (stride width).
void boxPass(float* data, int length, int lines, size_t step, size_t lineStep, int r, std::vector<float>& scratch)
{
    scratch.resize(static_cast<size_t>(length));
    const float norm = 1.0f / (2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        float* p = data + static_cast<size_t>(line) * lineStep;
        for (int i = 0; i < length; ++i)
            scratch[i] = p[static_cast<size_t>(i) * step];
        double sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += scratch[std::clamp(i, 0, length - 1)];
        for (int i = 0; i < length; ++i) {
            p[static_cast<size_t>(i) * step] = static_cast<float>(sum * norm);
            sum += scratch[std::min(i + r + 1, length - 1)] - scratch[std::max(i - r, 0)];
        }
    }
}

} // namespace

void blurMask(MaskBuffer& buffer, double radius)
{
    const int r = static_cast<int>(std::round(radius / std::sqrt(3.0)));
    if (r < 1 || buffer.width() == 0 || buffer.height() == 0)
        return;
    std::vector<float> scratch;
    const int w = buffer.width(), h = buffer.height();
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(buffer.data(), w, h, 1, static_cast<size_t>(w), r, scratch);
        boxPass(buffer.data(), h, w, static_cast<size_t>(w), 1, r, scratch);
    }
}

std::shared_ptr<MaskBuffer> rasterizePolygon(const std::vector<gfx::Point>& points, int width, int height)
{
    auto out = std::make_shared<MaskBuffer>(width, height, 0.0f);
    if (points.size() < 3 || width <= 0 || height <= 0)
        return out;
    gfx::Image image(width, height, gfx::PixelFormat::RGBA8Premultiplied);
    {
        gfx::GraphicsContext context(image, true);
        gfx::Path path;
        path.moveTo(points[0]);
        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
        path.close();
        context.setFillColor(gfx::Color::whiteColor());
        context.fillPath(path);
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = image.row(y);
        float* dst = out->data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            dst[x] = row[x * 4 + 3] / 255.0f;
    }
    return out;
}

} // namespace vxcore
