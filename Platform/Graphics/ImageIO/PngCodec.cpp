#include "PngCodec.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

namespace gfx::codec {

namespace {

struct Reader {
    Bytes data;
    size_t offset = 0;
    char message[256] = {};
};

void onError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<Reader*>(png_get_error_ptr(png));
    if (state) std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) { }

void readBytes(png_structp png, png_bytep out, size_t length)
{
    auto* state = static_cast<Reader*>(png_get_io_ptr(png));
    if (state->offset + length > state->data.size() || state->offset + length < state->offset) {
        png_error(png, "PNG data ends early");
    }
    std::memcpy(out, state->data.data() + state->offset, length);
    state->offset += length;
}

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Reader reader;

    explicit ReadStruct(Bytes data)
    {
        reader.data = data;
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, onError, onWarning);
        if (png) info = png_create_info_struct(png);
        if (png) {
            png_set_read_fn(png, &reader, readBytes);
            setAncillaryChunkLimits(png);
        }
    }
    ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    bool ok() const { return png && info; }
};

bool readInfoProtected(ReadStruct& r)
{
    if (std::string e = checkChunksBeforeImageData(r.reader.data); !e.empty()) {
        std::snprintf(r.reader.message, sizeof r.reader.message, "%s", e.c_str());
        return false;
    }
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_info(r.png, r.info);
    return true;
}

// Pixels per metre in pixels per inch. The chunk holds whole pixels per metre, so a
// resolution written in whole pixels per inch comes back within 0.0127 of it: such a
// number is taken as the whole one it was.
double inchesFromMetres(png_uint_32 perMetre)
{
    const double perInch = perMetre * 0.0254;
    const double whole = std::round(perInch);
    return std::fabs(perInch - whole) <= 0.0128 ? whole : perInch;
}

bool fillHeader(ReadStruct& r, HeaderInfo& info)
{
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    if (!png_get_IHDR(r.png, r.info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr))
        return false;
    info.width = static_cast<int>(width);
    info.height = static_cast<int>(height);
    info.bitsPerSample = bitDepth;
    info.colorModel = (colorType & PNG_COLOR_MASK_COLOR) ? ColorModel::RGB : ColorModel::Gray;
    info.hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(r.png, r.info, PNG_INFO_tRNS);
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(r.png, r.info, &resX, &resY, &unit) && resX && resY) {
        if (unit == PNG_RESOLUTION_METER) {
            info.dpiX = inchesFromMetres(resX);
            info.dpiY = inchesFromMetres(resY);
        } else {
            // An unknown unit gives only the pixels' aspect ratio.
            info.aspectRatioOnly = true;
            info.aspectX = resX;
            info.aspectY = resY;
        }
    }
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(r.png, r.info, &name, &compression, &profile, &length) && profile && length)
        info.iccProfile.assign(profile, profile + length);
    return true;
}

// Sets up the transforms that turn any PNG into RGBA at 8 or 16 bits.
bool setTransformsProtected(ReadStruct& r, bool sixteen)
{
    if (setjmp(png_jmpbuf(r.png))) return false;
    const int colorType = png_get_color_type(r.png, r.info);
    const int bitDepth = png_get_bit_depth(r.png, r.info);
    png_set_expand(r.png); // palette to RGB, low grey to 8 bits, tRNS to alpha
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(r.png);
    if (bitDepth == 16 && !sixteen) png_set_scale_16(r.png);
    if (bitDepth == 16 && sixteen) png_set_swap(r.png); // to native little-endian
    png_set_add_alpha(r.png, sixteen ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    return png_get_rowbytes(r.png, r.info) == size_t(png_get_image_width(r.png, r.info)) * (sixteen ? 8 : 4);
}

bool readImageProtected(ReadStruct& r, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_image(r.png, rows);
    return true;
}

// Reads rows one at a time into rows[0..count); `done` tells how many arrived whole.
bool readRowsProtected(ReadStruct& r, png_bytepp rows, int count, volatile int& done)
{
    if (setjmp(png_jmpbuf(r.png))) return false;
    for (int y = 0; y < count; ++y) {
        png_read_row(r.png, rows[y], nullptr);
        done = y + 1;
    }
    return true;
}

// Reads rows one at a time into the reducer; `done` tells how many arrived whole.
bool readReducedProtected(ReadStruct& r, uint8_t* row, BlockReducer& reducer, int count, volatile int& done)
{
    if (setjmp(png_jmpbuf(r.png))) return false;
    for (int y = 0; y < count; ++y) {
        png_read_row(r.png, row, nullptr);
        reducer.addRow(y, row);
        done = y + 1;
    }
    return true;
}

uint32_t bigEndian32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

int channelsOf(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1; // palette: one index per pixel
    }
}

// The raw size the header claims, against what the image data present can inflate to.
bool dataCanHoldImage(ReadStruct& r, const PngChunks& chunks)
{
    const uint64_t raw = pngRawSize(png_get_image_width(r.png, r.info), png_get_image_height(r.png, r.info),
                                    png_get_bit_depth(r.png, r.info), channelsOf(png_get_color_type(r.png, r.info)));
    return raw <= pngMaximumInflatedSize(chunks.imageDataBytes);
}

struct Writer {
    std::vector<uint8_t>* out = nullptr;
    char message[256] = {};
};

void writeBytes(png_structp png, png_bytep data, size_t length)
{
    auto* w = static_cast<Writer*>(png_get_io_ptr(png));
    w->out->insert(w->out->end(), data, data + length);
}
void flushNothing(png_structp) { }

bool writeProtected(png_structp png, png_infop info, const Image& image, const EncodeOptions& options,
                    bool sixteen, bool withAlpha, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.pixelWidth()), static_cast<png_uint_32>(image.pixelHeight()),
                 sixteen ? 16 : 8, withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (options.dpi > 0) {
        const auto ppm = static_cast<png_uint_32>(options.dpi / 0.0254 + 0.5);
        png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    }
    if (!options.iccProfile.empty())
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, options.iccProfile.data(),
                     static_cast<png_uint_32>(options.iccProfile.size()));
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    if (sixteen) png_set_swap(png);
    if (!withAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

} // namespace

PngChunks scanPngChunks(Bytes data)
{
    PngChunks chunks;
    size_t at = 8; // the signature
    while (data.size() >= at && data.size() - at >= 12) {
        const uint64_t length = bigEndian32(data.data() + at);
        const uint8_t* type = data.data() + at + 4;
        if (length > data.size() - at - 12) break; // the chunk runs past the end
        if (std::memcmp(type, "IDAT", 4) == 0) chunks.imageDataBytes += length;
        if (std::memcmp(type, "IEND", 4) == 0) {
            chunks.complete = true;
            break;
        }
        at += 12 + size_t(length);
    }
    return chunks;
}

std::string checkChunksBeforeImageData(Bytes data)
{
    size_t at = 8; // the signature
    while (data.size() >= at && data.size() - at >= 8) {
        const uint64_t length = bigEndian32(data.data() + at);
        const uint8_t* type = data.data() + at + 4;
        // Image data is read in pieces, so a last IDAT cut short is a file that ends early.
        if (std::memcmp(type, "IDAT", 4) == 0) return {};
        if (length > 0x7FFFFFFFu) return "a chunk claims an impossible length";
        if (length + 4 > data.size() - at - 8) {
            char message[96];
            std::snprintf(message, sizeof message, "the %.4s chunk is longer than the rest of the file",
                          reinterpret_cast<const char*>(type));
            return message;
        }
        at += 12 + size_t(length);
    }
    return {};
}

void setAncillaryChunkLimits(png_structp png)
{
    // Text and suggested palettes are never used here: skip them unread (libpng then reads
    // them through a small buffer instead of allocating their claimed length).
    static const png_byte kIgnored[] = {'t', 'E', 'X', 't', '\0', 'z', 'T', 'X', 't', '\0', 'i', 'T', 'X', 't', '\0',
                                        's', 'P', 'L', 'T', '\0'};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnored, int(sizeof kIgnored / 5));
    png_set_chunk_cache_max(png, 256);
    png_set_chunk_malloc_max(png, 64 * 1024 * 1024); // a large ICC profile or EXIF block fits
}

uint64_t pngRawSize(uint64_t width, uint64_t height, int bitDepth, int channels)
{
    const uint64_t rowBits = width * uint64_t(bitDepth) * uint64_t(channels);
    return height * (1 + (rowBits + 7) / 8);
}

bool PngCodec::readHeader(Bytes data, HeaderInfo& info, std::string& error)
{
    ReadStruct r(data);
    if (!r.ok() || !readInfoProtected(r) || !fillHeader(r, info)) {
        error = std::string("PNG: ") + (r.reader.message[0] ? r.reader.message : "unreadable header");
        return false;
    }
    const PngChunks chunks = scanPngChunks(data);
    info.truncated = !chunks.complete || !dataCanHoldImage(r, chunks);
    return true;
}

DecodeResult PngCodec::decode(Bytes data, const DecodeRequest& request)
{
    DecodeResult result;
    ReadStruct r(data);
    HeaderInfo info;
    if (!r.ok() || !readInfoProtected(r) || !fillHeader(r, info)) {
        result.error = std::string("PNG: ") + (r.reader.message[0] ? r.reader.message : "unreadable header");
        return result;
    }
    if (std::string e = checkLimits(info.width, info.height, bytesPerPixel(request.depth, info.bitsPerSample, false),
                                    request.limits);
        !e.empty()) {
        result.error = e;
        return result;
    }
    const bool sixteen = info.bitsPerSample == 16 && request.depth != ImageDepth::Eight;
    const PngChunks chunks = scanPngChunks(data);
    const bool interlaced = png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE;
    // A smaller image will do: rows are averaged into it as they are read (interlaced files
    // spread every row over seven passes, so they are read whole).
    const int reduction = interlaced ? 1 : BlockReducer::factorFor(info.width, info.height, request.minimumLongSide);
    if (reduction >= 2) {
        if (!setTransformsProtected(r, sixteen)) {
            result.error = std::string("PNG: ") + (r.reader.message[0] ? r.reader.message : "unsupported layout");
            return result;
        }
        std::vector<uint8_t> row(size_t(info.width) * (sixteen ? 8 : 4));
        BlockReducer reducer(info.width, info.height, reduction, sixteen);
        volatile int done = 0;
        if (!readReducedProtected(r, row.data(), reducer, info.height, done)) {
            if (done == 0 || chunks.complete) {
                result.error = std::string("PNG: ") + (r.reader.message[0] ? r.reader.message : "unreadable pixels");
                return result;
            }
            result.truncated = true;
        }
        result.image = toDepth(reducer.finish(done), request.depth);
        return result;
    }
    // Pixel memory only for the rows the image data present can hold.
    int rowsToAllocate = info.height;
    if (!dataCanHoldImage(r, chunks)) {
        if (interlaced) {
            result.error = "PNG: image data ends early";
            return result;
        }
        const uint64_t rowBytes = pngRawSize(uint64_t(info.width), 1, info.bitsPerSample,
                                             channelsOf(png_get_color_type(r.png, r.info)));
        rowsToAllocate = int(std::min<uint64_t>(uint64_t(info.height),
                                                pngMaximumInflatedSize(chunks.imageDataBytes) / rowBytes + 1));
    }
    if (!setTransformsProtected(r, sixteen)) {
        result.error = std::string("PNG: ") + (r.reader.message[0] ? r.reader.message : "unsupported layout");
        return result;
    }
    Image image(info.width, rowsToAllocate, sixteen ? PixelFormat::RGBA16 : PixelFormat::RGBA8);
    std::vector<png_bytep> rows(static_cast<size_t>(rowsToAllocate));
    for (int y = 0; y < rowsToAllocate; ++y) rows[size_t(y)] = image.mutableRow(y);
    if (interlaced) {
        // Passes fill the whole image; pixels of passes that never arrived stay transparent.
        if (!readImageProtected(r, rows.data())) {
            if (!chunks.complete) {
                result.truncated = true;
            } else {
                result.error = std::string("PNG: ") + (r.reader.message[0] ? r.reader.message : "unreadable pixels");
                return result;
            }
        }
    } else {
        volatile int done = 0;
        const bool whole = readRowsProtected(r, rows.data(), rowsToAllocate, done) && rowsToAllocate == info.height;
        if (!whole) {
            // A file that ends early gives the rows that are there and nothing invented.
            if (done == 0 || (chunks.complete && rowsToAllocate == info.height)) {
                result.error = std::string("PNG: ") + (r.reader.message[0] ? r.reader.message : "unreadable pixels");
                return result;
            }
            result.truncated = true;
            if (done < rowsToAllocate)
                image = Image::fromData(info.width, done, image.format(), image.bytes(), image.bytesPerRow());
        }
    }
    result.image = toDepth(std::move(image), request.depth);
    return result;
}

bool PngCodec::encode(const Image& source, const EncodeOptions& options, std::vector<uint8_t>& out,
                      std::string& error)
{
    if (source.isEmpty()) {
        error = "PNG: empty image";
        return false;
    }
    const bool sixteen = options.bitsPerSample == 16;
    const EncodableImage prepared = prepareForEncoding(source, sixteen);
    const Image& image = prepared.image;
    const bool withAlpha = prepared.withAlpha;
    std::vector<png_bytep> rows(size_t(image.pixelHeight()));
    for (int y = 0; y < image.pixelHeight(); ++y) rows[size_t(y)] = const_cast<png_bytep>(image.row(y));
    Writer writer;
    writer.out = &out;
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, [](png_structp p, png_const_charp m) {
        auto* w = static_cast<Writer*>(png_get_error_ptr(p));
        std::snprintf(w->message, sizeof w->message, "%s", m);
        png_longjmp(p, 1);
    }, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && info) {
        png_set_write_fn(png, &writer, writeBytes, flushNothing);
        ok = writeProtected(png, info, image, options, sixteen, withAlpha, rows.data());
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) error = std::string("PNG: ") + (writer.message[0] ? writer.message : "cannot write");
    return ok;
}

} // namespace gfx::codec
