// Reading a document package: what opening needs of it, within limits. Kept apart from the
// writer so that the reader builds with nothing but the platform libraries.
#include "Application/Document/VXDocumentPackage.h"

#include "FileManager.h"
#include "PropertyList.h"

ui::FileWrapperPtr VXDocumentPackage::readPackage(const std::string& path, std::string* error)
{
    ui::FileWrapper::ReadingLimits limits;
    limits.maximumEntries = kMaximumFileCount;
    limits.maximumFileBytes = kMaximumFileBytes;
    limits.maximumTotalBytes = kMaximumPackageBytes;
    const std::string contents = std::string(kContents) + "/";
    limits.maximumBytesForPath[""] = base::PropertyList::kMaximumFileBytes; // the flat property-list form
    limits.maximumBytesForPath[contents + kInfoPlist] = base::PropertyList::kMaximumFileBytes;
    limits.maximumBytesForPath[contents + kHistory + "/History.plist"] = base::PropertyList::kMaximumFileBytes;
    limits.skippedPaths = { contents + kThumbnail, contents + kPkgInfo };
    std::string why;
    auto wrapper = ui::FileWrapper::readFromPath(path, limits, &why);
    if (!wrapper && error) {
        // The reader names the file inside the package by its full path: the part after the
        // package is what the user needs to know.
        const std::string prefix = path + "/";
        if (why.compare(0, prefix.size(), prefix) == 0)
            why.erase(0, prefix.size());
        *error = "The document cannot be read: " + why + ".";
    }
    return wrapper;
}

bool VXDocumentPackage::isSafeResourceName(const std::string& name)
{
    return base::FileManager::isSafeFileName(name) && name.find('\\') == std::string::npos;
}

bool VXDocumentPackage::hasSafeResourceNames(const base::Value& historyDict, std::string* error)
{
    const base::Value& cached = historyDict[kCachedTexturesDictKey];
    if (cached.isNull())
        return true;
    if (!cached.isDictionary()) {
        if (error)
            *error = "the cached resources list is not a dictionary";
        return false;
    }
    for (const auto& [source, name] : cached.asDictionary())
        if (!name.isString() || !isSafeResourceName(name.asString())) {
            if (error)
                *error = "the cached resource of \u201C" + source + "\u201D has an unsafe name";
            return false;
        }
    return true;
}
