#include "ImageDestination.h"

#include "ImageMetadata.h"
#include "ImageType.h"
#include "Jpeg2000Codec.h"
#include "JpegCodec.h"
#include "JpegStripEncoder.h"
#include "PngCodec.h"
#include "PsdCodec.h"
#include "TiffCodec.h"
#include "WebPCodec.h"

#include "FileManager.h"

#include <cstring>

namespace gfx {

std::shared_ptr<ImageDestination> ImageDestination::createWithFile(const std::string& path, const std::string& type)
{
    if (!ImageType::isWritable(type) || path.empty()) return nullptr;
    return std::shared_ptr<ImageDestination>(new ImageDestination(path, type));
}

std::shared_ptr<ImageDestination> ImageDestination::createWithData(const std::string& type)
{
    if (!ImageType::isWritable(type)) return nullptr;
    return std::shared_ptr<ImageDestination>(new ImageDestination({}, type));
}

ImageDestination::ImageDestination(std::string path, std::string type) : m_path(std::move(path)), m_type(std::move(type)) { }

ImageDestination::~ImageDestination()
{
    // The encoder first: a strip it is still writing goes to the file.
    m_stream.reset();
}

void ImageDestination::addImage(const Image& image, const ImageDestinationOptions& options)
{
    m_image = image;
    m_options = options;
    m_hasImage = true;
    m_streaming = false;
    m_stream.reset();
    m_file.reset();
}

bool ImageDestination::beginImage(int width, int height, PixelFormat format, const ImageDestinationOptions& options)
{
    m_options = options;
    m_hasImage = true;
    m_streaming = true;
    m_streamFailed = false;
    m_rowsAdded = 0;
    m_stream.reset();
    m_image = {};
    m_error.clear();
    if (width <= 0 || height <= 0 || (format != PixelFormat::RGBA8 && format != PixelFormat::RGBA16)) {
        m_error = "no image to write";
        m_streamFailed = true;
        return false;
    }
    m_streamWidth = width;
    m_streamHeight = height;
    m_streamFormat = format;
    if (m_type == ImageType::JPEG) {
        m_file.reset();
        m_streamMetadataError.clear();
        m_stream = std::make_unique<codec::JpegStripEncoder>();
        if (!m_stream->begin(width, height, encodeOptions())) {
            m_error = m_stream->error();
            m_streamFailed = true;
            return false;
        }
        if (!m_path.empty()) {
            // The file is written as the strips are encoded; the metadata goes into the
            // headers, which come first.
            m_file = base::AtomicFile::create(m_path, &m_error);
            if (!m_file) {
                m_streamFailed = true;
                return false;
            }
            m_stream->streamTo([this, first = true](const uint8_t* bytes, size_t size) mutable {
                if (!first)
                    return m_file->write(bytes, size);
                first = false;
                std::vector<uint8_t> head(bytes, bytes + size);
                std::string error;
                if (!writeMetadata(head, m_streamWidth, m_streamHeight, error)) {
                    m_streamMetadataError = error;
                    return false;
                }
                return m_file->write(head.data(), head.size());
            });
        }
        return true;
    }
    m_image = Image::uninitialized(width, height, format);
    return true;
}

bool ImageDestination::addRows(const uint8_t* first, size_t stride, int rows)
{
    if (!m_streaming || m_streamFailed)
        return false;
    if (rows < 0 || m_rowsAdded + rows > m_streamHeight) {
        m_error = "more rows than the image has";
        m_streamFailed = true;
        return false;
    }
    if (m_stream) {
        bool ok = true;
        if (m_streamFormat == PixelFormat::RGBA16) {
            // 16-bit rows: each brought to 8 bits as the whole-image path does.
            std::vector<uint8_t> row(static_cast<size_t>(m_streamWidth) * 4);
            for (int y = 0; y < rows && ok; ++y) {
                const uint16_t* s = reinterpret_cast<const uint16_t*>(first + stride * static_cast<size_t>(y));
                for (size_t i = 0; i < row.size(); ++i)
                    row[i] = codec::to8(s[i]);
                ok = m_stream->writeRows(row.data(), row.size(), 1);
            }
        } else {
            ok = m_stream->writeRows(first, stride, rows);
        }
        if (!ok) {
            m_error = m_stream->error();
            m_streamFailed = true;
            return false;
        }
    } else {
        const size_t bytes = m_image.bytesPerRow();
        for (int y = 0; y < rows; ++y)
            std::memcpy(m_image.mutableRow(m_rowsAdded + y), first + stride * static_cast<size_t>(y), bytes);
    }
    m_rowsAdded += rows;
    return true;
}

namespace {

// Where the first scan's header (FF DA) of a JPEG starts; 0 when the headers before it
// cannot be walked.
size_t jpegScanOffset(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return 0;
    size_t p = 2;
    while (p + 4 <= bytes.size() && bytes[p] == 0xFF) {
        const size_t length = size_t(bytes[p + 2]) << 8 | bytes[p + 3];
        if (length < 2)
            return 0;
        if (bytes[p + 1] == 0xDA)
            return p + 2 + length <= bytes.size() ? p : 0;
        p += 2 + length;
    }
    return 0;
}

} // namespace

codec::EncodeOptions ImageDestination::encodeOptions() const
{
    const ImageDestinationOptions& o = m_options;
    codec::EncodeOptions options;
    options.quality = o.quality;
    options.bitsPerSample = o.bitsPerSample == 16 ? 16 : 8;
    options.compression = o.tiffCompression == TiffCompression::LZW ? 1 : (o.tiffCompression == TiffCompression::ZIP ? 2 : 0);
    options.dpi = o.dpi;
    options.orientation = o.orientation;
    options.iccProfile = o.iccProfile;
    options.optimizeHuffmanTables = o.optimizeJpegHuffmanTables;
    return options;
}

bool ImageDestination::encodeImage(const Image& source, std::vector<uint8_t>& bytes)
{
    const codec::EncodeOptions options = encodeOptions();
    Image image = source.format() == PixelFormat::RGBA8Premultiplied ? source.converted(PixelFormat::RGBA8) : source;
    bool ok = false;
    if (m_type == ImageType::JPEG) {
        ok = codec::JpegCodec::encode(codec::toDepth(image, ImageDepth::Eight), options, bytes, m_error);
    } else if (m_type == ImageType::PNG) {
        ok = codec::PngCodec::encode(image, options, bytes, m_error);
    } else if (m_type == ImageType::TIFF) {
        ok = codec::TiffCodec::encode(image, options, bytes, m_error);
    } else if (m_type == ImageType::JPEG2000) {
        ok = codec::Jpeg2000Codec::encode(image, options, bytes, m_error);
    } else if (m_type == ImageType::WebP) {
        ok = codec::WebPCodec::encode(image, options, bytes, m_error);
    } else if (m_type == ImageType::Photoshop) {
        ok = codec::PsdCodec::encode(image, options, bytes, m_error);
    } else {
        m_error = "cannot write images of type " + m_type;
    }
    return ok;
}

bool ImageDestination::writeMetadata(std::vector<uint8_t>& bytes, int width, int height, std::string& error) const
{
    // A flat Photoshop document carries its profile; EXIF has no place in it here.
    if (m_type == ImageType::Photoshop)
        return true;
    // EXIF goes in through Exiv2; so do the orientation and resolution where the format
    // itself has no place for them.
    const ImageDestinationOptions& o = m_options;
    const bool nativeDpi = m_type == ImageType::JPEG || m_type == ImageType::PNG || m_type == ImageType::TIFF;
    const bool nativeOrientation = m_type == ImageType::TIFF;
    const bool needsMetadata = o.exif.count() > 0 || o.tiff.count() > 0 || o.gps.count() > 0 ||
                               (o.orientation != 1 && !nativeOrientation) || (o.dpi > 0 && !nativeDpi);
    if (!needsMetadata)
        return true;
    codec::ImageMetadata::Changes changes;
    changes.exif = o.exif;
    changes.tiff = o.tiff;
    changes.gps = o.gps;
    changes.orientation = o.orientation;
    changes.dpi = o.dpi;
    changes.pixelWidth = width;
    changes.pixelHeight = height;
    // A JPEG's metadata all comes before its scan: only the headers and an empty scan go
    // through Exiv2, and the coded data follows what it wrote, rather than the whole file
    // being copied through it three times.
    const size_t scan = m_type == ImageType::JPEG ? jpegScanOffset(bytes) : 0;
    if (scan == 0)
        return codec::ImageMetadata::write(bytes, changes, error);
    const size_t scanHeader = 2 + (size_t(bytes[scan + 2]) << 8 | bytes[scan + 3]);
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + std::ptrdiff_t(scan + scanHeader));
    head.push_back(0xFF);
    head.push_back(0xD9);
    if (!codec::ImageMetadata::write(head, changes, error))
        return false;
    const size_t newScan = jpegScanOffset(head);
    if (newScan == 0) {
        error = "metadata: the headers came back malformed";
        return false;
    }
    head.resize(newScan);
    bytes.insert(bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(scan)), head.begin(), head.end());
    return true;
}

bool ImageDestination::encode()
{
    if (!m_hasImage || (!m_streaming && m_image.isEmpty())) {
        m_error = "no image to write";
        return false;
    }
    std::vector<uint8_t> bytes;
    const int width = m_streaming ? m_streamWidth : m_image.pixelWidth();
    const int height = m_streaming ? m_streamHeight : m_image.pixelHeight();
    if (m_streaming) {
        if (m_streamFailed)
            return false;
        if (m_rowsAdded != m_streamHeight) {
            m_error = "rows are missing";
            m_streamFailed = true;
            return false;
        }
        if (m_stream && m_file) {
            if (!m_stream->finish()) {
                m_error = !m_streamMetadataError.empty() ? m_streamMetadataError : m_stream->error();
                m_streamFailed = true;
                m_stream.reset();
                m_file.reset();
                return false;
            }
            // Written already, headers and all: finalize() puts the file in its place.
            m_streaming = false;
            m_stream.reset();
            m_hasImage = false;
            return true;
        }
        if (m_stream) {
            if (!m_stream->finish(bytes)) {
                m_error = m_stream->error();
                m_streamFailed = true;
                return false;
            }
        } else {
            if (!encodeImage(m_image, bytes))
                return false;
        }
        // Rows are taken once: a second finalize has nothing left to write.
        m_streaming = false;
        m_stream.reset();
        m_image = {};
        m_hasImage = false;
    } else if (!encodeImage(m_image, bytes)) {
        return false;
    }
    if (!writeMetadata(bytes, width, height, m_error))
        return false;
    m_data = std::move(bytes);
    return true;
}

bool ImageDestination::finalize()
{
    m_error.clear();
    m_data.clear();
    if (!encode()) return false;
    if (m_file) {
        const auto file = std::move(m_file);
        return file->commit(&m_error);
    }
    if (!m_path.empty() && !base::FileManager::writeAtomically(m_path, m_data, &m_error)) return false;
    return true;
}

} // namespace gfx
