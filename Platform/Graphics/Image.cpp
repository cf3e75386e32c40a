#include "Image.h"

#include "Log.h"
#include "PixelMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gfx {

struct Image::Buffer {
    PixelMemory memory;
    size_t size = 0;

    explicit Buffer(size_t bytes)
        : memory(allocatePixelMemory(bytes))
        , size(bytes)
    {
    }
    Buffer(const Buffer& other)
        : Buffer(other.size)
    {
        if (size)
            std::memcpy(memory.get(), other.memory.get(), size);
    }
    uint8_t* data() { return memory.get(); }
};

size_t bytesPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGBA8Premultiplied:
    case PixelFormat::RGBA8:
        return 4;
    case PixelFormat::RGBA16:
        return 8;
    case PixelFormat::RGBAFloat32:
        return 16;
    }
    return 4;
}

const char* pixelFormatName(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGBA8Premultiplied:
        return "RGBA8Premultiplied";
    case PixelFormat::RGBA8:
        return "RGBA8";
    case PixelFormat::RGBA16:
        return "RGBA16";
    case PixelFormat::RGBAFloat32:
        return "RGBAFloat32";
    }
    return "?";
}

namespace {

uint8_t to8(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
uint16_t to16(float v) { return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f)); }

// Reads one pixel as straight-alpha floats.
void readStraight(const uint8_t* p, PixelFormat format, float out[4])
{
    switch (format) {
    case PixelFormat::RGBA8Premultiplied: {
        float a = p[3] / 255.0f;
        for (int i = 0; i < 3; ++i) out[i] = a > 0 ? std::min(1.0f, (p[i] / 255.0f) / a) : 0.0f;
        out[3] = a;
        break;
    }
    case PixelFormat::RGBA8:
        for (int i = 0; i < 4; ++i) out[i] = p[i] / 255.0f;
        break;
    case PixelFormat::RGBA16: {
        uint16_t v[4];
        std::memcpy(v, p, sizeof v);
        for (int i = 0; i < 4; ++i) out[i] = v[i] / 65535.0f;
        break;
    }
    case PixelFormat::RGBAFloat32:
        std::memcpy(out, p, 4 * sizeof(float));
        break;
    }
}

void writeStraight(uint8_t* p, PixelFormat format, const float in[4])
{
    switch (format) {
    case PixelFormat::RGBA8Premultiplied: {
        float a = std::clamp(in[3], 0.0f, 1.0f);
        for (int i = 0; i < 3; ++i) p[i] = to8(std::clamp(in[i], 0.0f, 1.0f) * a);
        p[3] = to8(a);
        break;
    }
    case PixelFormat::RGBA8:
        for (int i = 0; i < 4; ++i) p[i] = to8(in[i]);
        break;
    case PixelFormat::RGBA16: {
        uint16_t v[4];
        for (int i = 0; i < 4; ++i) v[i] = to16(in[i]);
        std::memcpy(p, v, sizeof v);
        break;
    }
    case PixelFormat::RGBAFloat32:
        std::memcpy(p, in, 4 * sizeof(float));
        break;
    }
}

// Premultiplied float working copy, used for resampling so that transparent pixels
// do not bleed their colour.
std::vector<float> toPremultipliedFloat(const Image& image)
{
    const int w = image.pixelWidth(), h = image.pixelHeight();
    std::vector<float> out(static_cast<size_t>(w) * h * 4);
    const size_t bpp = image.bytesPerPixel();
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = image.row(y);
        float* o = out.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, o += 4) {
            if (image.format() == PixelFormat::RGBA8Premultiplied) {
                for (int i = 0; i < 4; ++i) o[i] = row[x * 4 + i] / 255.0f;
                continue;
            }
            readStraight(row + x * bpp, image.format(), o);
            for (int i = 0; i < 3; ++i) o[i] *= o[3];
        }
    }
    return out;
}

Image fromPremultipliedFloat(const std::vector<float>& data, int w, int h, PixelFormat format, double scale)
{
    Image image = Image::uninitialized(w, h, format, scale);
    const size_t bpp = image.bytesPerPixel();
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image.mutableRow(y);
        const float* s = data.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, s += 4) {
            if (format == PixelFormat::RGBA8Premultiplied) {
                float a = std::clamp(s[3], 0.0f, 1.0f);
                for (int i = 0; i < 3; ++i) row[x * 4 + i] = to8(std::min(s[i], a));
                row[x * 4 + 3] = to8(a);
                continue;
            }
            float straight[4] = { 0, 0, 0, s[3] };
            if (s[3] > 0)
                for (int i = 0; i < 3; ++i) straight[i] = s[i] / s[3];
            writeStraight(row + x * bpp, format, straight);
        }
    }
    return image;
}

// One axis of a separable resampling: for every output index, the source indices and
// weights that make it.
struct Contribution {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Contribution> contributions(int srcSize, int dstSize, Interpolation quality)
{
    std::vector<Contribution> result(static_cast<size_t>(dstSize));
    const double ratio = static_cast<double>(srcSize) / dstSize;
    for (int i = 0; i < dstSize; ++i) {
        Contribution& c = result[static_cast<size_t>(i)];
        const double center = (i + 0.5) * ratio; // in source pixel units
        if (quality == Interpolation::None) {
            c.first = std::clamp(static_cast<int>(std::floor(center)), 0, srcSize - 1);
            c.weights = { 1.0f };
        } else if (quality == Interpolation::High && ratio > 1.0) {
            // Area average: each source pixel weighs by how much of it the output pixel covers.
            const double start = i * ratio, end = (i + 1) * ratio;
            int s0 = static_cast<int>(std::floor(start));
            int s1 = std::min(srcSize, static_cast<int>(std::ceil(end)));
            c.first = s0;
            double total = 0;
            for (int s = s0; s < s1; ++s) {
                double w = std::min<double>(s + 1, end) - std::max<double>(s, start);
                c.weights.push_back(static_cast<float>(w));
                total += w;
            }
            for (float& w : c.weights) w = static_cast<float>(w / total);
        } else {
            // Bilinear between the two nearest source centres, clamped at the edges.
            double pos = center - 0.5;
            int s0 = static_cast<int>(std::floor(pos));
            double f = pos - s0;
            int a = std::clamp(s0, 0, srcSize - 1), b = std::clamp(s0 + 1, 0, srcSize - 1);
            if (a == b) {
                c.first = a;
                c.weights = { 1.0f };
            } else {
                c.first = a;
                c.weights = { static_cast<float>(1 - f), static_cast<float>(f) };
            }
        }
    }
    return result;
}

} // namespace

Image::Image() = default;

Image::Image(int widthPx, int heightPx, PixelFormat format, double backingScale)
    : m_format(format)
    , m_scale(backingScale > 0 ? backingScale : 1.0)
{
    if (widthPx <= 0 || heightPx <= 0) return;
    m_width = widthPx;
    m_height = heightPx;
    m_buffer = std::make_shared<Buffer>(byteCount());
    std::memset(m_buffer->data(), 0, byteCount());
}

Image Image::uninitialized(int widthPx, int heightPx, PixelFormat format, double backingScale)
{
    Image image;
    image.m_format = format;
    image.m_scale = backingScale > 0 ? backingScale : 1.0;
    if (widthPx <= 0 || heightPx <= 0) return image;
    image.m_width = widthPx;
    image.m_height = heightPx;
    image.m_buffer = std::make_shared<Buffer>(image.byteCount());
    return image;
}

Image Image::fromData(int widthPx, int heightPx, PixelFormat format, const void* pixels, size_t bytesPerRow,
                      double backingScale)
{
    if (!pixels) return Image(widthPx, heightPx, format, backingScale);
    Image image = uninitialized(widthPx, heightPx, format, backingScale);
    if (image.isEmpty()) return image;
    const size_t rowBytes = image.bytesPerRow();
    if (bytesPerRow < rowBytes) {
        VXLogError("row stride ", bytesPerRow, " is shorter than a row of ", rowBytes, " bytes");
        return Image();
    }
    for (int y = 0; y < heightPx; ++y)
        std::memcpy(image.mutableRow(y), static_cast<const uint8_t*>(pixels) + bytesPerRow * y, rowBytes);
    return image;
}

bool Image::isEmpty() const { return !m_buffer || m_width <= 0 || m_height <= 0; }

void Image::setBackingScale(double scale)
{
    if (scale > 0) m_scale = scale;
}

Size Image::size() const { return { m_width / m_scale, m_height / m_scale }; }

size_t Image::bytesPerRow() const { return static_cast<size_t>(m_width) * bytesPerPixel(); }

void Image::detach()
{
    if (m_buffer && m_buffer.use_count() > 1) m_buffer = std::make_shared<Buffer>(*m_buffer);
}

uint8_t* Image::mutableBytes()
{
    if (!m_buffer) return nullptr;
    detach();
    return m_buffer->data();
}

const uint8_t* Image::bytes() const { return m_buffer ? m_buffer->memory.get() : nullptr; }

uint8_t* Image::mutableRow(int y)
{
    if (isEmpty() || y < 0 || y >= m_height) return nullptr;
    return mutableBytes() + bytesPerRow() * static_cast<size_t>(y);
}

const uint8_t* Image::row(int y) const
{
    if (isEmpty() || y < 0 || y >= m_height) return nullptr;
    return bytes() + bytesPerRow() * static_cast<size_t>(y);
}

uint16_t* Image::mutableRow16(int y)
{
    return m_format == PixelFormat::RGBA16 ? reinterpret_cast<uint16_t*>(mutableRow(y)) : nullptr;
}

const uint16_t* Image::row16(int y) const
{
    return m_format == PixelFormat::RGBA16 ? reinterpret_cast<const uint16_t*>(row(y)) : nullptr;
}

float* Image::mutableRowFloat(int y)
{
    return m_format == PixelFormat::RGBAFloat32 ? reinterpret_cast<float*>(mutableRow(y)) : nullptr;
}

const float* Image::rowFloat(int y) const
{
    return m_format == PixelFormat::RGBAFloat32 ? reinterpret_cast<const float*>(row(y)) : nullptr;
}

Color Image::pixel(int x, int y) const
{
    if (isEmpty() || x < 0 || y < 0 || x >= m_width || y >= m_height) return Color();
    float v[4];
    readStraight(row(y) + static_cast<size_t>(x) * bytesPerPixel(), m_format, v);
    return Color(v[0], v[1], v[2], v[3]);
}

void Image::setPixel(int x, int y, const Color& color)
{
    if (isEmpty() || x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    const float v[4] = { static_cast<float>(color.red()), static_cast<float>(color.green()),
                         static_cast<float>(color.blue()), static_cast<float>(color.alpha()) };
    writeStraight(mutableRow(y) + static_cast<size_t>(x) * bytesPerPixel(), m_format, v);
}

void Image::fill(const Color& color)
{
    if (isEmpty()) return;
    setPixel(0, 0, color);
    const size_t bpp = bytesPerPixel();
    uint8_t* data = mutableBytes();
    for (size_t i = 1; i < static_cast<size_t>(m_width) * m_height; ++i) std::memcpy(data + i * bpp, data, bpp);
}

Image Image::converted(PixelFormat format) const
{
    if (format == m_format || isEmpty()) {
        Image copy = *this;
        copy.m_format = isEmpty() ? format : m_format;
        return copy;
    }
    Image out = uninitialized(m_width, m_height, format, m_scale);
    const size_t inBpp = bytesPerPixel(), outBpp = out.bytesPerPixel();
    if (m_format == PixelFormat::RGBA8Premultiplied && format == PixelFormat::RGBA8) {
        // A window's or a drawing's pixels for an encoder: each channel looked up by its
        // alpha, in a table filled by the per-pixel conversion itself (the same values).
        // Never destroyed: conversions may still run on other threads while the process exits.
        static const auto& unpremultiply = *new std::vector<uint8_t>([] {
            std::vector<uint8_t> table(256 * 256);
            for (int a = 0; a < 256; ++a)
                for (int c = 0; c < 256; ++c) {
                    const uint8_t p[4] = { static_cast<uint8_t>(c), 0, 0, static_cast<uint8_t>(a) };
                    float v[4];
                    readStraight(p, PixelFormat::RGBA8Premultiplied, v);
                    table[a * 256 + c] = to8(v[0]);
                }
            return table;
        }());
        for (int y = 0; y < m_height; ++y) {
            const uint8_t* s = row(y);
            uint8_t* d = out.mutableRow(y);
            for (int x = 0; x < m_width; ++x, s += 4, d += 4) {
                const uint8_t* t = unpremultiply.data() + s[3] * 256;
                d[0] = t[s[0]];
                d[1] = t[s[1]];
                d[2] = t[s[2]];
                d[3] = s[3];
            }
        }
        return out;
    }
    for (int y = 0; y < m_height; ++y) {
        const uint8_t* src = row(y);
        uint8_t* dst = out.mutableRow(y);
        for (int x = 0; x < m_width; ++x) {
            if (m_format == PixelFormat::RGBA8 && format == PixelFormat::RGBA8Premultiplied) {
                // Exact integer premultiplication.
                const uint8_t* s = src + x * 4;
                uint8_t* d = dst + x * 4;
                for (int i = 0; i < 3; ++i) d[i] = static_cast<uint8_t>((s[i] * s[3] + 127) / 255);
                d[3] = s[3];
                continue;
            }
            float v[4];
            readStraight(src + x * inBpp, m_format, v);
            writeStraight(dst + x * outBpp, format, v);
        }
    }
    return out;
}

Image Image::cropped(const IntRect& pixelRect) const
{
    IntRect r = pixelRect.intersection({ 0, 0, m_width, m_height });
    if (isEmpty() || r.isEmpty()) return Image();
    Image out = uninitialized(r.width, r.height, m_format, m_scale);
    const size_t bpp = bytesPerPixel();
    for (int y = 0; y < r.height; ++y)
        std::memcpy(out.mutableRow(y), row(r.y + y) + bpp * r.x, bpp * r.width);
    return out;
}

Image Image::scaled(int widthPx, int heightPx, Interpolation quality) const
{
    if (isEmpty() || widthPx <= 0 || heightPx <= 0) return Image();
    if (widthPx == m_width && heightPx == m_height) return *this;
    const size_t bpp = bytesPerPixel();
    if (quality == Interpolation::None) {
        // Nearest neighbour copies whole pixels, so every format keeps its exact values.
        Image out = uninitialized(widthPx, heightPx, m_format, m_scale);
        auto xs = contributions(m_width, widthPx, quality);
        auto ys = contributions(m_height, heightPx, quality);
        for (int y = 0; y < heightPx; ++y) {
            const uint8_t* src = row(ys[y].first);
            uint8_t* dst = out.mutableRow(y);
            for (int x = 0; x < widthPx; ++x) std::memcpy(dst + x * bpp, src + xs[x].first * bpp, bpp);
        }
        return out;
    }
    const std::vector<float> src = toPremultipliedFloat(*this);
    auto xs = contributions(m_width, widthPx, quality);
    auto ys = contributions(m_height, heightPx, quality);
    // Horizontal pass.
    std::vector<float> mid(static_cast<size_t>(widthPx) * m_height * 4, 0.0f);
    for (int y = 0; y < m_height; ++y) {
        const float* s = src.data() + static_cast<size_t>(y) * m_width * 4;
        float* d = mid.data() + static_cast<size_t>(y) * widthPx * 4;
        for (int x = 0; x < widthPx; ++x) {
            const Contribution& c = xs[x];
            for (size_t k = 0; k < c.weights.size(); ++k)
                for (int i = 0; i < 4; ++i) d[x * 4 + i] += c.weights[k] * s[(c.first + k) * 4 + i];
        }
    }
    // Vertical pass.
    std::vector<float> out(static_cast<size_t>(widthPx) * heightPx * 4, 0.0f);
    for (int y = 0; y < heightPx; ++y) {
        const Contribution& c = ys[y];
        float* d = out.data() + static_cast<size_t>(y) * widthPx * 4;
        for (size_t k = 0; k < c.weights.size(); ++k) {
            const float* s = mid.data() + static_cast<size_t>(c.first + k) * widthPx * 4;
            const float w = c.weights[k];
            for (int i = 0; i < widthPx * 4; ++i) d[i] += w * s[i];
        }
    }
    return fromPremultipliedFloat(out, widthPx, heightPx, m_format, m_scale);
}

Image Image::flippedHorizontally() const
{
    if (isEmpty()) return Image();
    Image out = uninitialized(m_width, m_height, m_format, m_scale);
    const size_t bpp = bytesPerPixel();
    for (int y = 0; y < m_height; ++y) {
        const uint8_t* s = row(y);
        uint8_t* d = out.mutableRow(y);
        for (int x = 0; x < m_width; ++x) std::memcpy(d + (m_width - 1 - x) * bpp, s + x * bpp, bpp);
    }
    return out;
}

Image Image::flippedVertically() const
{
    if (isEmpty()) return Image();
    Image out = uninitialized(m_width, m_height, m_format, m_scale);
    for (int y = 0; y < m_height; ++y) std::memcpy(out.mutableRow(m_height - 1 - y), row(y), bytesPerRow());
    return out;
}

Image Image::rotated90(int quarterTurnsClockwise) const
{
    if (isEmpty()) return Image();
    const int turns = ((quarterTurnsClockwise % 4) + 4) % 4;
    if (turns == 0) return *this;
    if (turns == 2) return flippedHorizontally().flippedVertically();
    Image out = uninitialized(m_height, m_width, m_format, m_scale);
    const size_t bpp = bytesPerPixel();
    for (int y = 0; y < m_height; ++y) {
        const uint8_t* s = row(y);
        for (int x = 0; x < m_width; ++x) {
            // Clockwise: source (x, y) goes to (H-1-y, x); counter-clockwise: to (y, W-1-x).
            int dx = turns == 1 ? m_height - 1 - y : y;
            int dy = turns == 1 ? x : m_width - 1 - x;
            std::memcpy(out.mutableRow(dy) + dx * bpp, s + x * bpp, bpp);
        }
    }
    return out;
}

bool Image::hasSamePixels(const Image& other) const
{
    if (isEmpty() || other.isEmpty()) return isEmpty() == other.isEmpty();
    return m_width == other.m_width && m_height == other.m_height && m_format == other.m_format
        && std::memcmp(bytes(), other.bytes(), byteCount()) == 0;
}

} // namespace gfx
