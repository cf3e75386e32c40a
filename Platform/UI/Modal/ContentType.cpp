#include "ContentType.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace ui {

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

const std::map<std::string, std::vector<std::string>>& knownTypes()
{
    static const std::vector<std::string> raw { "dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "raf",
                                                "orf", "rw2", "pef", "srw", "erf", "kdc", "mrw", "3fr", "iiq", "x3f" };
    static const std::map<std::string, std::vector<std::string>> types = [] {
        std::map<std::string, std::vector<std::string>> t {
            { "public.jpeg", { "jpg", "jpeg", "jpe" } },
            { "public.png", { "png" } },
            { "public.tiff", { "tif", "tiff" } },
            { "public.heic", { "heic", "heif" } },
            { "org.webmproject.webp", { "webp" } },
            { "public.jpeg-2000", { "jp2", "j2k" } },
            { "com.compuserve.gif", { "gif" } },
            { "com.microsoft.bmp", { "bmp" } },
            { "com.adobe.photoshop-image", { "psd" } },
            { "com.adobe.pdf", { "pdf" } },
            { "public.plain-text", { "txt" } },
            { "com.apple.property-list", { "plist" } },
            { "public.camera-raw-image", raw },
            { "com.adobe.raw-image", { "dng" } },
        };
        std::vector<std::string> image { "jpg", "jpeg", "jpe", "png", "tif", "tiff", "heic", "heif", "webp", "jp2", "j2k",
                                         "gif", "bmp", "psd" };
        image.insert(image.end(), raw.begin(), raw.end());
        t["public.image"] = image;
        return t;
    }();
    return types;
}

struct PackageExtensions {
    std::mutex lock;
    std::set<std::string> extensions;
};

PackageExtensions& packageExtensions()
{
    static PackageExtensions registry;
    return registry;
}

} // namespace

void ContentType::registerPackageExtensions(const std::vector<std::string>& extensions)
{
    auto& registry = packageExtensions();
    std::lock_guard<std::mutex> hold(registry.lock);
    for (const auto& ext : extensions)
        if (!ext.empty())
            registry.extensions.insert(lower(ext));
}

bool ContentType::isPackageExtension(const std::string& extension)
{
    auto& registry = packageExtensions();
    std::lock_guard<std::mutex> hold(registry.lock);
    return registry.extensions.count(lower(extension)) > 0;
}

bool ContentType::isPackage(const std::string& path)
{
    std::string ext = extensionOf(path);
    if (ext.empty() || !isPackageExtension(ext))
        return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> ContentType::extensionsForType(const std::string& type)
{
    auto& types = knownTypes();
    if (auto it = types.find(type); it != types.end())
        return it->second;
    std::string ext = lower(type);
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    return { ext };
}

std::string ContentType::preferredExtension(const std::string& type)
{
    auto extensions = extensionsForType(type);
    return extensions.empty() ? std::string() : extensions.front();
}

std::string ContentType::extensionOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return lower(name.substr(dot + 1));
}

bool ContentType::fileConforms(const std::string& path, const std::vector<std::string>& types)
{
    if (types.empty())
        return true;
    std::string ext = extensionOf(path);
    if (ext.empty())
        return false;
    for (auto& type : types) {
        auto extensions = extensionsForType(type);
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
            return true;
    }
    return false;
}

} // namespace ui
