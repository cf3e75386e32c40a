#include "Application/Document/VXDocumentPackage.h"

#include "Application/Document/VXDocument.h"
#include "Bundle.h"
#include "FileManager.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "PropertyList.h"
#include "VXImageProtocol.h"

#include <cmath>
#include <cstdio>

base::Value VXDocumentPackage::templateInfoDictionary()
{
    const std::string path = base::Bundle::main().resourcePath() + "/" + kTemplateFolder + "/" + kInfoPlist;
    auto value = base::PropertyList::fromFile(path);
    if (!value || !value->isDictionary())
        return base::Value::Dictionary();
    return *value;
}

ui::FileWrapper::Bytes VXDocumentPackage::pkgInfoData()
{
    const std::string path = base::Bundle::main().resourcePath() + "/" + kTemplateFolder + "/" + kPkgInfo;
    auto bytes = base::FileManager::readFile(path);
    return bytes ? *bytes : ui::FileWrapper::Bytes();
}

ui::FileWrapper::Bytes VXDocumentPackage::thumbnailData(VXDocument& document)
{
    auto quickLook = document.quickLookThumbnail();
    if (!quickLook)
        return {};
    gfx::Image pixels = quickLook->CGImage();
    if (pixels.pixelWidth() <= 0 || pixels.pixelHeight() <= 0)
        return {};
    auto destination = gfx::ImageDestination::createWithData(gfx::ImageType::TIFF);
    if (!destination)
        return {};
    gfx::ImageDestinationOptions options;
    options.tiffCompression = gfx::TiffCompression::LZW;
    // The nominal size is the processed thumbnail's: the resolution says how the pixels
    // of the quick-look render map onto it.
    if (auto processed = document.processedThumbnail(); processed && processed->imageWidth() > 0)
        options.dpi = 72.0 * pixels.pixelWidth() / processed->imageWidth();
    destination->addImage(pixels, options);
    if (!destination->finalize())
        return {};
    return destination->data();
}

std::string VXDocumentPackage::sizeString(double width, double height)
{
    auto number = [](double v) {
        char buffer[64];
        if (std::floor(v) == v && std::fabs(v) < 1e15)
            std::snprintf(buffer, sizeof buffer, "%.0f", v);
        else
            std::snprintf(buffer, sizeof buffer, "%g", v);
        return std::string(buffer);
    };
    return "{" + number(width) + ", " + number(height) + "}";
}
