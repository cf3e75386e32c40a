#include "VXBatchProcessing.h"

#include "ImageIO/ImageType.h"

#include <utility>

namespace {

const std::vector<std::pair<std::string, std::string>>& offeredTypes()
{
    static const std::vector<std::pair<std::string, std::string>> types = {
        { gfx::ImageType::JPEG, "JPEG" },
        { gfx::ImageType::PNG, "PNG" },
        { gfx::ImageType::TIFF, "TIFF" },
        { gfx::ImageType::JPEG2000, "JPEG 2000" },
        { gfx::ImageType::WebP, "WebP" },
        { gfx::ImageType::Photoshop, "Photoshop" },
    };
    return types;
}

} // namespace

std::vector<std::string> VXBatchProcessing::saveTypes()
{
    std::vector<std::string> result;
    for (const auto& [type, name] : offeredTypes())
        if (gfx::ImageType::isWritable(type))
            result.push_back(type);
    return result;
}

std::vector<std::string> VXBatchProcessing::readableSaveTypesForSaveTypes(const std::vector<std::string>& types)
{
    std::vector<std::string> names;
    for (const std::string& type : types) {
        std::string name = type;
        for (const auto& [known, readable] : offeredTypes())
            if (known == type)
                name = readable;
        names.push_back(name);
    }
    return names;
}

std::string VXBatchProcessing::preferredFileNameExtensionForType(const std::string& type)
{
    return gfx::ImageType::preferredExtension(type);
}
