#include "VXStreamedExport.h"

#include "FileManager.h"
#include "Log.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "ImageIO/JpegCodec.h"
#include "ImageIO/JpegStripEncoder.h"
#include "VXPictureDecoder.h"
#include "VXSourceImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vxcore {

namespace {

// No reduced levels: a full-size render reads the full-size pixels only.
constexpr int kNoReducedLevels = 1 << 28;

// Rows of the picture decoded so far, for renders waiting on them.
struct DecodeProgress {
    std::mutex mutex;
    std::condition_variable changed;
    int rows = 0;

    void advance(int n)
    {
        {
            std::lock_guard lock(mutex);
            rows = std::max(rows, n);
        }
        changed.notify_all();
    }
    void waitFor(int n)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return rows >= n; });
    }
};

bool renderAndEncode(const SourceImage& source, int orientation, const RenderRecipe* recipe, const JpegExportOptions& options,
                     std::function<void(int)> waitForRows, std::vector<uint8_t>& encoded, std::string& error)
{
    FrameGeometry frame;
    frame.orientation = orientation;
    const gfx::Size size = canvasSizeFor(source.width(), source.height(), orientation);
    const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    gfx::codec::EncodeOptions encode;
    encode.quality = options.quality;
    encode.dpi = options.dpi;
    encode.optimizeHuffmanTables = options.optimizeHuffmanTables;
    gfx::codec::JpegStripEncoder encoder;
    if (!encoder.begin(width, height, encode)) {
        error = encoder.error();
        return false;
    }
    OutputOptions output;
    output.format = gfx::PixelFormat::RGBA8;
    const bool rendered = renderStrips(
        source, frame, recipe, {}, width, height, output,
        [&](const gfx::Image& strip, int, int rows) { return encoder.writeRows(strip.row(0), strip.bytesPerRow(), rows); },
        false, waitForRows);
    if (!rendered || !encoder.finish(encoded)) {
        error = encoder.error().empty() ? "the picture could not be rendered" : encoder.error();
        return false;
    }
    return true;
}

} // namespace

bool exportPictureAsJPEG(const std::string& inputPath, const RenderRecipe* recipe, const std::string& outputPath,
                         const JpegExportOptions& options, std::string& error)
{
    std::vector<uint8_t> encoded;
    auto file = gfx::ImageSource::createWithFile(inputPath);
    const auto& props = file->properties();
    const bool plainJpeg = file->status() == gfx::ImageSourceStatus::Complete && file->type() == gfx::ImageType::JPEG
        && (props.colorModel == gfx::ColorModel::RGB || props.colorModel == gfx::ColorModel::Gray)
        && (file->iccProfile().empty() || props.profileName.find("sRGB") != std::string::npos)
        && props.pixelWidth > 0 && props.pixelHeight > 0
        && uint64_t(props.pixelWidth) * uint64_t(props.pixelHeight) <= gfx::DecodeLimits {}.maxPixels;
    const int orientation = props.orientation >= 1 && props.orientation <= 8 ? props.orientation : 1;
    if (plainJpeg) {
        // The decoder fills the picture on its own thread while the render waits for the
        // rows each tile reads.
        gfx::Image picture = gfx::Image::uninitialized(props.pixelWidth, props.pixelHeight, gfx::PixelFormat::RGBA8);
        uint8_t* pixels = picture.mutableBytes();
        const size_t stride = picture.bytesPerRow();
        auto source = SourceImage::create(picture, kNoReducedLevels);
        DecodeProgress progress;
        std::string decodeError;
        bool decoded = false;
        std::thread decoder([&] {
            decoded = gfx::codec::JpegCodec::decodeInto(file->data(), pixels, stride, props.pixelWidth, props.pixelHeight,
                                                        [&](int rows) { progress.advance(rows); }, decodeError);
        });
        const bool ok = renderAndEncode(*source, orientation, recipe, options, [&](int rows) { progress.waitFor(rows); },
                                        encoded, error);
        decoder.join();
        if (!decoded) {
            error = decodeError;
            return false;
        }
        if (!ok)
            return false;
    } else {
        DecodedPicture picture = decodePicture(inputPath);
        if (!picture.error.empty()) {
            error = picture.error;
            return false;
        }
        auto source = SourceImage::create(picture.image, kNoReducedLevels, picture.linear);
        picture.image = {};
        if (!renderAndEncode(*source, picture.orientation, recipe, options, {}, encoded, error))
            return false;
    }
    return base::FileManager::writeAtomically(outputPath, encoded, &error);
}

std::optional<bool> renderStripsDecodingAlongside(const SourceImage& source, const FrameGeometry& frame,
                                                  const RenderRecipe* recipe, int outWidth, int outHeight,
                                                  const OutputOptions& output, const StripSink& sink)
{
    auto decodeRows = source.rowDecoder();
    if (!decodeRows)
        return std::nullopt;
    // Only a render at the picture's own scale reads nothing but full-size pixels.
    const gfx::Size own = croppedSize(source, frame);
    if (static_cast<int>(std::lround(own.width)) != outWidth || static_cast<int>(std::lround(own.height)) != outHeight)
        return std::nullopt;
    gfx::Image picture = gfx::Image::uninitialized(source.width(), source.height(), gfx::PixelFormat::RGBA8);
    if (picture.isEmpty())
        return std::nullopt;
    uint8_t* pixels = picture.mutableBytes();
    const size_t stride = picture.bytesPerRow();
    auto full = SourceImage::create(picture, kNoReducedLevels);
    const int height = source.height();
    DecodeProgress progress;
    std::string decodeError;
    std::atomic<bool> decoded { false };
    std::thread decoder([&] {
        // The last row is let through only once the decode has ended, so the render's last
        // strip knows whether the picture was whole.
        const bool ok = decodeRows(pixels, stride, [&](int rows) { progress.advance(std::min(rows, height - 1)); },
                                   decodeError);
        decoded.store(ok);
        progress.advance(height);
    });
    const bool rendered = renderStrips(
        *full, frame, recipe, {}, outWidth, outHeight, output,
        [&](const gfx::Image& strip, int y, int rows) {
            if (y + rows >= outHeight && !decoded.load())
                return false; // no file from a picture that could not be read whole
            return sink(strip, y, rows);
        },
        false, [&](int rows) { progress.waitFor(std::min(rows, height)); });
    decoder.join();
    if (!decoded.load())
        VXLogError("the full-size picture could not be decoded for the render: ", decodeError);
    return rendered && decoded.load();
}

} // namespace vxcore
