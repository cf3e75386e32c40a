// Runs the noise reduction on a small picture and settings made of arbitrary bytes: any
// float may reach it (an effect before it may overflow or leave NaN), its settings come from
// documents and presets, and a tile may lie anywhere in the picture at any render scale.
// The picture is measured first as a render measures it, or handed a measure of its own
// bytes, or none (a tile measured on itself).
#include "Pipeline/NoiseReduction/VXNoiseReduction.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The input read front to back; past its end, zeros.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::uint16_t word() { return std::uint16_t(byte() | byte() << 8); }
    // Any float, NaN and infinities among them.
    float anyFloat()
    {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= std::uint32_t(byte()) << (8 * i);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A setting: mostly in and around its range, sometimes any float.
    double setting()
    {
        const std::uint8_t kind = byte();
        return kind < 224 ? double(kind) : double(anyFloat());
    }
    // A sample of linear light: mostly near [0, 1], now and then NaN, infinite or huge.
    float sample()
    {
        const std::uint16_t w = word();
        switch (w) {
        case 0xffff: return std::numeric_limits<float>::quiet_NaN();
        case 0xfffe: return std::numeric_limits<float>::infinity();
        case 0xfffd: return -std::numeric_limits<float>::infinity();
        case 0xfffc: return 3e38f;
        default: return float(w) / 0xfff0 * 1.5f - 0.25f;
        }
    }
    std::size_t left() const { return m_at < m_size ? m_size - m_at : 0; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    const int width = 1 + in.byte() % 64, height = 1 + in.byte() % 64;
    const std::uint8_t how = in.byte();
    // The render's scale (0 to 2; past 1 the picture is enlarged) and where the tile lies in
    // a picture up to four times its size.
    const double scale = in.byte() / 128.0;
    const int pictureWidth = width * (1 + in.byte() % 4), pictureHeight = height * (1 + in.byte() % 4);
    const int x0 = in.byte() % (pictureWidth - width + 1), y0 = in.byte() % (pictureHeight - height + 1);

    vxcore::EffectSettings settings;
    settings.identifier = "KAVOQuietusEffect";
    settings.values["DullParameter"] = in.setting();
    settings.values["LuminanceNoise"] = in.setting();
    settings.values["ColorNoise"] = in.setting();
    if (how & 1)
        settings.lists["DullParameter"] = { in.setting(), in.setting() };

    vxcore::TileGeometry geometry;
    geometry.du = geometry.cdu = geometry.sdu = 1.0 / pictureWidth;
    geometry.dv = geometry.cdv = geometry.sdv = 1.0 / pictureHeight;
    geometry.u0 = geometry.cu0 = geometry.su0 = (x0 + 0.5) / pictureWidth;
    geometry.v0 = geometry.cv0 = geometry.sv0 = (y0 + 0.5) / pictureHeight;
    geometry.scale = scale;
    geometry.aspect = geometry.canvasAspect = double(pictureWidth) / pictureHeight;

    // The noise's measure, when the bytes give one of their own: 52 values, as the measure
    // writes them, or a list of another length.
    std::vector<double> measure;
    if (how & 2) {
        const std::size_t count = (how & 4) ? 52 : in.byte() % 64;
        for (std::size_t i = 0; i < count; ++i)
            measure.push_back((how & 8) ? double(in.anyFloat()) : in.byte() / 64.0);
    }

    vxcore::PixelBuffer tile(width, height);
    // The pixels from the rest of the bytes, over and over, so that a short input still
    // fills the picture.
    std::vector<float> samples;
    while (in.left() >= 2 && samples.size() < tile.data.size())
        samples.push_back(in.sample());
    if (samples.empty())
        samples.push_back(0.5f);
    for (std::size_t i = 0; i < tile.data.size(); ++i)
        tile.data[i] = samples[i % samples.size()];

    if (vxcore::noiseReductionNeutral(settings))
        return 0;
    (void)vxcore::noiseReductionMargin(settings, scale);
    if (how & 2)
        settings.lists["MeasuredNoise"] = measure;
    else if (how & 16)
        vxcore::noiseReductionMeasure(settings, &tile, &geometry, 1);
    vxcore::noiseReduction(settings, tile, geometry);
    if (tile.width != width || tile.height != height || tile.data.size() != std::size_t(width) * height * 4)
        std::abort(); // the tile keeps its size
    return 0;
}
