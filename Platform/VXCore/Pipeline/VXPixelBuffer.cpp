#include "VXPixelBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vxcore::color {

namespace {

struct Tables {
    float from8[256];
    std::vector<float> from16;
    std::vector<float> encode; // kEncodeSteps + 2 entries of encoded values for linear in [0, 1]
    std::vector<float> decode; // kEncodeSteps + 2 entries of linear values for encoded in [0, 1]

    Tables()
    {
        for (int i = 0; i < 256; ++i)
            from8[i] = srgbToLinear(i / 255.0f);
        from16.resize(65536);
        for (int i = 0; i < 65536; ++i)
            from16[i] = srgbToLinear(i / 65535.0f);
        encode.resize(kEncodeSteps + 2);
        decode.resize(kEncodeSteps + 2);
        for (int i = 0; i <= kEncodeSteps + 1; ++i) {
            float v = std::min(1.0f, static_cast<float>(i) / kEncodeSteps);
            encode[i] = linearToSrgb(v);
            decode[i] = srgbToLinear(v);
        }
    }
};

const Tables& tables()
{
    // Never destroyed: renders on the worker threads may still read them while the process exits.
    static const auto& t = *new Tables();
    return t;
}

inline float lookup(const std::vector<float>& table, float v)
{
    if (!(v > 0.0f))
        return table[0];
    if (v >= 1.0f)
        return table[kEncodeSteps];
    float pos = v * kEncodeSteps;
    int i = static_cast<int>(pos);
    float f = pos - i;
    return table[i] + (table[i + 1] - table[i]) * f;
}

} // namespace

float srgbToLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    return std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float linearToSrgb(float v)
{
    if (v <= 0.0031308f)
        return v * 12.92f;
    return 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

const float* srgb8ToLinearTable() { return tables().from8; }
const float* linearToSrgbTable() { return tables().encode.data(); }
const float* srgb16ToLinearTable() { return tables().from16.data(); }

const Encoder8& encoder8()
{
    static const Encoder8 encoder = [] {
        Encoder8 e {};
        const float* table = linearToSrgbTable();
        // The codes never fall as the value rises: each code's first value by bisection
        // over the bit patterns of [0, 1], which order like the values.
        uint32_t one;
        const float oneF = 1.0f;
        std::memcpy(&one, &oneF, sizeof one);
        e.begins[0] = 0.0f;
        for (int k = 1; k <= 256; ++k) {
            uint32_t lo = 0, hi = one + 1; // hi: past 1.0, which encodes to 255
            while (lo < hi) {
                const uint32_t mid = lo + (hi - lo) / 2;
                float v;
                std::memcpy(&v, &mid, sizeof v);
                if (mid <= one && encode8WithTable(table, v) >= k)
                    hi = mid;
                else if (mid > one)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            float v = std::numeric_limits<float>::infinity();
            if (lo <= one)
                std::memcpy(&v, &lo, sizeof v);
            e.begins[k] = v;
        }
        for (int c = 0; c <= Encoder8::kCells; ++c)
            e.start[c] = encode8WithTable(table, static_cast<float>(c) / Encoder8::kCells);
        return e;
    }();
    return encoder;
}

float linearToSrgbFast(float linear)
{
    if (linear > 1.0f)
        return linearToSrgb(linear);
    return lookup(tables().encode, linear);
}

float srgbToLinearFast(float encoded)
{
    if (encoded > 1.0f)
        return srgbToLinear(encoded);
    return lookup(tables().decode, encoded);
}

uint8_t linearToSrgb8(float linear)
{
    float e = lookup(tables().encode, linear);
    return static_cast<uint8_t>(e * 255.0f + 0.5f);
}

uint16_t linearToSrgb16(float linear)
{
    float e = lookup(tables().encode, linear);
    return static_cast<uint16_t>(e * 65535.0f + 0.5f);
}

} // namespace vxcore::color
