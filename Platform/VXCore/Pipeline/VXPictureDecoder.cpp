#include "VXPictureDecoder.h"

#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"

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
    gfx::Image image = source->createImage({}, &error);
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
