#include "VXPictureDecoder.h"

#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "ImageIO/JpegCodec.h"
#include "Log.h"

#include <algorithm>
#include <cmath>

namespace vxcore {

namespace {

// Each channel's 16-bit values of `space` as linear light of `working`, the same primaries
// under the sRGB curve: a grey ramp converted keeps each channel's own tone curve, as
// the two spaces' matrices cancel. Null when the conversion fails or gives no number.
std::shared_ptr<const std::vector<float>> linearTable16(const gfx::ColorSpace& space, const gfx::ColorSpace& working)
{
    constexpr size_t kValues = 65536;
    std::vector<float> ramp(kValues * 4);
    for (size_t i = 0; i < kValues; ++i) {
        const float v = float(i) / 65535.0f;
        ramp[i * 4] = ramp[i * 4 + 1] = ramp[i * 4 + 2] = v;
        ramp[i * 4 + 3] = 1.0f;
    }
    if (!space.convert(ramp.data(), kValues, working))
        return nullptr;
    auto table = std::make_shared<std::vector<float>>(3 * kValues);
    for (size_t i = 0; i < kValues; ++i)
        for (size_t c = 0; c < 3; ++c) {
            const double e = ramp[i * 4 + c];
            if (!std::isfinite(e))
                return nullptr;
            const double linear = e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
            (*table)[c * kValues + i] = static_cast<float>(linear);
        }
    return table;
}

} // namespace

DecodedPicture decodePicture(const std::string& path, bool keepColorSpace)
{
    DecodedPicture picture;
    auto source = gfx::ImageSource::createWithFile(path);
    if (source->status() == gfx::ImageSourceStatus::Invalid || source->status() == gfx::ImageSourceStatus::UnknownType) {
        picture.error = source->errorMessage().empty() ? "unreadable image" : source->errorMessage();
        return picture;
    }
    std::string error;
    gfx::Image image = source->createImage({}, &error, &picture.damage);
    if (image.isEmpty()) {
        picture.error = error.empty() ? "the image could not be decoded" : error;
        return picture;
    }
    const auto& props = source->properties();
    picture.orientation = props.orientation >= 1 && props.orientation <= 8 ? props.orientation : 1;
    picture.isRaw = gfx::ImageType::isCameraRaw(source->type());
    picture.exif = props.exif;
    picture.tiff = props.tiff;
    // Pictures in another colour space come into linear sRGB through their profile.
    const auto& icc = source->iccProfile();
    if (!icc.empty() && props.profileName.find("sRGB") == std::string::npos && props.colorModel == gfx::ColorModel::RGB) {
        if (auto space = gfx::ColorSpace::createWithICCProfile(icc)) {
            if (keepColorSpace) {
                // A profile that is sRGB under another name leaves the values as sRGB.
                if (space->isEquivalentTo(*gfx::ColorSpace::named(gfx::ColorSpace::Name::SRGB))) {
                    picture.image = std::move(image);
                    return picture;
                }
                // The engine takes encoded values to linear light by the sRGB curve: 8-bit
                // values under another tone curve are re-encoded, at 16 bits, into the same
                // primaries with the sRGB curve, so an edit works on the picture's real light
                // and every 8-bit value still comes back. 16-bit values are kept as they are
                // (the sRGB curve's darkest steps are too coarse to give them back) and read
                // into linear light by their own curve, through a table.
                picture.fileColorSpace = space;
                const bool deep = image.format() == gfx::PixelFormat::RGBA16;
                auto working = image.format() == gfx::PixelFormat::RGBA8 || deep ? space->withSRGBToneCurve() : nullptr;
                if (working && !working->isEquivalentTo(*space)) {
                    if (deep) {
                        if (auto table = linearTable16(*space, *working)) {
                            picture.image = std::move(image);
                            picture.colorSpace = std::move(working);
                            picture.linear16 = std::move(table);
                            return picture;
                        }
                    } else {
                        gfx::Image reencoded = space->convert(image, *working);
                        if (!reencoded.isEmpty()) {
                            picture.image = reencoded.converted(gfx::PixelFormat::RGBA16);
                            picture.colorSpace = std::move(working);
                            return picture;
                        }
                    }
                }
                picture.colorSpace = std::move(space);
                picture.image = std::move(image);
                return picture;
            }
            gfx::Image converted = space->convert(image, *gfx::ColorSpace::workingSpace());
            if (!converted.isEmpty()) {
                picture.image = std::move(converted);
                picture.linear = true;
                return picture;
            }
        }
    }
    picture.image = std::move(image);
    return picture;
}

DecodedPicture decodePictureInColorSpace(const std::string& path, const std::shared_ptr<const gfx::ColorSpace>& target)
{
    if (!target)
        return decodePicture(path);
    DecodedPicture picture = decodePicture(path, true);
    if (!picture.error.empty() || picture.image.isEmpty())
        return picture;
    // colorSpace describes the values image holds (re-encoded or not; none is sRGB), but
    // for 16-bit values kept under their file's curve.
    auto from = picture.linear16 ? picture.fileColorSpace
                                 : (picture.colorSpace ? picture.colorSpace
                                                       : gfx::ColorSpace::named(gfx::ColorSpace::Name::SRGB));
    picture.fileColorSpace = nullptr;
    picture.linear16 = nullptr;
    if (from == target || from->isEquivalentTo(*target)) {
        picture.colorSpace = target;
        return picture;
    }
    gfx::Image converted = from->convert(picture.image, *target);
    if (converted.isEmpty()) {
        picture.error = "the picture's colours could not be converted";
        picture.image = gfx::Image();
        return picture;
    }
    picture.image = converted.converted(gfx::PixelFormat::RGBA16);
    picture.colorSpace = target;
    picture.converted = true;
    return picture;
}

} // namespace vxcore

namespace vxcore {

ReducedPicture decodePictureReduced(const std::string& path, int minimumLongSide, int preferredLongSide,
                                    bool keepColorSpace)
{
    ReducedPicture reduced;
    auto source = gfx::ImageSource::createWithFile(path);
    const auto& props = source->properties();
    const auto& icc = source->iccProfile();
    const bool converted = !icc.empty() && props.profileName.find("sRGB") == std::string::npos && props.colorModel == gfx::ColorModel::RGB;
    const bool scalable = source->status() == gfx::ImageSourceStatus::Complete && source->type() == gfx::ImageType::JPEG
        && !converted && minimumLongSide > 0 && std::max(props.pixelWidth, props.pixelHeight) / 2 >= minimumLongSide;
    if (!scalable) {
        reduced.picture = decodePicture(path, keepColorSpace);
        reduced.width = reduced.picture.image.pixelWidth();
        reduced.height = reduced.picture.image.pixelHeight();
        return reduced;
    }
    gfx::codec::DecodeRequest request;
    const int longSide = std::max(props.pixelWidth, props.pixelHeight);
    request.minimumLongSide = preferredLongSide > minimumLongSide && longSide / 2 >= preferredLongSide ? preferredLongSide
                                                                                                      : minimumLongSide;
    gfx::codec::DecodeResult result = gfx::codec::JpegCodec::decode(source->data(), request);
    // A damaged file is read whole, so what is wrong with it is told with the picture.
    if (result.image.isEmpty() || result.truncated || !result.warning.empty()
        || result.image.format() != gfx::PixelFormat::RGBA8) {
        reduced.picture = decodePicture(path, keepColorSpace);
        reduced.width = reduced.picture.image.pixelWidth();
        reduced.height = reduced.picture.image.pixelHeight();
        return reduced;
    }
    DecodedPicture& picture = reduced.picture;
    picture.image = std::move(result.image);
    picture.orientation = props.orientation >= 1 && props.orientation <= 8 ? props.orientation : 1;
    picture.isRaw = false;
    picture.exif = props.exif;
    picture.tiff = props.tiff;
    reduced.width = props.pixelWidth;
    reduced.height = props.pixelHeight;
    reduced.decodeFull = [source] {
        std::string error;
        gfx::Image image = source->createImage({}, &error);
        if (image.isEmpty())
            VXLogError("the full-size picture could not be decoded: ", error);
        return image;
    };
    if (props.colorModel == gfx::ColorModel::RGB || props.colorModel == gfx::ColorModel::Gray) {
        const int width = props.pixelWidth, height = props.pixelHeight;
        reduced.decodeFullRows = [source, width, height](uint8_t* pixels, size_t stride,
                                                         const std::function<void(int)>& rowsDone, std::string& error) {
            return gfx::codec::JpegCodec::decodeInto(source->data(), pixels, stride, width, height, rowsDone, error);
        };
    }
    return reduced;
}

} // namespace vxcore
