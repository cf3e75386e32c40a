#include "WebPCodec.h"

#include <algorithm>
#include <cstring>

#include <webp/decode.h>
#include <webp/encode.h>

namespace gfx::codec {

namespace {

const char* statusText(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OK: return "ok";
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "corrupt bitstream";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "suspended";
    case VP8_STATUS_USER_ABORT: return "aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "data ends early";
    }
    return "unknown error";
}

void putLE(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void putChunk(std::vector<uint8_t>& out, const char* fourcc, const uint8_t* data, size_t size)
{
    out.insert(out.end(), fourcc, fourcc + 4);
    putLE(out, uint32_t(size), 4);
    out.insert(out.end(), data, data + size);
    if (size & 1) out.push_back(0);
}

// Rewrites a simple WebP file as an extended one carrying an ICC profile: RIFF header,
// VP8X with the profile flag, ICCP, then the encoder's image chunks.
bool addColourProfile(std::vector<uint8_t>& file, const std::vector<uint8_t>& icc, int width, int height, bool alpha)
{
    if (file.size() < 12) return false;
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
    uint8_t vp8x[10] = {};
    vp8x[0] = 0x20 | (alpha ? 0x10 : 0);
    for (int i = 0; i < 3; ++i) {
        vp8x[4 + i] = uint8_t((width - 1) >> (8 * i));
        vp8x[7 + i] = uint8_t((height - 1) >> (8 * i));
    }
    putChunk(out, "VP8X", vp8x, sizeof vp8x);
    putChunk(out, "ICCP", icc.data(), icc.size());
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = uint32_t(file[at + 4]) | uint32_t(file[at + 5]) << 8 | uint32_t(file[at + 6]) << 16 | uint32_t(file[at + 7]) << 24;
        if (size > file.size() - at - 8) return false;
        if (std::memcmp(&file[at], "VP8X", 4) != 0) putChunk(out, reinterpret_cast<const char*>(&file[at]), &file[at + 8], size);
        at += 8 + size + (size & 1);
    }
    const uint32_t riffSize = uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(riffSize >> (8 * i));
    file = std::move(out);
    return true;
}

} // namespace

namespace {

uint32_t littleEndian32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// Whether the RIFF container and every chunk in it run whole to the size they declare.
bool containerIsWhole(Bytes data)
{
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0) return false;
    const uint64_t riffEnd = uint64_t(littleEndian32(data.data() + 4)) + 8;
    if (riffEnd > data.size()) return false;
    uint64_t at = 12;
    while (at + 8 <= riffEnd) {
        const uint64_t size = littleEndian32(data.data() + at + 4);
        const uint64_t next = at + 8 + size + (size & 1);
        if (at + 8 + size > riffEnd) return false;
        at = next;
    }
    return true;
}

// Decodes what the data holds into image (RGBA8 of the full size); the rows decoded whole.
int decodeIncrementally(Bytes data, Image& image)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return 0;
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.mutableBytes();
    config.output.u.RGBA.stride = int(image.bytesPerRow());
    config.output.u.RGBA.size = image.byteCount();
    WebPIDecoder* decoder = WebPIDecode(nullptr, 0, &config);
    if (!decoder) return 0;
    const VP8StatusCode status = WebPIUpdate(decoder, data.data(), data.size());
    int rows = 0;
    if (status == VP8_STATUS_OK || status == VP8_STATUS_SUSPENDED) {
        int lastRow = 0;
        if (WebPIDecGetRGB(decoder, &lastRow, nullptr, nullptr, nullptr)) rows = lastRow;
    }
    WebPIDelete(decoder);
    return rows;
}

} // namespace

bool WebPCodec::readHeader(Bytes data, HeaderInfo& info, std::string& error)
{
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
    if (status != VP8_STATUS_OK) {
        error = std::string("WebP: ") + statusText(status);
        return false;
    }
    info.width = features.width;
    info.height = features.height;
    info.bitsPerSample = 8;
    info.colorModel = ColorModel::RGB;
    info.hasAlpha = features.has_alpha;
    info.truncated = !containerIsWhole(data);
    return true;
}

DecodeResult WebPCodec::decode(Bytes data, const DecodeRequest& request)
{
    DecodeResult result;
    WebPBitstreamFeatures features;
    VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
    if (status != VP8_STATUS_OK) {
        result.error = std::string("WebP: ") + statusText(status);
        return result;
    }
    if (features.has_animation) {
        result.error = "WebP: animated images are not supported";
        return result;
    }
    if (std::string e = checkLimits(uint64_t(std::max(features.width, 0)), uint64_t(std::max(features.height, 0)),
                                    bytesPerPixel(request.depth, 8, false), request.limits);
        !e.empty()) {
        result.error = e;
        return result;
    }
    Image image(features.width, features.height, PixelFormat::RGBA8);
    if (image.isEmpty()) {
        result.error = "WebP: corrupt image data";
        return result;
    }
    if (!containerIsWhole(data)) {
        // A file cut short gives the rows decoded before its data ends, and no more.
        const int rows = decodeIncrementally(data, image);
        if (rows <= 0) {
            result.error = "WebP: image data ends early";
            return result;
        }
        result.truncated = true;
        if (rows < image.pixelHeight())
            image = Image::fromData(image.pixelWidth(), rows, image.format(), image.bytes(), image.bytesPerRow());
    } else if (!WebPDecodeRGBAInto(data.data(), data.size(), image.mutableBytes(), image.byteCount(),
                                   int(image.bytesPerRow()))) {
        result.error = "WebP: corrupt image data";
        return result;
    }
    result.image = toDepth(std::move(image), request.depth);
    return result;
}

bool WebPCodec::encode(const Image& source, const EncodeOptions& options, std::vector<uint8_t>& out,
                       std::string& error)
{
    if (source.isEmpty()) {
        error = "WebP: empty image";
        return false;
    }
    const Image image = toDepth(source.format() == PixelFormat::RGBA8Premultiplied ? source.converted(PixelFormat::RGBA8) : source,
                                ImageDepth::Eight);
    uint8_t* encoded = nullptr;
    const int stride = int(image.bytesPerRow());
    const size_t size = options.quality >= 1.0
        ? WebPEncodeLosslessRGBA(image.bytes(), image.pixelWidth(), image.pixelHeight(), stride, &encoded)
        : WebPEncodeRGBA(image.bytes(), image.pixelWidth(), image.pixelHeight(), stride,
                         float(std::clamp(options.quality, 0.0, 1.0) * 100.0), &encoded);
    if (size == 0 || !encoded) {
        WebPFree(encoded);
        error = "WebP: cannot encode";
        return false;
    }
    out.assign(encoded, encoded + size);
    WebPFree(encoded);
    bool alpha = false;
    for (int y = 0; y < image.pixelHeight() && !alpha; ++y)
        for (int x = 0; x < image.pixelWidth() && !alpha; ++x) alpha = image.row(y)[x * 4 + 3] != 255;
    if (!options.iccProfile.empty() && !addColourProfile(out, options.iccProfile, image.pixelWidth(), image.pixelHeight(), alpha)) {
        error = "WebP: cannot add the colour profile";
        return false;
    }
    return true;
}

} // namespace gfx::codec
