#include "VXStreamedExport.h"

#include "FileManager.h"
#include "Log.h"
#include "PixelMemory.h"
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

// Decodes a width x height RGBA8 picture on its own thread through decodeRows while render
// runs on a full-size-only source made of it, waiting only for the rows it reads. The last
// row is let through only once the decode has ended, so the render's last strip can ask
// decoded() whether the picture was read whole. As the render tells through rowsRead that it
// is done with the rows above one, their memory goes back, so that the decoded picture
// shrinks while the rendered one grows. True when both the decode and the render did.
using RowsFunction = std::function<void(int)>;
bool renderDecodingAlongside(int width, int height, const SourceImage::RowDecoder& decodeRows, std::string& decodeError,
                             const std::function<bool(const SourceImage& source, const RowsFunction& waitForRows,
                                                      const std::function<bool()>& decoded, const RowsFunction& rowsRead)>& render)
{
    gfx::Image picture = gfx::Image::uninitialized(width, height, gfx::PixelFormat::RGBA8);
    if (picture.isEmpty()) {
        decodeError = "no memory for the picture";
        return false;
    }
    uint8_t* pixels = picture.mutableBytes();
    const size_t stride = picture.bytesPerRow();
    // The decoder fills the picture in row by row: a block kept from an earlier picture goes
    // back first, so that none of it is resident before its rows are decoded.
    gfx::discardPixelMemoryPages(pixels, picture.byteCount());
    auto source = SourceImage::create(picture, kNoReducedLevels);
    DecodeProgress progress;
    std::atomic<bool> decoded { false };
    std::thread decoder([&] {
        const bool ok = decodeRows(pixels, stride, [&](int rows) { progress.advance(std::min(rows, height - 1)); },
                                   decodeError);
        decoded.store(ok);
        progress.advance(height);
    });
    // Rows given back so far; only rows the decoder has written are (it writes each once).
    int discarded = 0;
    const RowsFunction rowsRead = [&](int rows) {
        {
            std::lock_guard lock(progress.mutex);
            rows = std::min(rows, progress.rows);
        }
        // A megabyte or more at a time, to keep the calls few.
        if (rows <= discarded || static_cast<size_t>(rows - discarded) * stride < (size_t(1) << 20))
            return;
        gfx::discardPixelMemoryPages(pixels + static_cast<size_t>(discarded) * stride, static_cast<size_t>(rows - discarded) * stride);
        discarded = rows;
    };
    const bool rendered = render(*source, [&](int rows) { progress.waitFor(std::min(rows, height)); },
                                 [&] { return decoded.load(); }, rowsRead);
    decoder.join();
    return rendered && decoded.load();
}

// Begins a JPEG of width x height with the export's options, sent to output as it is made.
bool beginEncoder(gfx::codec::JpegStripEncoder& encoder, int width, int height, const JpegExportOptions& options,
                  const gfx::codec::JpegStripEncoder::Output& output, std::string& error)
{
    gfx::codec::EncodeOptions encode;
    encode.quality = options.quality;
    encode.dpi = options.dpi;
    encode.optimizeHuffmanTables = options.optimizeHuffmanTables;
    if (!encoder.begin(width, height, encode)) {
        error = encoder.error();
        return false;
    }
    encoder.streamTo(output);
    return true;
}

bool renderAndEncode(const SourceImage& source, int orientation, const RenderRecipe* recipe, const JpegExportOptions& options,
                     std::function<void(int)> waitForRows, const gfx::codec::JpegStripEncoder::Output& output,
                     std::string& error, const RowsFunction& rowsRead = {})
{
    FrameGeometry frame;
    frame.orientation = orientation;
    const gfx::Size size = canvasSizeFor(source.width(), source.height(), orientation);
    const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    gfx::codec::JpegStripEncoder encoder;
    if (!beginEncoder(encoder, width, height, options, output, error))
        return false;
    OutputOptions format;
    format.format = gfx::PixelFormat::RGBA8;
    const bool rendered = renderStrips(
        source, frame, recipe, {}, width, height, format,
        [&](const gfx::Image& strip, int, int rows) { return encoder.writeRows(strip.row(0), strip.bytesPerRow(), rows); },
        false, waitForRows, rowsRead);
    if (!rendered || !encoder.finish()) {
        error = encoder.error().empty() ? "the picture could not be rendered" : encoder.error();
        return false;
    }
    return true;
}

// An unedited, upright picture: its decoded rows are what a render without a recipe gives,
// so they are encoded as they come, without holding the picture or rendering it.
bool copyDecodedRows(gfx::codec::Bytes data, int width, int height, const JpegExportOptions& options,
                     const gfx::codec::JpegStripEncoder::Output& output, std::string& error)
{
    gfx::codec::JpegStripEncoder encoder;
    if (!beginEncoder(encoder, width, height, options, output, error))
        return false;
    std::string decodeError;
    const bool decoded = gfx::codec::JpegCodec::decodeInBands(
        data, width, height,
        [&](const uint8_t* first, size_t stride, int rows) { return encoder.writeRows(first, stride, rows); },
        decodeError);
    if (!decoded || !encoder.finish()) {
        error = !decodeError.empty() ? decodeError : encoder.error().empty() ? "the picture could not be encoded" : encoder.error();
        return false;
    }
    return true;
}

} // namespace

bool exportPictureAsJPEG(const std::string& inputPath, const RenderRecipe* recipe, const std::string& outputPath,
                         const JpegExportOptions& options, std::string& error)
{
    auto file = gfx::ImageSource::createWithFile(inputPath);
    const auto& props = file->properties();
    const bool plainJpeg = file->status() == gfx::ImageSourceStatus::Complete && file->type() == gfx::ImageType::JPEG
        && (props.colorModel == gfx::ColorModel::RGB || props.colorModel == gfx::ColorModel::Gray)
        && (file->iccProfile().empty() || props.profileName.find("sRGB") != std::string::npos)
        && props.pixelWidth > 0 && props.pixelHeight > 0
        && uint64_t(props.pixelWidth) * uint64_t(props.pixelHeight) <= gfx::DecodeLimits {}.maxPixels;
    const int orientation = props.orientation >= 1 && props.orientation <= 8 ? props.orientation : 1;
    // The file is written as its strips are encoded, and takes its place once whole.
    auto out = base::AtomicFile::create(outputPath, &error);
    if (!out)
        return false;
    const gfx::codec::JpegStripEncoder::Output encoded = [&out](const uint8_t* bytes, size_t size) {
        return out->write(bytes, size);
    };
    if (plainJpeg && recipe == nullptr && orientation == 1) {
        // Nothing to render: the decoded rows go straight to the encoder, band by band.
        if (!copyDecodedRows(file->data(), props.pixelWidth, props.pixelHeight, options, encoded, error))
            return false;
    } else if (plainJpeg) {
        // The decoder fills the picture on its own thread while the render waits for the
        // rows each tile reads.
        const auto decodeRows = [&file, &props](uint8_t* pixels, size_t stride, const std::function<void(int)>& rowsDone,
                                                std::string& decodeError) {
            return gfx::codec::JpegCodec::decodeInto(file->data(), pixels, stride, props.pixelWidth, props.pixelHeight,
                                                     rowsDone, decodeError);
        };
        std::string decodeError;
        const bool ok = renderDecodingAlongside(
            props.pixelWidth, props.pixelHeight, decodeRows, decodeError,
            [&](const SourceImage& source, const RowsFunction& waitForRows, const std::function<bool()>&,
                const RowsFunction& rowsRead) {
                return renderAndEncode(source, orientation, recipe, options, waitForRows, encoded, error, rowsRead);
            });
        if (!ok) {
            if (!decodeError.empty())
                error = decodeError;
            return false;
        }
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
    return out->commit(&error);
}

std::optional<bool> renderStripsDecodingAlongside(const SourceImage& source, const FrameGeometry& frame,
                                                  const RenderRecipe* recipe, int outWidth, int outHeight,
                                                  const OutputOptions& output, const StripSink& sink, gfx::Image* into)
{
    auto decodeRows = source.rowDecoder();
    if (!decodeRows)
        return std::nullopt;
    // Only a render at the picture's own scale reads nothing but full-size pixels.
    const gfx::Size own = croppedSize(source, frame);
    if (static_cast<int>(std::lround(own.width)) != outWidth || static_cast<int>(std::lround(own.height)) != outHeight)
        return std::nullopt;
    std::string decodeError;
    const bool ok = renderDecodingAlongside(
        source.width(), source.height(), decodeRows, decodeError,
        [&](const SourceImage& full, const RowsFunction& waitForRows, const std::function<bool()>& decoded,
            const RowsFunction& rowsRead) {
            return renderStrips(
                full, frame, recipe, {}, outWidth, outHeight, output,
                [&](const gfx::Image& strip, int y, int rows) {
                    if (y + rows >= outHeight) {
                        // A cropped render may never read the picture's last rows: the last
                        // strip waits for the end of the decode before asking how it went.
                        waitForRows(full.height());
                        if (!decoded())
                            return false; // no file from a picture that could not be read whole
                    }
                    return sink(strip, y, rows);
                },
                false, waitForRows, rowsRead, into);
        });
    if (!decodeError.empty())
        VXLogError("the full-size picture could not be decoded for the render: ", decodeError);
    return ok;
}

} // namespace vxcore
