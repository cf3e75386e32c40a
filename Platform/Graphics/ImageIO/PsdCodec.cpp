#include "PsdCodec.h"

#include <algorithm>

namespace gfx::codec {

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v & 0xffff);
}

void put32At(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = static_cast<uint8_t>(v >> 24);
    out[at + 1] = static_cast<uint8_t>(v >> 16);
    out[at + 2] = static_cast<uint8_t>(v >> 8);
    out[at + 3] = static_cast<uint8_t>(v);
}

// PackBits: runs of 2 to 128 equal bytes as (1 - n, byte), other bytes as (n - 1, bytes).
void packBits(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    size_t i = 0;
    while (i < size) {
        size_t run = 1;
        while (i + run < size && run < 128 && data[i + run] == data[i])
            ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(data[i]);
            i += run;
            continue;
        }
        size_t start = i, literal = 0;
        while (i < size && literal < 128) {
            if (i + 1 < size && data[i + 1] == data[i])
                break;
            ++i;
            ++literal;
        }
        if (literal == 0) { // a run of two starts here but the previous loop stopped short
            ++i;
            literal = 1;
        }
        out.push_back(static_cast<uint8_t>(literal - 1));
        out.insert(out.end(), data + start, data + start + literal);
    }
}

} // namespace

bool PsdCodec::encode(const Image& source, const EncodeOptions& options, std::vector<uint8_t>& out,
                      std::string& error)
{
    const int width = source.pixelWidth(), height = source.pixelHeight();
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        error = "a Photoshop document holds 1 to 30000 pixels a side";
        return false;
    }
    const bool deep = options.bitsPerSample == 16;
    const Image image = toDepth(source, deep ? ImageDepth::Sixteen : ImageDepth::Eight);

    bool hasAlpha = false;
    for (int y = 0; y < height && !hasAlpha; ++y)
        for (int x = 0; x < width; ++x)
            if (deep ? image.row16(y)[x * 4 + 3] != 0xffff : image.row(y)[x * 4 + 3] != 0xff) {
                hasAlpha = true;
                break;
            }
    const int channels = hasAlpha ? 4 : 3;

    out.clear();
    // Header.
    out.insert(out.end(), { '8', 'B', 'P', 'S' });
    put16(out, 1);
    out.insert(out.end(), 6, 0);
    put16(out, static_cast<uint32_t>(channels));
    put32(out, static_cast<uint32_t>(height));
    put32(out, static_cast<uint32_t>(width));
    put16(out, deep ? 16 : 8);
    put16(out, 3); // RGB
    // Colour mode data: none.
    put32(out, 0);
    // Image resources: the ICC profile (1039).
    const size_t resourcesAt = out.size();
    put32(out, 0);
    if (!options.iccProfile.empty()) {
        out.insert(out.end(), { '8', 'B', 'I', 'M' });
        put16(out, 1039);
        put16(out, 0); // empty name, padded to even
        put32(out, static_cast<uint32_t>(options.iccProfile.size()));
        out.insert(out.end(), options.iccProfile.begin(), options.iccProfile.end());
        if (options.iccProfile.size() % 2)
            out.push_back(0);
    }
    put32At(out, resourcesAt, static_cast<uint32_t>(out.size() - resourcesAt - 4));
    // Layer and mask information: none (a flat document).
    put32(out, 0);

    // Image data: RLE, planar; the row byte counts of every channel first.
    put16(out, 1);
    const size_t countsAt = out.size();
    out.resize(out.size() + static_cast<size_t>(channels) * height * 2);
    const size_t rowBytes = static_cast<size_t>(width) * (deep ? 2 : 1);
    std::vector<uint8_t> plane(rowBytes);
    std::vector<uint8_t> packed;
    size_t countIndex = 0;
    for (int c = 0; c < channels; ++c) {
        for (int y = 0; y < height; ++y) {
            if (deep) {
                const uint16_t* row = image.row16(y);
                for (int x = 0; x < width; ++x) {
                    plane[x * 2] = static_cast<uint8_t>(row[x * 4 + c] >> 8);
                    plane[x * 2 + 1] = static_cast<uint8_t>(row[x * 4 + c]);
                }
            } else {
                const uint8_t* row = image.row(y);
                for (int x = 0; x < width; ++x)
                    plane[x] = row[x * 4 + c];
            }
            packed.clear();
            packBits(plane.data(), rowBytes, packed);
            if (packed.size() > 0xffff) {
                error = "a row is too long for a Photoshop document";
                return false;
            }
            const size_t at = countsAt + countIndex++ * 2;
            out[at] = static_cast<uint8_t>(packed.size() >> 8);
            out[at + 1] = static_cast<uint8_t>(packed.size());
            out.insert(out.end(), packed.begin(), packed.end());
        }
    }
    return true;
}

} // namespace gfx::codec
