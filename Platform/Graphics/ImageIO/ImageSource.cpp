#include "ImageSource.h"

#include "FileManager.h"

#include "ColorSpace.h"
#include "ImageMetadata.h"
#include "ImageType.h"
#include "Jpeg2000Codec.h"
#include "JpegCodec.h"
#include "PngCodec.h"
#include "RawCodec.h"
#include "TiffCodec.h"
#include "WebPCodec.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

namespace gfx {

const char* colorModelName(ColorModel model)
{
    switch (model) {
    case ColorModel::RGB: return "RGB";
    case ColorModel::Gray: return "Gray";
    case ColorModel::CMYK: return "CMYK";
    case ColorModel::Unknown: break;
    }
    return "Unknown";
}

namespace {

bool readHeader(const std::string& type, codec::Bytes data, codec::HeaderInfo& info, std::string& error)
{
    if (type == ImageType::JPEG) return codec::JpegCodec::readHeader(data, info, error);
    if (type == ImageType::PNG) return codec::PngCodec::readHeader(data, info, error);
    if (type == ImageType::TIFF) return codec::TiffCodec::readHeader(data, info, error);
    if (type == ImageType::JPEG2000) return codec::Jpeg2000Codec::readHeader(data, info, error);
    if (type == ImageType::WebP) return codec::WebPCodec::readHeader(data, info, error);
    if (ImageType::isCameraRaw(type)) return codec::RawCodec::readHeader(data, info, error);
    error = "unknown image type";
    return false;
}

codec::DecodeResult decodeAs(const std::string& type, codec::Bytes data, const codec::DecodeRequest& request)
{
    if (type == ImageType::JPEG) return codec::JpegCodec::decode(data, request);
    if (type == ImageType::PNG) return codec::PngCodec::decode(data, request);
    if (type == ImageType::TIFF) return codec::TiffCodec::decode(data, request);
    if (type == ImageType::JPEG2000) return codec::Jpeg2000Codec::decode(data, request);
    if (type == ImageType::WebP) return codec::WebPCodec::decode(data, request);
    if (ImageType::isCameraRaw(type)) return codec::RawCodec::decode(data, request);
    codec::DecodeResult result;
    result.error = "unknown image type";
    return result;
}

// The image scaled so that its longer side is at most maxPixelSize.
Image fitWithin(const Image& image, int maxPixelSize)
{
    const int longSide = std::max(image.pixelWidth(), image.pixelHeight());
    if (maxPixelSize <= 0 || longSide <= maxPixelSize) return image;
    const double scale = double(maxPixelSize) / longSide;
    const int w = std::max(1, int(std::lround(image.pixelWidth() * scale)));
    const int h = std::max(1, int(std::lround(image.pixelHeight() * scale)));
    return image.scaled(w, h, Interpolation::High);
}

bool sameAspect(int w1, int h1, int w2, int h2)
{
    if (w1 <= 0 || h1 <= 0 || w2 <= 0 || h2 <= 0) return false;
    return std::fabs(double(w1) / h1 - double(w2) / h2) <= 0.03 * double(w1) / h1;
}

} // namespace

std::shared_ptr<ImageSource> ImageSource::createWithFile(const std::string& path)
{
    // Only a regular file of at most kMaxFileBytes is read: a FIFO would block and a
    // device such as /dev/zero would never end.
    std::string error;
    auto bytes = base::FileManager::readFile(path, kMaxFileBytes, &error);
    if (!bytes) {
        auto source = std::shared_ptr<ImageSource>(new ImageSource({}, {}));
        source->m_status = ImageSourceStatus::Invalid;
        source->m_error = error;
        return source;
    }
    return std::shared_ptr<ImageSource>(new ImageSource(std::move(*bytes), path));
}

namespace {

// Where the headers of a JPEG end: just after its first scan header. 0 when the data is no
// JPEG or its headers do not walk; SIZE_MAX when they go on past the data given.
size_t jpegHeadersEnd(const std::vector<uint8_t>& data)
{
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return 0;
    size_t p = 2;
    for (;;) {
        while (p + 1 < data.size() && data[p] == 0xFF && data[p + 1] == 0xFF)
            ++p; // fill bytes before a marker
        if (p + 4 > data.size())
            return SIZE_MAX;
        if (data[p] != 0xFF)
            return 0;
        const size_t length = size_t(data[p + 2]) << 8 | data[p + 3];
        if (length < 2)
            return 0;
        if (data[p + 1] == 0xDA)
            return p + 2 + length <= data.size() ? p + 2 + length : SIZE_MAX;
        p += 2 + length;
    }
}

// The default resolution of a picture that has none, in pixels per inch.
constexpr double kDefaultDPI = 72;

// What the file says of its resolution, set in the properties: the pixels per inch, and the
// TIFF dictionary's XResolution, YResolution and ResolutionUnit that an export starts from.
// Those entries always say something: what an EXIF or TIFF directory states, else what the
// header states (a JFIF density, a PNG pHYs chunk) in its own unit, else the default.
// A file that gives only a pixel aspect ratio has no resolution: a JFIF density of unit 0,
// a TIFF file's resolution of unit 1 (no absolute unit), an EXIF resolution of unit 1 beside
// a header that states a density or only an aspect ratio itself, or an EXIF resolution
// without a unit tag whose numbers are those of such a JFIF density. Those numbers are not
// pixels per anything: the picture has the default 72 pixels per inch, and its TIFF entries
// say so (or say the header's resolution, when the header has one). An EXIF resolution is
// otherwise in inches when its unit is missing or none of inches and centimetres (EXIF
// knows only those two and reserves 0, 1 and the rest; camera files carry 0 and 1 beside no
// other density), and its TIFF entries say so.
void settleResolution(const codec::HeaderInfo& header, double metadataDPIX, double metadataDPIY, bool tiffDirectory,
                      ImageProperties& p)
{
    if (!p.tiff.isDictionary())
        p.tiff = base::Value::Dictionary();
    const bool statesResolution = p.tiff.contains("XResolution") && p.tiff.contains("YResolution");
    // Only a resolution without any unit can be a copy of the header's aspect ratio; one
    // with a unit, even one EXIF does not know, is a resolution of its own.
    const bool restatesHeader = header.aspectRatioOnly && !p.tiff.contains("ResolutionUnit")
        && std::fabs(p.tiff["XResolution"].asDouble(-1) - header.aspectX) < 0.5
        && std::fabs(p.tiff["YResolution"].asDouble(-1) - header.aspectY) < 0.5;
    if (p.tiff.contains("ResolutionUnit")) {
        const base::Value& stated = p.tiff["ResolutionUnit"];
        const int64_t unit = stated.isNumber() ? stated.asInt() : 0;
        const bool absolute = unit == 2 || unit == 3;
        const bool headerSaysUnit = header.aspectRatioOnly || (header.dpiX > 0 && header.dpiY > 0);
        const bool noAbsoluteUnit = unit == 1 && (tiffDirectory || headerSaysUnit);
        if (!absolute && !noAbsoluteUnit)
            p.tiff.mutableDictionary().erase("ResolutionUnit");
    }
    const bool statesUnit = p.tiff["ResolutionUnit"].isNumber();
    const bool tiffAspectRatioOnly = statesResolution
        && ((statesUnit && p.tiff["ResolutionUnit"].asInt() == 1) || (!statesUnit && restatesHeader));
    auto sayInTIFF = [&](double dpiX, double dpiY) {
        p.tiff.set("XResolution", dpiX);
        p.tiff.set("YResolution", dpiY);
        p.tiff.set("ResolutionUnit", int64_t(2));
    };
    if (header.dpiX > 0 && header.dpiY > 0) {
        p.dpiWidth = header.dpiX;
        p.dpiHeight = header.dpiY;
        if (tiffAspectRatioOnly || !statesResolution) {
            sayInTIFF(header.dpiX, header.dpiY);
            if (header.dpiStatedPerCentimetre) {
                p.tiff.set("XResolution", header.dpiX / 2.54);
                p.tiff.set("YResolution", header.dpiY / 2.54);
                p.tiff.set("ResolutionUnit", int64_t(3));
            }
        }
    } else if (tiffAspectRatioOnly || !statesResolution) {
        p.dpiWidth = p.dpiHeight = kDefaultDPI;
        sayInTIFF(kDefaultDPI, kDefaultDPI);
        return;
    } else if (metadataDPIX > 0 && metadataDPIY > 0) {
        p.dpiWidth = metadataDPIX;
        p.dpiHeight = metadataDPIY;
    }
    if (statesResolution && !p.tiff["ResolutionUnit"].isNumber())
        p.tiff.set("ResolutionUnit", int64_t(2));
}

} // namespace

std::shared_ptr<ImageSource> ImageSource::createWithFileHeaders(const std::string& path)
{
    constexpr size_t kFirstRead = size_t(256) << 10, kMostHeaders = size_t(64) << 20;
    for (size_t want = kFirstRead; want <= kMostHeaders; want *= 4) {
        std::string error;
        auto head = base::FileManager::readFileHead(path, want, &error);
        if (!head || head->size() < want)
            break; // unreadable, or shorter than asked for: the whole file serves
        const size_t end = jpegHeadersEnd(*head);
        if (end == 0)
            break;
        if (end == SIZE_MAX)
            continue;
        head->resize(end);
        head->push_back(0xFF); // the end marker, so the headers read as a whole file
        head->push_back(0xD9);
        auto source = std::shared_ptr<ImageSource>(new ImageSource(std::move(*head), path));
        source->m_headersOnly = true;
        return source;
    }
    return createWithFile(path);
}

std::shared_ptr<ImageSource> ImageSource::createWithData(std::vector<uint8_t> data)
{
    return std::shared_ptr<ImageSource>(new ImageSource(std::move(data), {}));
}

ImageSource::ImageSource(std::vector<uint8_t> data, const std::string& fileName) : m_data(std::move(data))
{
    readProperties(fileName);
}

void ImageSource::readProperties(const std::string& fileName)
{
    if (m_data.empty()) {
        m_status = ImageSourceStatus::UnknownType;
        m_error = "no image data";
        return;
    }
    m_type = ImageType::detect(m_data, fileName);
    if (m_type.empty()) {
        m_status = ImageSourceStatus::UnknownType;
        m_error = "not an image of a known type";
        return;
    }
    codec::HeaderInfo header;
    std::string error;
    if (!readHeader(m_type, m_data, header, error)) {
        m_status = ImageSourceStatus::Invalid;
        m_error = error.empty() ? "unreadable image header" : error;
        return;
    }
    if (header.width <= 0 || header.height <= 0) {
        m_status = ImageSourceStatus::Invalid;
        m_error = "image has no pixels";
        return;
    }
    // Metadata is read only from files whose header the codec accepted.
    codec::ImageMetadata::Contents metadata = codec::ImageMetadata::read(m_data);
    ImageProperties& p = m_properties;
    p.pixelWidth = header.width;
    p.pixelHeight = header.height;
    p.depth = header.bitsPerSample;
    p.isFloat = header.isFloat;
    p.colorModel = header.colorModel;
    p.hasAlpha = header.hasAlpha;
    p.orientation = header.orientation ? header.orientation : (metadata.orientation ? metadata.orientation : 1);
    p.exif = std::move(metadata.exif);
    p.tiff = std::move(metadata.tiff);
    p.gps = std::move(metadata.gps);
    settleResolution(header, metadata.dpiX, metadata.dpiY, m_type == ImageType::TIFF || ImageType::isCameraRaw(m_type), p);
    m_iccProfile = !header.iccProfile.empty() ? std::move(header.iccProfile) : std::move(metadata.iccProfile);
    if (!m_iccProfile.empty()) p.profileName = ColorSpace::profileDescription(m_iccProfile);
    if (header.truncated) {
        m_status = ImageSourceStatus::Incomplete;
        m_error = "image data ends early";
    } else {
        m_status = ImageSourceStatus::Complete;
    }
}

Image ImageSource::decode(const ImageDecodeOptions& options, int minimumLongSide, std::string& error,
                          std::string* damage) const
{
    if (m_headersOnly) {
        error = "only the picture's headers were read";
        return Image();
    }
    if (m_status == ImageSourceStatus::Invalid || m_status == ImageSourceStatus::UnknownType) {
        error = m_error;
        return Image();
    }
    codec::DecodeRequest request;
    request.limits = options.limits;
    request.depth = options.depth;
    request.minimumLongSide = minimumLongSide;
    codec::DecodeResult result = decodeAs(m_type, m_data, request);
    if (result.image.isEmpty()) {
        error = result.error.empty() ? "cannot decode the image" : result.error;
        return Image();
    }
    if (damage) {
        if (!result.warning.empty())
            *damage = result.warning;
        else if (result.truncated || m_status == ImageSourceStatus::Incomplete)
            *damage = m_error.empty() ? "image data ends early" : m_error;
    }
    return result.image;
}

Image ImageSource::decodeEmbeddedPreview(const ImageDecodeOptions& options, int minimumLongSide) const
{
    codec::DecodeRequest request;
    request.limits = options.limits;
    request.depth = options.depth;
    request.minimumLongSide = minimumLongSide;
    codec::DecodeResult result;
    if (ImageType::isCameraRaw(m_type)) {
        result = codec::RawCodec::decodePreview(m_data, request);
    } else {
        std::vector<uint8_t> bytes;
        if (!codec::ImageMetadata::preview(m_data, minimumLongSide, bytes)) return Image();
        const std::string type = ImageType::detect(bytes);
        if (type != ImageType::JPEG && type != ImageType::TIFF && type != ImageType::PNG) return Image();
        result = decodeAs(type, bytes, request);
    }
    const Image& image = result.image;
    // A preview with bars or of another crop is no stand-in for the picture.
    if (image.isEmpty() || std::max(image.pixelWidth(), image.pixelHeight()) < minimumLongSide ||
        !sameAspect(image.pixelWidth(), image.pixelHeight(), m_properties.pixelWidth, m_properties.pixelHeight))
        return Image();
    return image;
}

Image ImageSource::createImage(const ImageDecodeOptions& options, std::string* error) const
{
    return createImage(options, error, nullptr);
}

Image ImageSource::createImage(const ImageDecodeOptions& options, std::string* error, std::string* damage) const
{
    std::string message;
    Image image = decode(options, 0, message, damage);
    if (image.isEmpty()) {
        if (error) *error = message;
        return image;
    }
    return options.applyOrientation ? applyOrientation(image, m_properties.orientation) : image;
}

Image ImageSource::createThumbnail(int maxPixelSize, const ImageDecodeOptions& options, std::string* error) const
{
    if (maxPixelSize <= 0) return createImage(options, error);
    if (m_status == ImageSourceStatus::Invalid || m_status == ImageSourceStatus::UnknownType) {
        if (error) *error = m_error;
        return Image();
    }
    const int longSide = std::max(m_properties.pixelWidth, m_properties.pixelHeight);
    const int wanted = std::min(maxPixelSize, longSide);
    Image image = decodeEmbeddedPreview(options, wanted);
    if (image.isEmpty()) {
        std::string message;
        image = decode(options, wanted, message);
        if (image.isEmpty()) {
            if (error) *error = message;
            return image;
        }
    }
    image = fitWithin(image, maxPixelSize);
    return options.applyOrientation ? applyOrientation(image, m_properties.orientation) : image;
}

Image ImageSource::applyOrientation(const Image& image, int orientation)
{
    switch (orientation) {
    case 2: return image.flippedHorizontally();
    case 3: return image.rotated90(2);
    case 4: return image.flippedVertically();
    case 5: return image.rotated90(1).flippedHorizontally(); // transpose
    case 6: return image.rotated90(1);
    case 7: return image.rotated90(-1).flippedHorizontally(); // transverse
    case 8: return image.rotated90(-1);
    default: return image;
    }
}

} // namespace gfx
