#pragma once

#include "Document/FileWrapper.h"
#include "Value.h"

#include <cstdint>
#include <string>

class VXDocument;

// Names and small helpers of the document package (.slvn):
//   Contents/History      the history folder (full or one step) with its "resources"
//   Contents/Info.plist   XML property list (keys below, over the bundled template)
//   Contents/PkgInfo      copy of the bundled PkgInfo
//   Contents/Thumbnail    TIFF of the quick-look thumbnail, when there is one
class VXDocumentPackage {
public:
    static constexpr const char* kContents = "Contents";
    static constexpr const char* kHistory = "History";
    static constexpr const char* kInfoPlist = "Info.plist";
    static constexpr const char* kPkgInfo = "PkgInfo";
    static constexpr const char* kThumbnail = "Thumbnail";
    static constexpr const char* kResources = "resources";
    static constexpr const char* kTemplateFolder = "DocumentBundleInfo";

    static constexpr const char* kHistoryDictKey = "VXHistoryDict";
    static constexpr const char* kOriginalImagePathKey = "VXOriginalImagePath";
    static constexpr const char* kSaveHistoryToDocumentKey = "VXSaveHistoryToDocument";
    static constexpr const char* kQuickLookThumbnailSizeKey = "VXQuickLookThumbnailSize";
    static constexpr const char* kCachedTexturesDictKey = "cachedTexturesDict";

    // Limits on reading a package from disk. Opening reads Contents/Info.plist and the
    // History folder only; a package over these is refused whole with an error that says
    // which limit it broke.
    static constexpr size_t kMaximumFileCount = 10000;                            // files and folders
    static constexpr std::uint64_t kMaximumFileBytes = std::uint64_t(2) << 30;      // any one file
    static constexpr std::uint64_t kMaximumPackageBytes = std::uint64_t(8) << 30;   // all files read
    // Info.plist and History/History.plist are property lists (PropertyList::kMaximumFileBytes).

    // Reads what opening the package at path uses (its thumbnail and PkgInfo are left out);
    // a package in the flat property-list form is one file, held to the property-list limit.
    // Null with a message for the user when it cannot be read or breaks a limit.
    static ui::FileWrapperPtr readPackage(const std::string& path, std::string* error = nullptr);

    // The bundled template Info.plist (an empty dictionary when missing or unreadable).
    static base::Value templateInfoDictionary();
    // The bundled PkgInfo bytes (empty when missing).
    static ui::FileWrapper::Bytes pkgInfoData();
    // The TIFF of the document's quick-look thumbnail; empty without one.
    static ui::FileWrapper::Bytes thumbnailData(VXDocument& document);
    // "{width, height}".
    static std::string sizeString(double width, double height);

    // A resource name from "cachedTexturesDict" may only name a file directly inside the
    // resources folder.
    static bool isSafeResourceName(const std::string& name);
    // Every entry of the history dictionary's "cachedTexturesDict" is a string that is a
    // safe resource name (a missing dictionary passes).
    static bool hasSafeResourceNames(const base::Value& historyDict, std::string* error = nullptr);
};
