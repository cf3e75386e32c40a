#include "VXMaskBuffer.h"
#include "VXPixelBuffer.h"

#include "GraphicsContext.h"
#include "Image.h"
#include "Path.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vxcore {

namespace {

std::shared_ptr<MaskBuffer::Tile> uniformTile(uint16_t value)
{
    auto tile = std::make_shared<MaskBuffer::Tile>();
    tile->uniform = value;
    return tile;
}

} // namespace

MaskBuffer::MaskBuffer(int width, int height, float fill)
    : m_width(std::max(0, width))
    , m_height(std::max(0, height))
    , m_across((m_width + kTileSize - 1) / kTileSize)
    , m_down((m_height + kTileSize - 1) / kTileSize)
    , m_tiles(static_cast<size_t>(m_across) * m_down, uniformTile(encode(fill)))
{
}

uint16_t MaskBuffer::encode(float coverage)
{
    if (!(coverage > 0.0f))
        return 0;
    if (coverage >= 1.0f)
        return kFull;
    return static_cast<uint16_t>(coverage * kFull + 0.5f);
}

void MaskBuffer::set(int x, int y, float coverage)
{
    const int index = (y / kTileSize) * m_across + x / kTileSize;
    const uint16_t v = encode(coverage);
    if (m_tiles[static_cast<size_t>(index)]->at(x % kTileSize, y % kTileSize) == v)
        return;
    writableTile(index)[static_cast<size_t>(y % kTileSize) * kTileSize + x % kTileSize] = v;
}

void MaskBuffer::readRow(int y, int x0, int count, float* out) const
{
    const size_t rowInTile = static_cast<size_t>(y % kTileSize) * kTileSize;
    int x = x0;
    const int end = x0 + count;
    while (x < end) {
        const Tile& t = *m_tiles[static_cast<size_t>(y / kTileSize) * m_across + x / kTileSize];
        const int stop = std::min(end, (x / kTileSize + 1) * kTileSize);
        if (t.isUniform()) {
            std::fill(out + (x - x0), out + (stop - x0), decode(t.uniform));
        } else {
            const uint16_t* src = t.values.data() + rowInTile + x % kTileSize;
            for (int i = x; i < stop; ++i)
                out[i - x0] = decode(*src++);
        }
        x = stop;
    }
}

void MaskBuffer::writeRow(int y, int x0, int count, const float* in)
{
    const size_t rowInTile = static_cast<size_t>(y % kTileSize) * kTileSize;
    int x = x0;
    const int end = x0 + count;
    while (x < end) {
        const int index = (y / kTileSize) * m_across + x / kTileSize;
        const int stop = std::min(end, (x / kTileSize + 1) * kTileSize);
        const Tile& t = *m_tiles[static_cast<size_t>(index)];
        // A uniform tile written with its own value stays as it is.
        bool same = t.isUniform();
        for (int i = x; same && i < stop; ++i)
            same = encode(in[i - x0]) == t.uniform;
        if (!same) {
            uint16_t* dst = writableTile(index) + rowInTile + x % kTileSize;
            for (int i = x; i < stop; ++i)
                *dst++ = encode(in[i - x0]);
        }
        x = stop;
    }
}

void MaskBuffer::fill(float coverage)
{
    std::fill(m_tiles.begin(), m_tiles.end(), uniformTile(encode(coverage)));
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
    float a, b, c, d;
    if (x0 / kTileSize == x1 / kTileSize && y0 / kTileSize == y1 / kTileSize) {
        // All four in one tile (the usual case): one look-up.
        const Tile& t = *m_tiles[static_cast<size_t>(y0 / kTileSize) * m_across + x0 / kTileSize];
        if (t.isUniform())
            return decode(t.uniform);
        const int tx = x0 % kTileSize, ty = y0 % kTileSize, dx = x1 - x0, dy = y1 - y0;
        a = decode(t.at(tx, ty));
        b = decode(t.at(tx + dx, ty));
        c = decode(t.at(tx, ty + dy));
        d = decode(t.at(tx + dx, ty + dy));
    } else {
        a = at(x0, y0);
        b = at(x1, y0);
        c = at(x0, y1);
        d = at(x1, y1);
    }
    float top = a + (b - a) * fx;
    float bottom = c + (d - c) * fx;
    return top + (bottom - top) * fy;
}

bool MaskBuffer::isAllZero() const
{
    return std::all_of(m_tiles.begin(), m_tiles.end(), [](const auto& t) {
        return t->isUniform() ? t->uniform == 0
                              : std::all_of(t->values.begin(), t->values.end(), [](uint16_t v) { return v == 0; });
    });
}

void MaskBuffer::setTile(int index, TilePointer tile)
{
    if (tile && (tile->isUniform() || tile->values.size() == static_cast<size_t>(kTilePixels)))
        m_tiles[static_cast<size_t>(index)] = std::const_pointer_cast<Tile>(tile);
}

uint16_t* MaskBuffer::writableTile(int index)
{
    auto& t = m_tiles[static_cast<size_t>(index)];
    if (t->isUniform()) {
        auto own = std::make_shared<Tile>();
        own->values.assign(kTilePixels, t->uniform);
        // Outside the picture a tile keeps zeros, so equal pictures give equal tiles.
        const int tx = index % m_across, ty = index / m_across;
        const int w = std::min(kTileSize, m_width - tx * kTileSize), h = std::min(kTileSize, m_height - ty * kTileSize);
        if (w < kTileSize || h < kTileSize)
            for (int y = 0; y < kTileSize; ++y)
                for (int x = (y < h ? w : 0); x < kTileSize; ++x)
                    own->values[static_cast<size_t>(y) * kTileSize + x] = 0;
        t = std::move(own);
    } else if (t.use_count() > 1) {
        t = std::make_shared<Tile>(*t);
    }
    return t->values.data();
}

void MaskBuffer::compactTile(int index)
{
    auto& t = m_tiles[static_cast<size_t>(index)];
    if (t->isUniform())
        return;
    const int tx = index % m_across, ty = index / m_across;
    const int w = std::min(kTileSize, m_width - tx * kTileSize), h = std::min(kTileSize, m_height - ty * kTileSize);
    const uint16_t first = t->values[0];
    for (int y = 0; y < h; ++y) {
        const uint16_t* row = t->values.data() + static_cast<size_t>(y) * kTileSize;
        for (int x = 0; x < w; ++x)
            if (row[x] != first)
                return;
    }
    t = uniformTile(first);
}

void MaskBuffer::compact()
{
    for (int i = 0; i < tileCount(); ++i)
        compactTile(i);
}

size_t MaskBuffer::heldBytes() const
{
    size_t bytes = 0;
    for (const auto& t : m_tiles)
        bytes += t->values.size() * sizeof(uint16_t);
    return bytes;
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
    out->m_across = m_across;
    out->m_down = m_down;
    out->m_tiles = m_tiles;
    return out;
}

bool MaskBuffer::isEqual(const MaskBuffer& other) const
{
    if (m_width != other.m_width || m_height != other.m_height)
        return false;
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        const Tile& a = *m_tiles[i];
        const Tile& b = *other.m_tiles[i];
        if (&a == &b)
            continue;
        const int tx = static_cast<int>(i) % m_across, ty = static_cast<int>(i) / m_across;
        const int w = std::min(kTileSize, m_width - tx * kTileSize), h = std::min(kTileSize, m_height - ty * kTileSize);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (a.at(x, y) != b.at(x, y))
                    return false;
    }
    return true;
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
    std::vector<float> row(static_cast<size_t>(x1 - x0 + 1));
    for (int y = y0; y <= y1; ++y) {
        const double dy = y + 0.5 - cy;
        buffer.readRow(y, x0, x1 - x0 + 1, row.data());
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - cx;
            const float c = dabCoverage(std::sqrt(dx * dx + dy * dy), radius, softness) * strength;
            if (c <= 0)
                continue;
            float& v = row[static_cast<size_t>(x - x0)];
            v = erase ? v * (1.0f - c) : v + (1.0f - v) * c;
        }
        buffer.writeRow(y, x0, x1 - x0 + 1, row.data());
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
    // The blur works on a whole plane of floats for the time it runs.
    std::vector<float> plane(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        buffer.readRow(y, 0, w, plane.data() + static_cast<size_t>(y) * w);
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(plane.data(), w, h, 1, static_cast<size_t>(w), r, scratch);
        boxPass(plane.data(), h, w, static_cast<size_t>(w), 1, r, scratch);
    }
    for (int y = 0; y < h; ++y)
        buffer.writeRow(y, 0, w, plane.data() + static_cast<size_t>(y) * w);
    buffer.compact();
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
    std::vector<float> dst(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = image.row(y);
        for (int x = 0; x < width; ++x)
            dst[static_cast<size_t>(x)] = row[x * 4 + 3] / 255.0f;
        out->writeRow(y, 0, width, dst.data());
    }
    out->compact();
    return out;
}

} // namespace vxcore
