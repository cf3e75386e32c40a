// PNG encoding and decoding of Image, for snapshots and tests.
#include "Image.h"
#include "ImagePNGFast.h"

#include "Log.h"
#include "ImageIO/PngCodec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace gfx {

namespace {

struct ReadState {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (state->offset + length > state->size) png_error(png, "unexpected end of PNG data");
    std::memcpy(out, state->data + state->offset, length);
    state->offset += length;
}

void writeToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) { }

void reportError(png_structp png, png_const_charp message)
{
    VXLogError("PNG: ", message);
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) { }

bool isLittleEndian()
{
    const uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// Fast: zlib's quickest level and one filter for every row, a few times quicker than the
// default adaptive choice for a somewhat larger file.
std::vector<uint8_t> encodePNG(const Image& image, bool fast)
{
    if (image.isEmpty()) return {};
    const PixelFormat format = image.format();
    const int width = image.pixelWidth(), height = image.pixelHeight();
    const bool sixteen = format == PixelFormat::RGBA16 || format == PixelFormat::RGBAFloat32;
    const PixelFormat stored = sixteen ? PixelFormat::RGBA16 : PixelFormat::RGBA8;
    // Rows in another format are converted a band at a time: a few small buffers that stay
    // in the cache, where a whole converted copy (megabytes of fresh pages) cost more than
    // the conversion.
    const int bandRows = format == stored ? height : std::max(1, 65536 / std::max(1, width * 4));
    Image band;
    int bandStart = -bandRows;

    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(width) * height); // about what a photograph or a screen compresses to
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, reportError, ignoreWarning);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, writeToVector, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), sixteen ? 16 : 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (fast) {
        png_set_compression_level(png, 1);
        // Runs only: about twice as quick as the default matching, and on screens (flat
        // panels, repeated rows) as small or smaller.
        png_set_compression_strategy(png, Z_RLE);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    }
    png_write_info(png, info);
    if (sixteen && isLittleEndian()) png_set_swap(png);
    for (int y = 0; y < height; ++y) {
        if (format == stored) {
            png_write_row(png, const_cast<png_bytep>(image.row(y)));
            continue;
        }
        if (y >= bandStart + bandRows) {
            bandStart = y;
            band = image.cropped({ 0, y, width, std::min(bandRows, height - y) }).converted(stored);
        }
        png_write_row(png, const_cast<png_bytep>(band.row(y - bandStart)));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Written next to the destination, then renamed, so a failed write keeps the old file.
// Durable: flushed to the disk before the rename (a snapshot someone waits for skips that;
// the rename still replaces the old file whole).
bool writeFile(const std::vector<uint8_t>& data, const std::string& path, bool durable = true)
{
    if (data.empty()) {
        VXLogError("cannot encode an empty image as PNG for ", path);
        return false;
    }
    std::string tempPath = path + ".XXXXXX";
    int fd = mkstemp(tempPath.data());
    if (fd < 0) {
        VXLogError("cannot create a temporary file for ", path, ": ", std::strerror(errno));
        return false;
    }
    size_t written = 0;
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    bool ok = written == data.size() && ::fchmod(fd, 0644) == 0 && (!durable || ::fsync(fd) == 0);
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tempPath.c_str(), path.c_str()) != 0) {
        VXLogError("cannot write ", path, ": ", std::strerror(errno));
        ::unlink(tempPath.c_str());
        return false;
    }
    return true;
}

} // namespace

std::vector<uint8_t> Image::pngData() const
{
    return encodePNG(*this, false);
}

bool writePNGFast(const Image& image, const std::string& path)
{
    return writeFile(encodePNG(image, true), path, false);
}

Image Image::fromPNGData(const std::vector<uint8_t>& data) { return fromPNGData(data.data(), data.size()); }

Image Image::fromPNGData(const uint8_t* data, size_t size)
{
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        VXLogError("not PNG data");
        return Image();
    }
    if (std::string e = codec::checkChunksBeforeImageData({ data, size }); !e.empty()) {
        VXLogError("unreadable PNG data: ", e);
        return Image();
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, reportError, ignoreWarning);
    if (!png) return Image();
    png_infop info = png_create_info_struct(png);
    ReadState state { data, size, 0 };
    // Declared before setjmp so that a longjmp cannot skip their destruction.
    Image image;
    std::vector<png_bytep> rows;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return Image();
    }
    png_set_read_fn(png, &state, readFromMemory);
    codec::setAncillaryChunkLimits(png);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info), colorType = png_get_color_type(png, info);
    if (width == 0 || height == 0 || width > 65535 || height > 65535) png_error(png, "unsupported PNG size");
    // No pixel memory for a size the image data present cannot hold.
    const int channels = colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colorType == PNG_COLOR_TYPE_RGB ? 3
        : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    if (codec::pngRawSize(width, height, depth, channels)
        > codec::pngMaximumInflatedSize(codec::scanPngChunks(codec::Bytes(data, size)).imageDataBytes))
        png_error(png, "PNG data too short for its size");
    png_set_expand(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    const bool sixteen = depth == 16;
    if (sixteen && isLittleEndian()) png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * (sixteen ? 8 : 4))
        png_error(png, "unexpected PNG row layout");

    image = Image(static_cast<int>(width), static_cast<int>(height), sixteen ? PixelFormat::RGBA16 : PixelFormat::RGBA8);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.mutableRow(static_cast<int>(y));
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return sixteen ? image : image.converted(PixelFormat::RGBA8Premultiplied);
}

bool Image::writePNG(const std::string& path) const
{
    return writeFile(pngData(), path);
}

Image Image::readPNG(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        VXLogError("cannot open ", path);
        return Image();
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Image image = fromPNGData(data);
    if (image.isEmpty()) VXLogError("cannot read PNG ", path);
    return image;
}

} // namespace gfx
