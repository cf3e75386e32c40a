#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vxcore {

// Clamps into [lo, hi] with NaN going to lo, so a value that becomes an index never is
// NaN (std::clamp lets NaN through).
template <typename T>
inline T clampFinite(T v, T lo, T hi)
{
    return v > lo ? (v < hi ? v : hi) : lo;
}

// A block of 32-bit float linear RGBA pixels (straight alpha), rows top-down. Renders
// work on these, one tile or band at a time.
struct PixelBuffer {
    int width = 0;
    int height = 0;
    std::vector<float> data;

    PixelBuffer() = default;
    PixelBuffer(int w, int h) { resize(w, h); }
    // New pixels are zero; a buffer reused at the same or a smaller size keeps its memory
    // (and its old contents, which the caller overwrites).
    void resize(int w, int h)
    {
        width = w > 0 ? w : 0;
        height = h > 0 ? h : 0;
        data.resize(static_cast<size_t>(width) * height * 4);
    }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    float* row(int y) { return data.data() + static_cast<size_t>(y) * width * 4; }
    const float* row(int y) const { return data.data() + static_cast<size_t>(y) * width * 4; }
    float* pixel(int x, int y) { return row(y) + static_cast<size_t>(x) * 4; }
    const float* pixel(int x, int y) const { return row(y) + static_cast<size_t>(x) * 4; }
};

// Transfer functions between encoded sRGB values and linear light.
namespace color {
float srgbToLinear(float encoded);
float linearToSrgb(float linear);
// Table lookups: 8- and 16-bit encoded samples to linear.
const float* srgb8ToLinearTable();  // 256 entries
const float* srgb16ToLinearTable(); // 65536 entries
// Fast encoders with clamping to [0, 1].
uint8_t linearToSrgb8(float linear);
uint16_t linearToSrgb16(float linear);

// The table behind the fast encoders, for loops that inline the lookup: kEncodeSteps + 2
// encoded values for linear values spaced evenly over [0, 1].
constexpr int kEncodeSteps = 16384;
const float* linearToSrgbTable();
// Encoded value for a linear one, clamped to [0, 1] (NaN gives 0).
inline float encodeWithTable(const float* table, float v)
{
    if (!(v > 0.0f))
        return table[0];
    if (v >= 1.0f)
        return table[kEncodeSteps];
    const float pos = v * kEncodeSteps;
    const int i = static_cast<int>(pos);
    const float f = pos - i;
    return table[i] + (table[i + 1] - table[i]) * f;
}
inline uint8_t encode8WithTable(const float* table, float v)
{
    return static_cast<uint8_t>(encodeWithTable(table, v) * 255.0f + 0.5f);
}
// Encodes linear values to 8 bits exactly as encode8WithTable(linearToSrgbTable(), v) does,
// from two small tables that stay in cache: the code at the start of each of kCells equal
// steps of [0, 1], and the smallest linear value of each code (a step holds at most one).
struct Encoder8 {
    static constexpr int kCells = 8192;
    uint8_t start[kCells + 1];
    float begins[257]; // begins[256]: past every value

    uint8_t operator()(float v) const
    {
        v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        const int code = start[static_cast<int>(v * kCells)];
        return static_cast<uint8_t>(code + (v >= begins[code + 1] ? 1 : 0));
    }
};
const Encoder8& encoder8();
float linearToSrgbFast(float linear);
float srgbToLinearFast(float encoded);
// Rec. 709 luminance of linear RGB.
inline float luminance(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
} // namespace color

} // namespace vxcore
