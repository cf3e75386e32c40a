#include "VXPictureDecoder.h"

#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "ImageIO/JpegCodec.h"
#include "Log.h"

#include <algorithm>

namespace vxcore {

DecodedPicture decodePicture(const std::string& path)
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

} // namespace vxcore

namespace vxcore {

ReducedPicture decodePictureReduced(const std::string& path, int minimumLongSide, int preferredLongSide)
{
    ReducedPicture reduced;
    auto source = gfx::ImageSource::createWithFile(path);
    const auto& props = source->properties();
    const auto& icc = source->iccProfile();
    const bool converted = !icc.empty() && props.profileName.find("sRGB") == std::string::npos && props.colorModel == gfx::ColorModel::RGB;
    const bool scalable = source->status() == gfx::ImageSourceStatus::Complete && source->type() == gfx::ImageType::JPEG
        && !converted && minimumLongSide > 0 && std::max(props.pixelWidth, props.pixelHeight) / 2 >= minimumLongSide;
    if (!scalable) {
        reduced.picture = decodePicture(path);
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
        reduced.picture = decodePicture(path);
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
