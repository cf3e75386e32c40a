#include "RawCodec.h"

#include "JpegCodec.h"
#include "TiffCodec.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <libraw/libraw.h>

namespace gfx::codec {

namespace {

void ignoreDataError(void*, const char*, const int) { }
void ignoreMemoryError(void*, const char*, const char*) { }

// LibRaw with a look at where the sensor data is, to tell a whole file from one whose
// image data was cut away.
class CheckedRaw : public LibRaw {
public:
    CheckedRaw() : LibRaw(LIBRAW_OPTIONS_NONE) { }
    INT64 dataOffset() const { return libraw_internal_data.unpacker_data.data_offset; }
    unsigned dataSize() const { return libraw_internal_data.unpacker_data.data_size; }
};

struct ProcessedImageDeleter {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using ProcessedImage = std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter>;

// Opens the raw file from memory with messages silenced and allocations capped.
std::unique_ptr<CheckedRaw> openRaw(Bytes data, const DecodeLimits& limits, std::string& error)
{
    auto raw = std::make_unique<CheckedRaw>();
    raw->set_dataerror_handler(ignoreDataError, nullptr);
    raw->set_memerror_handler(ignoreMemoryError, nullptr);
    raw->imgdata.params.max_raw_memory_mb =
        static_cast<unsigned>(std::clamp<uint64_t>(limits.maxBytes >> 20, 64, LIBRAW_MAX_ALLOC_MB_DEFAULT));
    const int status = raw->open_buffer(const_cast<uint8_t*>(data.data()), data.size());
    if (status != LIBRAW_SUCCESS) {
        error = std::string("camera raw: ") + libraw_strerror(status);
        return nullptr;
    }
    return raw;
}

int orientationForFlip(int flip)
{
    switch (flip) {
    case 3: return 3;
    case 5: return 8;
    case 6: return 6;
    default: return 1;
    }
}

// A LibRaw bitmap (RGB or grey, 8 or 16 bits) as RGBA.
DecodeResult fromBitmap(const libraw_processed_image_t& bitmap, const DecodeRequest& request)
{
    DecodeResult result;
    const size_t sampleBytes = bitmap.bits == 16 ? 2 : 1;
    const uint64_t expected = uint64_t(bitmap.width) * bitmap.height * bitmap.colors * sampleBytes;
    if ((bitmap.bits != 8 && bitmap.bits != 16) || (bitmap.colors != 1 && bitmap.colors != 3) ||
        bitmap.data_size < expected) {
        result.error = "camera raw: unexpected bitmap layout";
        return result;
    }
    if (std::string e = checkLimits(bitmap.width, bitmap.height, bytesPerPixel(request.depth, bitmap.bits, false),
                                    request.limits);
        !e.empty()) {
        result.error = e;
        return result;
    }
    const bool sixteen = bitmap.bits == 16;
    Image image(bitmap.width, bitmap.height, sixteen ? PixelFormat::RGBA16 : PixelFormat::RGBA8);
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const size_t index = (size_t(y) * bitmap.width + x) * bitmap.colors;
            for (int c = 0; c < 3; ++c) {
                const size_t at = index + (bitmap.colors == 3 ? c : 0);
                if (sixteen) {
                    uint16_t v;
                    std::memcpy(&v, bitmap.data + at * 2, 2);
                    image.mutableRow16(y)[x * 4 + c] = v;
                } else {
                    image.mutableRow(y)[x * 4 + c] = bitmap.data[at];
                }
            }
            if (sixteen) image.mutableRow16(y)[x * 4 + 3] = 0xFFFF;
            else image.mutableRow(y)[x * 4 + 3] = 0xFF;
        }
    }
    result.image = toDepth(std::move(image), request.depth);
    return result;
}

} // namespace

bool RawCodec::imageDataPresent(Bytes data)
{
    const bool tiffLayout = data.size() >= 4 && ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
                                                 (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42));
    return !tiffLayout || TiffCodec::allImageDataPresent(data);
}

bool RawCodec::readHeader(Bytes data, HeaderInfo& info, std::string& error)
{
    auto raw = openRaw(data, DecodeLimits(), error);
    if (!raw) return false;
    const auto& sizes = raw->imgdata.sizes;
    info.width = sizes.width;
    info.height = sizes.height;
    info.bitsPerSample = 16;
    info.colorModel = raw->imgdata.idata.colors == 1 ? ColorModel::Gray : ColorModel::RGB;
    info.hasAlpha = false;
    info.orientation = orientationForFlip(sizes.flip);
    info.truncated = !imageDataPresent(data);
    if (info.width <= 0 || info.height <= 0) {
        error = "camera raw: no image size";
        return false;
    }
    return true;
}

DecodeResult RawCodec::decode(Bytes data, const DecodeRequest& request)
{
    DecodeResult result;
    auto raw = openRaw(data, request.limits, result.error);
    if (!raw) return result;
    const auto& sizes = raw->imgdata.sizes;
    // Sensor data, the four-channel working image and the 16-bit result.
    const uint64_t area = std::max<uint64_t>(uint64_t(sizes.raw_width) * sizes.raw_height, uint64_t(sizes.width) * sizes.height);
    if (std::string e = checkLimits(std::max<int>(sizes.width, 1), std::max<int>(sizes.height, 1), 24, request.limits);
        !e.empty() || area > request.limits.maxPixels) {
        result.error = e.empty() ? "image too large: camera raw sensor data is over the limit" : e;
        return result;
    }
    auto& params = raw->imgdata.params;
    params.output_bps = 16;
    params.use_camera_wb = 1;
    params.output_color = 1; // sRGB primaries
    params.user_flip = 0;    // keep the sensor orientation; callers apply the orientation
    if (request.minimumLongSide > 0 && std::max(sizes.width, sizes.height) / 2 >= request.minimumLongSide)
        params.half_size = 1;
    if (!RawCodec::imageDataPresent(data) || raw->dataOffset() <= 0 || uint64_t(raw->dataOffset()) >= data.size()) {
        result.error = "camera raw: the file holds no image data, or only part of it";
        return result;
    }
    int status = raw->unpack();
    if (status == LIBRAW_SUCCESS && raw->error_count() > 0) {
        result.error = "camera raw: the image data is cut short or damaged";
        return result;
    }
    if (status == LIBRAW_SUCCESS) status = raw->dcraw_process();
    if (status != LIBRAW_SUCCESS) {
        result.error = std::string("camera raw: ") + libraw_strerror(status);
        return result;
    }
    int error = 0;
    ProcessedImage processed(raw->dcraw_make_mem_image(&error));
    if (!processed || error != LIBRAW_SUCCESS || processed->type != LIBRAW_IMAGE_BITMAP) {
        result.error = std::string("camera raw: ") + (error ? libraw_strerror(error) : "no image");
        return result;
    }
    return fromBitmap(*processed, request);
}

DecodeResult RawCodec::decodePreview(Bytes data, const DecodeRequest& request)
{
    DecodeResult result;
    auto raw = openRaw(data, request.limits, result.error);
    if (!raw) return result;
    int status = raw->unpack_thumb();
    if (status != LIBRAW_SUCCESS) {
        result.error = std::string("camera raw preview: ") + libraw_strerror(status);
        return result;
    }
    int error = 0;
    ProcessedImage thumb(raw->dcraw_make_mem_thumb(&error));
    if (!thumb || error != LIBRAW_SUCCESS) {
        result.error = std::string("camera raw preview: ") + (error ? libraw_strerror(error) : "none");
        return result;
    }
    if (thumb->type == LIBRAW_IMAGE_JPEG)
        return JpegCodec::decode(Bytes(thumb->data, thumb->data_size), request);
    return fromBitmap(*thumb, request);
}

} // namespace gfx::codec
