#include "Application/Document/VXMainModelProtocol.h"

#include "Bundle.h"

const std::string kVXMainModelProcessorDidChangeNotification = "kVXMainModelProcessorDidChangeNotification";
const std::string kVXDocumentDidLoad = "kVXDocumentDidLoad";
const std::string kVXMainModelOriginalImageNameDidChange = "kVXMainModelOriginalImageNameDidChange";
const std::string kVXProcessedThumbnailDidChange = "kVXProcessedThumbnailDidChange";
const std::string VXMainModelDidChangeAlternateHistoryManagerNotification
    = "VXMainModelDidChangeAlternateHistoryManagerNotification";
const std::string kVXOnboardingAutoCompleteNotification = "kVXOnboardingAutoCompleteNotification";

std::vector<std::string> VXMainModelProtocol::allowedExtensionsForDocumentType(const std::optional<std::string>& typeName)
{
    return allowedExtensionsForDocumentType(typeName, base::Bundle::main().infoDictionary());
}

std::vector<std::string> VXMainModelProtocol::allowedExtensionsForDocumentType(const std::optional<std::string>& typeName,
                                                                               const base::Value& infoDictionary)
{
    std::vector<std::string> out;
    const base::Value& types = infoDictionary["CFBundleDocumentTypes"];
    if (!types.isArray())
        return out;
    for (const auto& entry : types.asArray()) {
        if (!entry.isDictionary())
            continue;
        if (typeName && entry["CFBundleTypeName"].asString() != *typeName)
            continue;
        const base::Value& extensions = entry["CFBundleTypeExtensions"];
        if (!extensions.isArray())
            continue;
        for (const auto& ext : extensions.asArray())
            if (ext.isString() && !ext.asString().empty())
                out.push_back(ext.asString());
    }
    return out;
}
const std::string VXMainModelDidChangeHistoryManagerNotification = "VXMainModelDidChangeHistoryManagerNotification";
