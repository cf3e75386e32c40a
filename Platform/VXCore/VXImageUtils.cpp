#include "VXImageUtils.h"

#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "Pipeline/VXRenderer.h"

#include <algorithm>
#include <cmath>

gfx::Size VXImageUtils::sizeForImageSource(const gfx::ImageSource& source)
{
    if (source.status() == gfx::ImageSourceStatus::Invalid || source.status() == gfx::ImageSourceStatus::UnknownType)
        return {};
    const auto& p = source.properties();
    if (p.pixelWidth <= 0 || p.pixelHeight <= 0)
        return {};
    return vxcore::canvasSizeFor(p.pixelWidth, p.pixelHeight, p.orientation);
}

gfx::Size VXImageUtils::sizeForImageWithPath(const std::string& path)
{
    return sizeForImageSource(*gfx::ImageSource::createWithFile(path));
}

gfx::Size VXImageUtils::sizeForRawImageWithPath(const std::string& path)
{
    return sizeForImageWithPath(path);
}

std::vector<uint8_t> VXImageUtils::thumbnailJPEGFromImageAtPath(const std::string& path, const gfx::Size& size)
{
    auto source = gfx::ImageSource::createWithFile(path);
    if (source->status() == gfx::ImageSourceStatus::Invalid || source->status() == gfx::ImageSourceStatus::UnknownType)
        return {};
    int side = static_cast<int>(std::ceil(std::max(size.width, size.height)));
    gfx::ImageDecodeOptions options;
    options.applyOrientation = true;
    gfx::Image thumb = source->createThumbnail(side, options);
    if (thumb.isEmpty())
        return {};
    auto destination = gfx::ImageDestination::createWithData(gfx::ImageType::JPEG);
    destination->addImage(thumb.converted(gfx::PixelFormat::RGBA8), {});
    if (!destination->finalize())
        return {};
    return destination->data();
}

gfx::Image VXImageUtils::imageByApplyingOrientation(const gfx::Image& image, int orientation)
{
    return gfx::ImageSource::applyOrientation(image, orientation);
}

bool VXImageUtils::cropRatioIsEqualToRatio(const gfx::Size& ratio, const gfx::Size& other)
{
    return cropRatioIsEqualToRatio(ratio, other, true);
}

bool VXImageUtils::cropRatioIsEqualToRatio(const gfx::Size& ratio, const gfx::Size& other, bool respectOrientation)
{
    if (ratio == other)
        return true;
    if (ratio.width <= 0 || ratio.height <= 0 || other.width <= 0 || other.height <= 0)
        return false; // sentinels only equal themselves
    const double a = ratio.width / ratio.height, b = other.width / other.height;
    if (std::abs(a - b) < 1e-9)
        return true;
    return !respectOrientation && std::abs(a - 1 / b) < 1e-9;
}
