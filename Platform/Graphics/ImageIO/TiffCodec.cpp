#include "TiffCodec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include <tiffio.h>

namespace gfx::codec {

namespace {

// The bytes libtiff reads from or writes to, and the first error it reported. Each open
// file has its own, so decoding on several threads at once keeps errors apart.
struct MemoryFile {
    Bytes input;
    std::vector<uint8_t>* output = nullptr;
    uint64_t position = 0;
    std::string error;

    uint64_t size() const { return output ? output->size() : input.size(); }
    const uint8_t* bytes() const { return output ? output->data() : input.data(); }
};

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->position >= file->size()) return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(size), file->size() - file->position);
    std::memcpy(buffer, file->bytes() + file->position, n);
    file->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (!file->output || size < 0) return 0;
    const uint64_t end = file->position + uint64_t(size);
    if (end > file->output->size()) file->output->resize(end);
    std::memcpy(file->output->data() + file->position, buffer, size_t(size));
    file->position = end;
    return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = file->position;
    else if (whence == SEEK_END) base = file->size();
    const uint64_t target = base + offset;
    if (!file->output && target > file->size()) return static_cast<toff_t>(-1);
    file->position = target;
    return target;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size(); }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) { }

int onError(TIFF*, void* userData, const char* module, const char* format, va_list args)
{
    auto* file = static_cast<MemoryFile*>(userData);
    if (file && file->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        file->error = module ? std::string(module) + ": " + text : std::string(text);
    }
    return 1; // handled; keeps libtiff from printing
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TiffPtr openMemory(MemoryFile& file, const char* mode, tmsize_t maxAllocation)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &file);
    if (maxAllocation > 0) TIFFOpenOptionsSetMaxSingleMemAlloc(options, maxAllocation);
    TIFF* tif = TIFFClientOpenExt("memory", mode, &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                  mapProc, unmapProc, options);
    TIFFOpenOptionsFree(options);
    return TiffPtr(tif);
}

std::string tiffError(const MemoryFile& file, const char* fallback)
{
    return std::string("TIFF: ") + (file.error.empty() ? fallback : file.error);
}

struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE, orientation = ORIENTATION_TOPLEFT;
    uint16_t inkset = INKSET_CMYK;
    uint16_t extraCount = 0;
    uint16_t alphaKind = 0; // EXTRASAMPLE_ASSOCALPHA / UNASSALPHA, 0 when none
    int colourSamples = 1;
};

Layout readLayout(TIFF* tif)
{
    Layout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &l.inkset);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    uint16_t* extraTypes = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &l.extraCount, &extraTypes) && l.extraCount > 0 && extraTypes) {
        if (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA) l.alphaKind = extraTypes[0];
    }
    switch (l.photometric) {
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB: l.colourSamples = 3; break;
    case PHOTOMETRIC_SEPARATED: l.colourSamples = 4; break;
    default: l.colourSamples = 1; break;
    }
    return l;
}

void fillHeader(TIFF* tif, const Layout& l, HeaderInfo& info, const MemoryFile& file)
{
    info.width = static_cast<int>(std::min<uint32_t>(l.width, INT32_MAX));
    info.height = static_cast<int>(std::min<uint32_t>(l.height, INT32_MAX));
    info.bitsPerSample = l.bps;
    info.isFloat = l.sampleFormat == SAMPLEFORMAT_IEEEFP;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: info.colorModel = ColorModel::Gray; break;
    case PHOTOMETRIC_SEPARATED: info.colorModel = ColorModel::CMYK; break;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_YCBCR: info.colorModel = ColorModel::RGB; break;
    default: info.colorModel = ColorModel::Unknown; break;
    }
    info.hasAlpha = l.alphaKind != 0;
    info.orientation = (l.orientation >= 1 && l.orientation <= 8) ? l.orientation : 1;
    float xres = 0, yres = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) && xres > 0 &&
        yres > 0 && unit != RESUNIT_NONE) {
        const double factor = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        info.dpiX = xres * factor;
        info.dpiY = yres * factor;
    }
    uint32_t iccLength = 0;
    void* icc = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLength, &icc) && icc && iccLength > 0)
        info.iccProfile.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + iccLength);
    // Strips or tiles that reach past the end of the data, that are missing (no bytes), or
    // that hold fewer uncompressed rows than the height claims.
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t striles = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const uint64_t uncompressedStrip = !tiled && l.compression == COMPRESSION_NONE && TIFFStripSize(tif) > 0
        ? uint64_t(TIFFStripSize(tif)) : 0;
    for (uint32_t i = 0; i < std::min<uint32_t>(striles, 1 << 20); ++i) {
        const uint64_t offset = TIFFGetStrileOffset(tif, i), count = TIFFGetStrileByteCount(tif, i);
        if (offset > file.size() || count > file.size() - offset || count == 0) {
            info.truncated = true;
            break;
        }
        // Only the last strip of a plane may be shorter (it holds the remaining rows).
        if (uncompressedStrip > 0 && count < uncompressedStrip) {
            uint32_t rowsPerStrip = l.height;
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
            rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, std::max<uint32_t>(l.height, 1));
            const uint32_t stripsPerPlane = (l.height + rowsPerStrip - 1) / rowsPerStrip;
            const uint32_t firstRow = (i % std::max<uint32_t>(stripsPerPlane, 1)) * rowsPerStrip;
            const uint64_t rows = std::min<uint64_t>(rowsPerStrip, l.height - std::min(firstRow, l.height));
            if (count < rows * uint64_t(TIFFScanlineSize(tif))) {
                info.truncated = true;
                break;
            }
        }
    }
}

// Whether the sample reader below handles the layout; others take the RGBA route.
bool directlyReadable(const Layout& l)
{
    const bool uintSamples = l.sampleFormat == SAMPLEFORMAT_UINT || l.sampleFormat == SAMPLEFORMAT_VOID;
    const bool intDepth = uintSamples && (l.bps == 1 || l.bps == 2 || l.bps == 4 || l.bps == 8 || l.bps == 16);
    const bool floatDepth = l.sampleFormat == SAMPLEFORMAT_IEEEFP && l.bps == 32;
    if (!intDepth && !floatDepth) return false;
    if (l.spp < l.colourSamples) return false;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_RGB: return true;
    case PHOTOMETRIC_PALETTE: return intDepth && l.bps <= 8 && l.spp == 1;
    case PHOTOMETRIC_SEPARATED: return intDepth && l.bps >= 8 && l.inkset == INKSET_CMYK;
    default: return false;
    }
}

inline uint32_t rawSample(const uint8_t* row, size_t index, int bps)
{
    switch (bps) {
    case 8: return row[index];
    case 16: {
        uint16_t v;
        std::memcpy(&v, row + index * 2, 2);
        return v;
    }
    default: {
        const size_t bit = index * size_t(bps);
        const int shift = 8 - bps - int(bit % 8);
        return (row[bit / 8] >> shift) & ((1u << bps) - 1);
    }
    }
}

struct Palette {
    uint16_t* r = nullptr;
    uint16_t* g = nullptr;
    uint16_t* b = nullptr;
    bool eightBit = false; // some writers put 8-bit values in the 16-bit table
};

// Puts sample s of one pixel into the destination pixel.
void storeSample(const Layout& l, const Palette& palette, PixelFormat format, uint8_t* pixel, int s, const uint8_t* row,
                 size_t index)
{
    const bool minIsWhite = l.photometric == PHOTOMETRIC_MINISWHITE;
    if (format == PixelFormat::RGBAFloat32) {
        float v;
        std::memcpy(&v, row + index * 4, 4);
        auto* p = reinterpret_cast<float*>(pixel);
        if (l.colourSamples == 1) {
            if (s == 0) p[0] = p[1] = p[2] = minIsWhite ? 1.0f - v : v;
            else if (s == 1 && l.alphaKind) p[3] = v;
        } else if (s < 3) {
            p[s] = v;
        } else if (s == 3 && l.alphaKind) {
            p[3] = v;
        }
        return;
    }
    const uint32_t raw = rawSample(row, index, l.bps);
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        if (s != 0) return;
        const uint16_t values[3] = {palette.r[raw], palette.g[raw], palette.b[raw]};
        for (int c = 0; c < 3; ++c) pixel[c] = palette.eightBit ? uint8_t(values[c]) : to8(values[c]);
        return;
    }
    int channel = -1;
    if (l.colourSamples == 1) channel = s == 0 ? 0 : (s == 1 && l.alphaKind ? 3 : -1);
    else if (s < l.colourSamples) channel = s;
    else if (s == l.colourSamples && l.alphaKind && l.colourSamples == 3) channel = 3;
    if (channel < 0) return;
    if (format == PixelFormat::RGBA16) {
        uint16_t v = static_cast<uint16_t>(raw);
        if (minIsWhite && channel == 0) v = 0xFFFF - v;
        auto* p = reinterpret_cast<uint16_t*>(pixel);
        p[channel] = v;
        if (l.colourSamples == 1 && channel == 0) p[1] = p[2] = v;
        return;
    }
    const uint32_t max = (1u << std::min<int>(l.bps, 8)) - 1;
    uint8_t v = static_cast<uint8_t>(l.bps >= 8 ? raw : raw * 255 / max);
    if (minIsWhite && channel == 0) v = 255 - v;
    pixel[channel] = v;
    if (l.colourSamples == 1 && channel == 0) pixel[1] = pixel[2] = v;
}

// After all samples are in: alpha for images without it, CMYK to RGB, associated alpha
// undone.
void finishPixels(const Layout& l, Image& image)
{
    for (int y = 0; y < image.pixelHeight(); ++y) {
        for (int x = 0; x < image.pixelWidth(); ++x) {
            if (image.format() == PixelFormat::RGBA8) {
                uint8_t* p = image.mutableRow(y) + x * 4;
                if (l.photometric == PHOTOMETRIC_SEPARATED) {
                    const unsigned k = 255 - p[3];
                    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(((255 - p[c]) * k + 127) / 255);
                    p[3] = 255;
                } else if (!l.alphaKind) {
                    p[3] = 255;
                } else if (l.alphaKind == EXTRASAMPLE_ASSOCALPHA && p[3] && p[3] < 255) {
                    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(255u, (p[c] * 255u + p[3] / 2) / p[3]));
                }
            } else if (image.format() == PixelFormat::RGBA16) {
                uint16_t* p = image.mutableRow16(y) + x * 4;
                if (l.photometric == PHOTOMETRIC_SEPARATED) {
                    const uint64_t k = 65535 - p[3];
                    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint16_t>(((65535 - p[c]) * k + 32767) / 65535);
                    p[3] = 65535;
                } else if (!l.alphaKind) {
                    p[3] = 65535;
                } else if (l.alphaKind == EXTRASAMPLE_ASSOCALPHA && p[3] && p[3] < 65535) {
                    for (int c = 0; c < 3; ++c)
                        p[c] = static_cast<uint16_t>(std::min<uint64_t>(65535, (uint64_t(p[c]) * 65535 + p[3] / 2) / p[3]));
                }
            } else {
                float* p = image.mutableRowFloat(y) + x * 4;
                if (!l.alphaKind) p[3] = 1.0f;
                else if (l.alphaKind == EXTRASAMPLE_ASSOCALPHA && p[3] > 0)
                    for (int c = 0; c < 3; ++c) p[c] /= p[3];
            }
        }
    }
}

// The bytes of an uncompressed strip that lie inside the file, for a strip that runs past
// its end; -1 for anything else.
tmsize_t readUncompressedStripStart(TIFF* tif, const Layout& l, uint32_t strip, const MemoryFile& file,
                                    std::vector<uint8_t>& block)
{
    if (l.compression != COMPRESSION_NONE || (l.bps != 8 && l.bps != 16 && l.bps != 32)) return -1;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    if (fillOrder != FILLORDER_MSB2LSB && l.bps == 8) return -1;
    const uint64_t offset = TIFFGetStrileOffset(tif, strip), count = TIFFGetStrileByteCount(tif, strip);
    if (offset >= file.input.size()) return -1;
    const size_t available = size_t(std::min<uint64_t>({count, file.input.size() - offset, block.size()}));
    std::memcpy(block.data(), file.input.data() + offset, available);
    if (TIFFIsByteSwapped(tif) && l.bps == 16) TIFFSwabArrayOfShort(reinterpret_cast<uint16_t*>(block.data()), tmsize_t(available / 2));
    if (TIFFIsByteSwapped(tif) && l.bps == 32) TIFFSwabArrayOfLong(reinterpret_cast<uint32_t*>(block.data()), tmsize_t(available / 4));
    return tmsize_t(available);
}

// The rows of one strip (the whole image when it is not in strips).
uint32_t stripRows(TIFF* tif, const Layout& l)
{
    if (TIFFIsTiled(tif)) return l.height;
    uint32_t rowsPerStrip = l.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    return std::clamp<uint32_t>(rowsPerStrip, 1, l.height);
}

// Reads the pixels of rows firstRow .. firstRow + image height (firstRow on a strip or tile
// boundary) into image; `rowsPresent` tells how many rows from the top of the picture
// arrived whole. A strip or tile that cannot be read ends the image there: the rows after
// it are not there, and nothing is made up for them.
bool readDirect(TIFF* tif, const Layout& l, Image& image, MemoryFile& file, std::string& error, uint32_t& rowsPresent,
                uint32_t firstRow = 0)
{
    rowsPresent = l.height;
    const uint32_t endRow = std::min<uint32_t>(l.height, firstRow + uint32_t(image.pixelHeight()));
    Palette palette;
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &palette.r, &palette.g, &palette.b) || !palette.r) {
            error = "TIFF: palette image without a colour map";
            return false;
        }
        palette.eightBit = true;
        for (uint32_t i = 0; i < (1u << l.bps); ++i)
            if (palette.r[i] > 255 || palette.g[i] > 255 || palette.b[i] > 255) palette.eightBit = false;
    }
    const bool tiled = TIFFIsTiled(tif);
    uint32_t blockWidth = l.width, blockHeight = l.height;
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &blockWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &blockHeight);
    } else {
        uint32_t rowsPerStrip = l.height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        blockHeight = std::clamp<uint32_t>(rowsPerStrip, 1, l.height);
    }
    const tmsize_t blockBytes = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    const tmsize_t rowBytes = tiled ? TIFFTileRowSize(tif) : TIFFScanlineSize(tif);
    if (blockWidth == 0 || blockHeight == 0 || blockBytes <= 0 || rowBytes <= 0 ||
        uint64_t(rowBytes) * blockHeight > uint64_t(blockBytes)) {
        error = tiffError(file, "inconsistent strip or tile layout");
        return false;
    }
    const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.spp > 1;
    const int planes = separate ? l.spp : 1;
    const size_t pixelBytes = image.bytesPerPixel();
    std::vector<uint8_t> block(static_cast<size_t>(blockBytes));
    for (int plane = 0; plane < planes; ++plane) {
        for (uint32_t by = firstRow; by < std::min(endRow, rowsPresent); by += blockHeight) {
            for (uint32_t bx = 0; bx < l.width; bx += blockWidth) {
                std::fill(block.begin(), block.end(), 0);
                const uint32_t strile = tiled ? TIFFComputeTile(tif, bx, by, 0, uint16_t(plane))
                                              : TIFFComputeStrip(tif, by, uint16_t(plane));
                // A strip or tile without bytes, or placed in the header, is missing.
                const uint64_t offset = TIFFGetStrileOffset(tif, strile);
                const bool missing = TIFFGetStrileByteCount(tif, strile) == 0 || offset < 8 || offset >= file.input.size();
                tmsize_t n = -1;
                if (!missing) {
                    n = tiled ? TIFFReadEncodedTile(tif, strile, block.data(), blockBytes)
                              : TIFFReadEncodedStrip(tif, strile, block.data(), blockBytes);
                    if (n < 0 && !tiled) n = readUncompressedStripStart(tif, l, strile, file, block);
                }
                uint32_t rows = std::min(blockHeight, endRow - by);
                if (n < 0 || (!tiled && uint64_t(n) < uint64_t(rows) * uint64_t(rowBytes))) {
                    // Whole rows of a short strip are there; a failed tile loses its tile row.
                    const uint32_t whole = n > 0 && !tiled ? uint32_t(uint64_t(n) / uint64_t(rowBytes)) : 0;
                    rowsPresent = std::min(rowsPresent, by + whole);
                    rows = whole;
                    if (tiled) break;
                }
                const uint32_t cols = std::min(blockWidth, l.width - bx);
                for (uint32_t r = 0; r < rows; ++r) {
                    const uint8_t* src = block.data() + size_t(r) * size_t(rowBytes);
                    uint8_t* dst = image.mutableRow(int(by + r - firstRow)) + size_t(bx) * pixelBytes;
                    for (uint32_t c = 0; c < cols; ++c) {
                        if (separate) {
                            storeSample(l, palette, image.format(), dst + c * pixelBytes, plane, src, c);
                        } else {
                            for (int s = 0; s < l.spp; ++s)
                                storeSample(l, palette, image.format(), dst + c * pixelBytes, s, src, size_t(c) * l.spp + s);
                        }
                    }
                }
            }
        }
    }
    finishPixels(l, image);
    return true;
}

bool readThroughRGBA(TIFF* tif, const Layout& l, Image& image, MemoryFile& file, std::string& error)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) {
        error = std::string("TIFF: unsupported layout: ") + message;
        return false;
    }
    // The caller applies the orientation; read the pixels as stored.
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    std::vector<uint32_t> raster(size_t(l.width) * l.height);
    if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        error = tiffError(file, "unreadable pixels");
        return false;
    }
    for (uint32_t y = 0; y < l.height; ++y) {
        uint8_t* row = image.mutableRow(int(y));
        for (uint32_t x = 0; x < l.width; ++x) {
            const uint32_t v = raster[size_t(y) * l.width + x];
            uint8_t* p = row + x * 4;
            p[0] = uint8_t(TIFFGetR(v));
            p[1] = uint8_t(TIFFGetG(v));
            p[2] = uint8_t(TIFFGetB(v));
            p[3] = uint8_t(TIFFGetA(v));
            if (p[3] && p[3] < 255) // the RGBA reader premultiplies
                for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(255u, (p[c] * 255u + p[3] / 2) / p[3]));
        }
    }
    return true;
}

} // namespace

bool TiffCodec::allImageDataPresent(Bytes data)
{
    MemoryFile file;
    file.input = data;
    TiffPtr tif = openMemory(file, "rm", 256 * 1024 * 1024);
    if (!tif) return false;
    auto directoryComplete = [&](TIFF* t) {
        const uint32_t striles = TIFFIsTiled(t) ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
        for (uint32_t i = 0; i < std::min<uint32_t>(striles, 1 << 20); ++i) {
            const uint64_t offset = TIFFGetStrileOffset(t, i), count = TIFFGetStrileByteCount(t, i);
            if (offset > data.size() || count > data.size() - offset) return false;
        }
        return true;
    };
    std::vector<uint64_t> subDirectories;
    for (int directory = 0; directory < 16; ++directory) {
        if (!directoryComplete(tif.get())) return false;
        uint16_t count = 0;
        uint64_t* offsets = nullptr;
        if (TIFFGetField(tif.get(), TIFFTAG_SUBIFD, &count, &offsets) && offsets)
            subDirectories.insert(subDirectories.end(), offsets, offsets + std::min<uint16_t>(count, 16));
        if (!TIFFReadDirectory(tif.get())) break;
    }
    for (uint64_t offset : subDirectories) {
        if (!TIFFSetSubDirectory(tif.get(), offset)) return false;
        if (!directoryComplete(tif.get())) return false;
    }
    return true;
}

bool TiffCodec::readHeader(Bytes data, HeaderInfo& info, std::string& error)
{
    MemoryFile file;
    file.input = data;
    TiffPtr tif = openMemory(file, "rm", 256 * 1024 * 1024);
    if (!tif) {
        error = tiffError(file, "unreadable header");
        return false;
    }
    fillHeader(tif.get(), readLayout(tif.get()), info, file);
    return true;
}

DecodeResult TiffCodec::decode(Bytes data, const DecodeRequest& request)
{
    DecodeResult result;
    MemoryFile file;
    file.input = data;
    const tmsize_t maxAllocation = static_cast<tmsize_t>(std::min<uint64_t>(request.limits.maxBytes, INT64_MAX));
    TiffPtr tif = openMemory(file, "rm", maxAllocation);
    if (!tif) {
        result.error = tiffError(file, "unreadable header");
        return result;
    }
    Layout l = readLayout(tif.get());
    if (l.compression == COMPRESSION_JPEG && l.photometric == PHOTOMETRIC_YCBCR) {
        // Let the JPEG decoder do the colour conversion.
        TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        l.photometric = PHOTOMETRIC_RGB;
    }
    const bool direct = directlyReadable(l);
    const bool isFloat = direct && l.sampleFormat == SAMPLEFORMAT_IEEEFP;
    const int nativeBits = direct && l.photometric != PHOTOMETRIC_PALETTE ? l.bps : 8;
    const size_t decodeBytes = direct ? bytesPerPixel(request.depth, nativeBits, isFloat)
                                      : std::max<size_t>(8, bytesPerPixel(request.depth, 8, false)); // + raster
    if (std::string e = checkLimits(l.width, l.height, decodeBytes, request.limits); !e.empty()) {
        result.error = e;
        return result;
    }
    const PixelFormat format = pixelFormatFor(ImageDepth::Native, nativeBits, isFloat);
    // A smaller image will do: strips are read one at a time and averaged into it, so only a
    // strip of the full width is ever held.
    const int reduction = BlockReducer::factorFor(int(l.width), int(l.height), request.minimumLongSide);
    if (reduction >= 2 && direct && format != PixelFormat::RGBAFloat32 && stripRows(tif.get(), l) < l.height) {
        const uint32_t band = stripRows(tif.get(), l);
        BlockReducer reducer(int(l.width), int(l.height), reduction, format == PixelFormat::RGBA16);
        uint32_t rowsPresent = l.height;
        for (uint32_t first = 0; first < std::min(l.height, rowsPresent); first += band) {
            Image strip(int(l.width), int(std::min(band, l.height - first)), format);
            uint32_t present = l.height;
            if (!readDirect(tif.get(), l, strip, file, result.error, present, first)) return result;
            rowsPresent = present;
            for (uint32_t r = first; r < std::min(first + uint32_t(strip.pixelHeight()), rowsPresent); ++r)
                reducer.addRow(int(r), strip.row(int(r - first)));
        }
        if (rowsPresent == 0) {
            result.error = tiffError(file, "unreadable strip or tile");
            return result;
        }
        result.truncated = rowsPresent < l.height;
        result.image = toDepth(reducer.finish(int(rowsPresent)), request.depth);
        return result;
    }
    Image image(int(l.width), int(l.height), format);
    if (image.isEmpty()) {
        result.error = "TIFF: image has no pixels";
        return result;
    }
    uint32_t rowsPresent = l.height;
    const bool ok = direct ? readDirect(tif.get(), l, image, file, result.error, rowsPresent)
                           : readThroughRGBA(tif.get(), l, image, file, result.error);
    if (!ok) return result;
    if (rowsPresent < l.height) {
        // The data ends early: the rows that are there, and no more.
        if (rowsPresent == 0) {
            result.error = tiffError(file, "unreadable strip or tile");
            return result;
        }
        result.truncated = true;
        image = Image::fromData(image.pixelWidth(), int(rowsPresent), image.format(), image.bytes(), image.bytesPerRow());
    }
    result.image = toDepth(std::move(image), request.depth);
    return result;
}

bool TiffCodec::encode(const Image& source, const EncodeOptions& options, std::vector<uint8_t>& out,
                       std::string& error)
{
    if (source.isEmpty()) {
        error = "TIFF: empty image";
        return false;
    }
    const bool sixteen = options.bitsPerSample == 16;
    const EncodableImage prepared = prepareForEncoding(source, sixteen);
    const Image& image = prepared.image;
    const bool withAlpha = prepared.withAlpha;

    out.clear();
    MemoryFile file;
    file.output = &out;
    {
        TiffPtr tif = openMemory(file, "w", 0);
        if (!tif) {
            error = tiffError(file, "cannot create");
            return false;
        }
        TIFF* t = tif.get();
        const uint16_t samples = withAlpha ? 4 : 3;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(image.pixelWidth()));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(image.pixelHeight()));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(sixteen ? 16 : 8));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        if (withAlpha) {
            const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
        }
        const uint16_t compression = options.compression == 1 ? COMPRESSION_LZW
                                     : options.compression == 2 ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE;
        TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
        if (compression != COMPRESSION_NONE) TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(std::clamp(options.orientation, 1, 8)));
        if (options.dpi > 0) {
            TIFFSetField(t, TIFFTAG_XRESOLUTION, float(options.dpi));
            TIFFSetField(t, TIFFTAG_YRESOLUTION, float(options.dpi));
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        if (!options.iccProfile.empty())
            TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(options.iccProfile.size()), options.iccProfile.data());
        const size_t sampleBytes = sixteen ? 2 : 1;
        std::vector<uint8_t> row(size_t(image.pixelWidth()) * samples * sampleBytes);
        for (int y = 0; y < image.pixelHeight(); ++y) {
            const uint8_t* src = image.row(y);
            if (withAlpha) {
                std::memcpy(row.data(), src, row.size());
            } else {
                for (int x = 0; x < image.pixelWidth(); ++x)
                    std::memcpy(row.data() + size_t(x) * 3 * sampleBytes, src + size_t(x) * 4 * sampleBytes, 3 * sampleBytes);
            }
            if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0) {
                error = tiffError(file, "cannot write pixels");
                return false;
            }
        }
        if (!TIFFWriteDirectory(t)) {
            error = tiffError(file, "cannot write directory");
            return false;
        }
    }
    if (!file.error.empty()) {
        error = tiffError(file, "");
        return false;
    }
    return true;
}

} // namespace gfx::codec
