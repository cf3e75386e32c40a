#include "VXSPluginLaunchArguments.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

const std::string kVXSPluginModeArgument = "-VXPluginMode";
const std::string kVXSPresetPathArgument = "-VXPresetPath";
const std::string kVXSOriginalImageNameArgument = "-VXPluginOriginalImageName";
const std::string kVXSProcessAutomaticallyArgument = "-VXShouldProcessAutomatically";
const std::string kVXSExportPresetsArgument = "-VXExportPresets";
const std::string kVXSSessionTokenArgument = "-VXPluginSessionToken";
const std::string kVXSPhotoshopOwnerArgument = "-VXPhotoshopPluginOwner";
const std::string kVXSElementsOwnerArgument = "-VXElementsPluginOwner";
const std::string kVXSLightroomOwnerArgument = "-VXLightroomPluginOwner";
const std::string kVXSApertureOwnerArgument = "-VXAperturePluginOwner";

namespace {

VXSPluginOwner ownerForFlag(const std::string& argument)
{
    if (argument == kVXSLightroomOwnerArgument) return VXSPluginOwnerLightroom;
    if (argument == kVXSPhotoshopOwnerArgument) return VXSPluginOwnerPhotoshop;
    if (argument == kVXSApertureOwnerArgument) return VXSPluginOwnerAperture;
    if (argument == kVXSElementsOwnerArgument) return VXSPluginOwnerElements;
    return VXSPluginOwnerNone;
}

bool isPluginFlag(const std::string& argument)
{
    return argument == kVXSPluginModeArgument || argument == kVXSPresetPathArgument
        || argument == kVXSOriginalImageNameArgument || argument == kVXSProcessAutomaticallyArgument
        || argument == kVXSExportPresetsArgument || argument == kVXSSessionTokenArgument || ownerForFlag(argument) != VXSPluginOwnerNone;
}

bool isReadableFile(const std::string& path, uint64_t maximumSize)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) <= maximumSize && !ec
        && ::access(path.c_str(), R_OK) == 0;
}

bool exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool isDirectory(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool isWellFormedToken(const std::string& token)
{
    return token.size() >= 16 && token.size() <= 128 && std::all_of(token.begin(), token.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

VXSPluginLaunchArguments malformed(std::string why)
{
    VXSPluginLaunchArguments result;
    result.error = std::move(why);
    return result;
}

// The host a refused launch came from and its session token, as far as the arguments name
// them without doubt: exactly one kind of owner flag, a well-formed token after its flag.
void noteRefusedHost(const std::vector<std::string>& arguments, VXSPluginLaunchArguments& result)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (VXSPluginOwner owner = ownerForFlag(arguments[i]); owner != VXSPluginOwnerNone) {
            if (result.refusedOwner != VXSPluginOwnerNone && result.refusedOwner != owner) {
                result.refusedOwner = VXSPluginOwnerNone;
                break;
            }
            result.refusedOwner = owner;
        }
    }
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == kVXSSessionTokenArgument && isWellFormedToken(arguments[i + 1]))
            result.refusedSessionToken = arguments[i + 1];
}

// The arguments parsed; a malformed launch gives only the reason.
VXSPluginLaunchArguments parseFlags(const std::vector<std::string>& arguments)
{
    if (std::none_of(arguments.begin(), arguments.end(), isPluginFlag))
        return {}; // a standalone launch

    if (arguments.back() != kVXSPluginModeArgument)
        return malformed(kVXSPluginModeArgument + " is not the last argument");

    VXSPluginLaunchArguments result;
    const size_t count = arguments.size() - 1; // everything before -VXPluginMode
    bool hasPresetPath = false, hasName = false, hasExport = false, hasToken = false;

    for (size_t i = 0; i < count; ++i) {
        const std::string& argument = arguments[i];
        if (argument == kVXSPluginModeArgument)
            return malformed(kVXSPluginModeArgument + " given more than once");

        if (VXSPluginOwner owner = ownerForFlag(argument); owner != VXSPluginOwnerNone) {
            if (result.owner != VXSPluginOwnerNone)
                return malformed("more than one owner flag (" + argument + ")");
            result.owner = owner;
            continue;
        }
        if (argument == kVXSProcessAutomaticallyArgument) {
            result.processAutomatically = true;
            continue;
        }
        if (argument == kVXSSessionTokenArgument) {
            if (i + 1 >= count || isPluginFlag(arguments[i + 1]))
                return malformed(argument + " without its value");
            if (hasToken)
                return malformed(argument + " given more than once");
            hasToken = true;
            result.sessionToken = arguments[++i];
            if (!isWellFormedToken(result.sessionToken))
                return malformed(argument + " is not 16 to 128 letters and digits");
            continue;
        }
        if (argument == kVXSPresetPathArgument || argument == kVXSOriginalImageNameArgument
            || argument == kVXSExportPresetsArgument) {
            if (i + 1 >= count || isPluginFlag(arguments[i + 1]))
                return malformed(argument + " without its value");
            const std::string& value = arguments[++i];
            if (value.empty())
                return malformed(argument + " with an empty value");
            bool& seen = argument == kVXSPresetPathArgument ? hasPresetPath
                : argument == kVXSOriginalImageNameArgument ? hasName
                                                            : hasExport;
            if (seen)
                return malformed(argument + " given more than once");
            seen = true;
            std::string& field = argument == kVXSPresetPathArgument ? result.presetPath
                : argument == kVXSOriginalImageNameArgument ? result.originalImageName
                                                            : result.exportPresetsPath;
            field = value;
            continue;
        }
        if (i == 0) {
            if (argument.empty())
                return malformed("empty image path");
            result.imagePath = argument;
            continue;
        }
        return malformed("unexpected argument \"" + argument + "\"");
    }

    if (result.owner == VXSPluginOwnerNone)
        return malformed("no owner flag before " + kVXSPluginModeArgument);
    if (!result.imagePath.empty() && hasExport)
        return malformed("both an image path and " + kVXSExportPresetsArgument);
    if (!result.imagePath.empty() && !isReadableFile(result.imagePath, VXSPluginLaunchArguments::kMaximumImageFileSize))
        return malformed("image path \"" + result.imagePath + "\" is not a readable file of a usable size");
    if (hasExport && isDirectory(result.exportPresetsPath))
        return malformed("preset export target \"" + result.exportPresetsPath + "\" is a folder");
    if (hasPresetPath && isDirectory(result.presetPath))
        return malformed("state file path \"" + result.presetPath + "\" is a folder");
    if (hasPresetPath && exists(result.presetPath) && !isReadableFile(result.presetPath, VXSPluginLaunchArguments::kMaximumStateFileSize))
        return malformed("state file \"" + result.presetPath + "\" is not a readable file of a usable size");

    result.pluginMode = true;
    return result;
}

} // namespace

VXSPluginLaunchArguments VXSPluginLaunchArguments::parse(const std::vector<std::string>& arguments)
{
    VXSPluginLaunchArguments result = parseFlags(arguments);
    if (!result.error.empty())
        noteRefusedHost(arguments, result);
    return result;
}
