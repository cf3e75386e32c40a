#include "VXSFileManager.h"

#include "Bundle.h"
#include "FileManager.h"
#include "Log.h"
#include "VXServiceUtils.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>

namespace {

struct Container {
    std::mutex mutex;
    std::optional<std::string> identifier;
    std::string directory; // made on first use for the current identifier
};

Container& container()
{
    static Container c;
    return c;
}

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

bool VXSFileManager::configureWithContainerIdentifier(const std::string& identifier)
{
    if (!base::FileManager::isSafeFileName(identifier)) {
        VXLogError("unusable container identifier \"", identifier, "\"");
        return false;
    }
    std::lock_guard lock(container().mutex);
    if (container().identifier != identifier) {
        container().identifier = identifier;
        container().directory.clear();
    }
    return true;
}

std::string VXSFileManager::containerDirectory()
{
    Container& c = container();
    std::lock_guard lock(c.mutex);
    if (!c.directory.empty())
        return c.directory;
    if (!c.identifier) {
        std::string bundleIdentifier = base::Bundle::main().bundleIdentifier();
        c.identifier = VXServiceUtils::containerIdentifier()
            + (bundleIdentifier.empty() ? std::string() : "." + bundleIdentifier);
    }
    std::string error;
    c.directory = base::FileManager::sharedContainerDirectory(*c.identifier, &error);
    if (c.directory.empty())
        VXLogError("cannot make the container folder for ", *c.identifier, ": ", error);
    return c.directory;
}

std::size_t VXSFileManager::fileCountAtPath(const std::string& path, const std::string& extension)
{
    const std::string wanted = "." + lowercased(extension);
    std::size_t count = 0;
    for (const std::string& name : base::FileManager::contentsOfDirectory(path)) {
        const std::string lower = lowercased(name);
        if (lower.size() > wanted.size() && lower.compare(lower.size() - wanted.size(), wanted.size(), wanted) == 0
            && !base::FileManager::isDirectory(path + "/" + name))
            ++count;
    }
    return count;
}
