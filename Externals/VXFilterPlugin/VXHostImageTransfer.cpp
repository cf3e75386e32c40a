#include "VXHostImageTransfer.h"

#include "ImageIO/ColorSpace.h"
#include "Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace vxfilter {

namespace {

int64_t rectWidth(const VXRect32& rect) { return int64_t(rect.right) - rect.left; }
int64_t rectHeight(const VXRect32& rect) { return int64_t(rect.bottom) - rect.top; }

bool isRGBWithFourPlanes(const VXFilterRecord& record)
{
    return (record.imageMode == kVXModeRGB || record.imageMode == kVXModeRGB48) && record.planes == 4;
}

void setPlane(VXFilterRecord& record, int plane)
{
    record.inLoPlane = record.inHiPlane = int16_t(plane);
    record.outLoPlane = record.outHiPlane = int16_t(plane);
}

bool aborted(VXFilterRecord& record) { return record.abortProc != nullptr && record.abortProc() != 0; }

void progress(VXFilterRecord& record, int64_t done, int64_t total)
{
    if (record.progressProc) record.progressProc(int32_t(done), int32_t(total));
}

// The RGB colour space of a profile's bytes, or null.
std::shared_ptr<const gfx::ColorSpace> rgbColorSpace(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty() || bytes.size() > (64u << 20)) return nullptr;
    return gfx::ColorSpace::createWithICCProfile(bytes);
}

} // namespace

} // namespace vxfilter

gfx::Image VXHostImage::toImage() const
{
    gfx::PixelFormat format = bytesPerSample == 1 ? gfx::PixelFormat::RGBA8
        : bytesPerSample == 2                      ? gfx::PixelFormat::RGBA16
                                                   : gfx::PixelFormat::RGBAFloat32;
    gfx::Image image(width, height, format);
    if (image.isEmpty() || planes < 3) return {};
    const size_t stride = size_t(planes) * size_t(bytesPerSample);
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = pixels.data() + size_t(y) * size_t(width) * stride;
        uint8_t* row = image.mutableRow(y);
        for (int x = 0; x < width; ++x, source += stride) {
            for (int c = 0; c < 3; ++c) {
                if (bytesPerSample == 1) {
                    row[x * 4 + c] = source[c];
                } else if (bytesPerSample == 2) {
                    uint16_t value;
                    std::memcpy(&value, source + c * 2, 2);
                    reinterpret_cast<uint16_t*>(row)[x * 4 + c] = value;
                } else {
                    float value;
                    std::memcpy(&value, source + c * 4, 4);
                    reinterpret_cast<float*>(row)[x * 4 + c] = value;
                }
            }
            // The picture is opaque; a fourth plane travels in the plug-in, not in the file.
            if (bytesPerSample == 1) row[x * 4 + 3] = 255;
            else if (bytesPerSample == 2) reinterpret_cast<uint16_t*>(row)[x * 4 + 3] = 65535;
            else reinterpret_cast<float*>(row)[x * 4 + 3] = 1.0f;
        }
    }
    return image;
}

namespace vxfilter {

std::vector<uint8_t> hostProfile(const VXFilterRecord& record)
{
    if (!record.canUseICCProfiles || !record.iCCprofileData || !record.handleProcs || record.iCCprofileSize <= 0)
        return {};
    const int32_t size = std::min(record.iCCprofileSize, record.handleProcs->getSize(record.iCCprofileData));
    if (size <= 0) return {};
    char* bytes = record.handleProcs->lockHandle(record.iCCprofileData, 0);
    if (!bytes) return {};
    std::vector<uint8_t> profile(bytes, bytes + size);
    record.handleProcs->unlockHandle(record.iCCprofileData);
    if (!rgbColorSpace(profile)) return {};
    return profile;
}

namespace {

std::string modeName(int16_t mode)
{
    switch (mode) {
    case kVXModeBitmap: return "Bitmap";
    case kVXModeGrayScale:
    case kVXModeGray16: return "Grayscale";
    case kVXModeIndexedColor: return "Indexed Color";
    case kVXModeRGB:
    case kVXModeRGB48: return "RGB";
    case kVXModeCMYK:
    case kVXModeCMYK64: return "CMYK";
    case kVXModeHSL: return "HSL";
    case kVXModeHSB: return "HSB";
    case kVXModeMultichannel:
    case kVXModeDeepMultichannel: return "Multichannel";
    case kVXModeDuotone:
    case kVXModeDuotone16: return "Duotone";
    case kVXModeLab:
    case kVXModeLab48: return "Lab";
    default: return "mode " + std::to_string(mode);
    }
}

} // namespace

bool IsSupportedDocument(const VXFilterRecord& record, std::string* why)
{
    const bool rgb8 = record.imageMode == kVXModeRGB && record.depth == 8;
    const bool rgb16 = record.imageMode == kVXModeRGB48 && record.depth == 16;
    if ((rgb8 || rgb16) && (record.planes == 3 || record.planes == 4)) return true;
    if (why) {
        *why = modeName(record.imageMode) + " at " + std::to_string(record.depth) + " bits per channel";
        if (record.imageMode == kVXModeRGB || record.imageMode == kVXModeRGB48)
            *why += ", " + std::to_string(record.planes) + " planes";
    }
    return false;
}

std::optional<VXHostImage> CreateImage(VXFilterRecord& record, std::vector<uint8_t>* keptPlane, VXResult* result)
{
    if (!IsSupportedDocument(record, nullptr)) {
        *result = kVXBadMode;
        return std::nullopt;
    }
    const VXRect32 filter = record.filterRect;
    const int64_t w = rectWidth(filter);
    const int64_t h = rectHeight(filter);
    const int n = record.planes;
    const int b = record.depth / 8;
    if (w <= 0 || h <= 0 || n <= 0 || n > 64 || (b != 1 && b != 2 && b != 4)) {
        *result = kVXBadParameters;
        return std::nullopt;
    }
    const uint64_t pixelCount = uint64_t(w) * uint64_t(h);
    if (pixelCount > std::numeric_limits<size_t>::max() / (uint64_t(n) * uint64_t(b))) {
        *result = kVXMemoryFull;
        return std::nullopt;
    }

    VXHostImage image;
    image.width = int(w);
    image.height = int(h);
    image.bytesPerSample = b;
    image.planes = n;
    image.skipLastPlane = isRGBWithFourPlanes(record);
    try {
        image.pixels.assign(size_t(pixelCount) * size_t(n) * size_t(b), 0);
        if (keptPlane) {
            keptPlane->clear();
            if (isRGBWithFourPlanes(record)) keptPlane->assign(size_t(pixelCount) * size_t(b), 0);
        }
    } catch (const std::bad_alloc&) {
        // Going on would hand the host back its document unchanged as if the filter ran.
        VXLogError("Unable to allocate the image buffer");
        *result = kVXMemoryFull;
        return std::nullopt;
    }

    if (record.outTileHeight <= 0 || record.outTileWidth <= 0) {
        *result = kVXBadParameters;
        return std::nullopt;
    }
    record.inputRate = 1 << 16;
    record.maskRate = 1 << 16;

    const int64_t tileH = record.outTileHeight;
    const int64_t tileW = record.outTileWidth;
    const int64_t rows = (h + tileH - 1) / tileH;
    const int64_t columns = (w + tileW - 1) / tileW;
    const int64_t total = rows * columns;
    const bool masked = record.haveMask != 0;
    int64_t finished = 0;

    for (int64_t row = 0; row < rows; ++row) {
        for (int64_t column = 0; column < columns; ++column) {
            VXRect32 tile;
            tile.top = int32_t(filter.top + row * tileH);
            tile.left = int32_t(filter.left + column * tileW);
            tile.bottom = int32_t(std::min<int64_t>(tile.top + tileH, filter.bottom));
            tile.right = int32_t(std::min<int64_t>(tile.left + tileW, filter.right));
            record.inRect = tile;
            if (masked) record.maskRect = tile;

            for (int p = 0; p < n; ++p) {
                setPlane(record, p);
                VXResult error = record.advanceState ? record.advanceState() : kVXBadParameters;
                if (error != kVXNoError) {
                    *result = error;
                    return std::nullopt;
                }
                const auto* input = static_cast<const uint8_t*>(record.inData);
                const auto* mask = static_cast<const uint8_t*>(record.maskData);
                if (!input || (masked && !mask)) {
                    *result = kVXBadParameters;
                    return std::nullopt;
                }
                for (int32_t x = tile.left; x < tile.right; ++x) {
                    for (int32_t y = tile.top; y < tile.bottom; ++y) {
                        if (masked && mask[size_t(y - tile.top) * size_t(record.maskRowBytes) + size_t(x - tile.left)] == 0)
                            continue;
                        const uint8_t* sample
                            = input + size_t(y - tile.top) * size_t(record.inRowBytes) + size_t(x - tile.left) * size_t(b);
                        const size_t pixel = size_t(y - filter.top) * size_t(w) + size_t(x - filter.left);
                        uint8_t* target = image.pixels.data() + (pixel * size_t(n) + size_t(p)) * size_t(b);
                        if (b == 2) {
                            uint16_t value;
                            std::memcpy(&value, sample, 2);
                            // The host's 16-bit range ends at 32768.
                            auto doubled = uint16_t(std::min(65535.0f, 2.0f * float(value)));
                            std::memcpy(target, &doubled, 2);
                        } else {
                            std::memcpy(target, sample, size_t(b));
                        }
                        if (p == 3 && keptPlane && !keptPlane->empty())
                            std::memcpy(keptPlane->data() + pixel * size_t(b), sample, size_t(b));
                    }
                }
            }
            progress(record, ++finished, total);
            if (aborted(record)) {
                *result = kVXUserCanceled;
                return std::nullopt;
            }
        }
    }
    image.iccProfile = hostProfile(record);
    return image;
}

std::pair<double, double> imageResolution(const VXFilterRecord& record)
{
    return { float(record.imageHRes / 65536.0), float(record.imageVRes / 65536.0) };
}

std::optional<VXResultBitmap> CreateBitmapData(const gfx::Image& source, const std::vector<uint8_t>& sourceProfile,
                                               const std::vector<uint8_t>& targetProfile)
{
    if (source.isEmpty()) return std::nullopt;
    VXResultBitmap bitmap;
    bitmap.width = source.pixelWidth();
    bitmap.height = source.pixelHeight();
    switch (source.format()) {
    case gfx::PixelFormat::RGBA8Premultiplied:
    case gfx::PixelFormat::RGBA8: bitmap.componentSize = 1; break;
    case gfx::PixelFormat::RGBA16: bitmap.componentSize = 2; break;
    case gfx::PixelFormat::RGBAFloat32: bitmap.componentSize = 4; break;
    }
    VXLogDebug("Depth: ", bitmap.componentSize);

    gfx::Image image = source.format() == gfx::PixelFormat::RGBA8Premultiplied ? source.converted(gfx::PixelFormat::RGBA8)
                                                                                 : source;
    // Into the host's colour space when the edited image carries another profile, one that
    // gives some colour another value.
    if (!sourceProfile.empty() && !targetProfile.empty() && sourceProfile != targetProfile) {
        auto from = rgbColorSpace(sourceProfile);
        auto to = rgbColorSpace(targetProfile);
        if (from && to && !from->isEquivalentTo(*to)) {
            gfx::Image floats = from->convert(image, *to);
            if (!floats.isEmpty()) image = floats.converted(image.format());
        }
    }

    try {
        bitmap.bytes.assign(size_t(bitmap.width) * size_t(bitmap.height) * 4u * size_t(bitmap.componentSize), 0);
    } catch (const std::bad_alloc&) {
        VXLogError("Unable to allocate result buffer");
        return std::nullopt;
    }
    const size_t rowBytes = size_t(bitmap.width) * 4u * size_t(bitmap.componentSize);
    for (int y = 0; y < bitmap.height; ++y) {
        uint8_t* out = bitmap.bytes.data() + size_t(y) * rowBytes;
        if (bitmap.componentSize == 1) {
            const uint8_t* in = image.row(y);
            for (int x = 0; x < bitmap.width; ++x) {
                out[x * 4 + 0] = in[x * 4 + 3];
                out[x * 4 + 1] = in[x * 4 + 0];
                out[x * 4 + 2] = in[x * 4 + 1];
                out[x * 4 + 3] = in[x * 4 + 2];
            }
        } else if (bitmap.componentSize == 2) {
            std::memcpy(out, image.row(y), rowBytes);
        } else {
            const float* in = image.rowFloat(y);
            auto* values = reinterpret_cast<float*>(out);
            for (int i = 0; i < bitmap.width * 4; ++i) {
                float v = in[i];
                values[i] = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
            }
        }
    }
    return bitmap;
}

void WriteBitmap(VXFilterRecord& record, const VXResultBitmap& bitmap, const std::vector<uint8_t>* keptPlane,
                 VXResult* result)
{
    const VXRect32 filter = record.filterRect;
    const int64_t w = rectWidth(filter);
    const int n = record.planes;
    const int b = record.depth / 8;
    const int colourPlanes = VXColorPlanesFromMode(record.imageMode);
    const bool masked = record.haveMask != 0;
    const bool keepFourth = keptPlane && !keptPlane->empty()
        && keptPlane->size() >= size_t(w) * size_t(std::max<int64_t>(0, rectHeight(filter))) * size_t(std::max(b, 1));
    const size_t bitmapRowBytes = size_t(bitmap.width) * 4u * size_t(bitmap.componentSize);
    if (bitmap.bytes.size() < bitmapRowBytes * size_t(bitmap.height)) {
        *result = kVXParameterError;
        return;
    }

    record.inputRate = 1 << 16;
    record.maskRate = 1 << 16;
    record.inRect = filter;
    record.outRect = filter;
    if (masked) record.maskRect = filter;

    for (int p = 0; p < n; ++p) {
        setPlane(record, p);
        VXResult error = record.advanceState ? record.advanceState() : kVXBadParameters;
        if (error != kVXNoError) {
            *result = error;
            return;
        }
        auto* output = static_cast<uint8_t*>(record.outData);
        const auto* mask = static_cast<const uint8_t*>(record.maskData);
        if (!output || (masked && !mask)) {
            *result = kVXBadParameters;
            return;
        }
        if (b == 1 || b == 2) {
            for (int32_t x = filter.left; x < filter.right; ++x) {
                for (int32_t y = filter.top; y < filter.bottom; ++y) {
                    if (masked && mask[size_t(y - filter.top) * size_t(record.maskRowBytes) + size_t(x - filter.left)] == 0)
                        continue;
                    const int64_t bx = x - filter.left;
                    const int64_t by = y - filter.top;
                    uint8_t* target = output + size_t(by) * size_t(record.outRowBytes) + size_t(bx) * size_t(b);
                    const size_t pixel = size_t(by) * size_t(w) + size_t(bx);
                    if (p == 3 && keepFourth) {
                        std::memcpy(target, keptPlane->data() + pixel * size_t(b), size_t(b));
                        continue;
                    }
                    if (p >= colourPlanes) continue;
                    // The edited image may be smaller than the filter rectangle (cropped): what
                    // lies beyond it stays as the host has it.
                    if (bx >= bitmap.width || by >= bitmap.height) continue;
                    const uint8_t* source = bitmap.bytes.data() + size_t(by) * bitmapRowBytes
                        + size_t(bx) * 4u * size_t(bitmap.componentSize);
                    double v = 0;
                    if (p <= 2) {
                        if (bitmap.componentSize == 4) {
                            float value;
                            std::memcpy(&value, source + size_t(p) * 4, 4);
                            v = value;
                        } else if (bitmap.componentSize == 2) {
                            uint16_t value;
                            std::memcpy(&value, source + size_t(p) * 2, 2);
                            v = value / 65535.0;
                        } else if (bitmap.componentSize == 1) {
                            v = source[p + 1] / 255.0;
                        } else {
                            VXLogError("Invalid depth: ", bitmap.componentSize);
                        }
                    }
                    // Rounded to the nearest host code, so that a sample that was not edited
                    // comes back as it was read. The 16-bit range is the reverse of the
                    // read's doubling: 0 to 32768, full scale 32768.
                    const double unit = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
                    if (b == 2) {
                        auto value = uint16_t(std::lround(unit * (65535.0 / 2.0)));
                        std::memcpy(target, &value, 2);
                    } else {
                        *target = uint8_t(std::lround(unit * 255.0));
                    }
                }
            }
        }
        progress(record, p + 1, n);
        if (aborted(record)) {
            *result = kVXUserCanceled;
            return;
        }
    }
}

void UpdateImage(VXFilterRecord& record, const gfx::Image& edited, const std::vector<uint8_t>& editedProfile,
                 const std::vector<uint8_t>* keptPlane, VXResult* result)
{
    auto bitmap = CreateBitmapData(edited, editedProfile, hostProfile(record));
    if (!bitmap) {
        // The host would otherwise take an untouched document for a finished filter.
        VXLogError("Unable to create bitmap data.");
        *result = kVXParameterError;
        return;
    }
    WriteBitmap(record, *bitmap, keptPlane, result);
}

} // namespace vxfilter
