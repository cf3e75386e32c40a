#include "ImageDestination.h"

#include "ImageMetadata.h"
#include "ImageType.h"
#include "Jpeg2000Codec.h"
#include "JpegCodec.h"
#include "PngCodec.h"
#include "PsdCodec.h"
#include "TiffCodec.h"
#include "WebPCodec.h"

#include "FileManager.h"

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

void ImageDestination::addImage(const Image& image, const ImageDestinationOptions& options)
{
    m_image = image;
    m_options = options;
    m_hasImage = true;
}

bool ImageDestination::encode()
{
    if (!m_hasImage || m_image.isEmpty()) {
        m_error = "no image to write";
        return false;
    }
    const ImageDestinationOptions& o = m_options;
    codec::EncodeOptions options;
    options.quality = o.quality;
    options.bitsPerSample = o.bitsPerSample == 16 ? 16 : 8;
    options.compression = o.tiffCompression == TiffCompression::LZW ? 1 : (o.tiffCompression == TiffCompression::ZIP ? 2 : 0);
    options.dpi = o.dpi;
    options.orientation = o.orientation;
    options.iccProfile = o.iccProfile;
    options.optimizeHuffmanTables = o.optimizeJpegHuffmanTables;

    Image image = m_image.format() == PixelFormat::RGBA8Premultiplied ? m_image.converted(PixelFormat::RGBA8) : m_image;
    bool ok = false;
    std::vector<uint8_t> bytes;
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
        // A flat document carries its profile; EXIF has no place in it here.
        return codec::PsdCodec::encode(image, options, m_data, m_error);
    } else {
        m_error = "cannot write images of type " + m_type;
    }
    if (!ok) return false;

    // EXIF goes in through Exiv2; so do the orientation and resolution where the format
    // itself has no place for them.
    const bool nativeDpi = m_type == ImageType::JPEG || m_type == ImageType::PNG || m_type == ImageType::TIFF;
    const bool nativeOrientation = m_type == ImageType::TIFF;
    const bool needsMetadata = o.exif.count() > 0 || o.tiff.count() > 0 || o.gps.count() > 0 ||
                               (o.orientation != 1 && !nativeOrientation) || (o.dpi > 0 && !nativeDpi);
    if (needsMetadata) {
        codec::ImageMetadata::Changes changes;
        changes.exif = o.exif;
        changes.tiff = o.tiff;
        changes.gps = o.gps;
        changes.orientation = o.orientation;
        changes.dpi = o.dpi;
        changes.pixelWidth = image.pixelWidth();
        changes.pixelHeight = image.pixelHeight();
        if (!codec::ImageMetadata::write(bytes, changes, m_error)) return false;
    }
    m_data = std::move(bytes);
    return true;
}

bool ImageDestination::finalize()
{
    m_error.clear();
    m_data.clear();
    if (!encode()) return false;
    if (!m_path.empty() && !base::FileManager::writeAtomically(m_path, m_data, &m_error)) return false;
    return true;
}

} // namespace gfx
