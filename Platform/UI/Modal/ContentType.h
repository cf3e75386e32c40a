#pragma once

#include <string>
#include <vector>

namespace ui {

// Content types as file panels and drop targets use them: a type is either a file
// extension ("jpg") or a type identifier ("public.jpeg", "public.image") standing for the
// extensions it covers.
class ContentType {
public:
    // The extensions (lower case, no dot) a type covers.
    static std::vector<std::string> extensionsForType(const std::string& type);
    // The extension a new file of the type gets.
    static std::string preferredExtension(const std::string& type);
    // Whether the file's extension is covered by one of the types (an empty list allows all).
    static bool fileConforms(const std::string& path, const std::vector<std::string>& types);
    // The path's extension, lower case, without the dot (empty when none).
    static std::string extensionOf(const std::string& path);

    // Document packages: folders with one of these extensions are one document each, shown
    // and chosen like a file. The application's declared package types register here.
    static void registerPackageExtensions(const std::vector<std::string>& extensions);
    static bool isPackageExtension(const std::string& extension);
    // A folder whose extension is a package's.
    static bool isPackage(const std::string& path);
};

} // namespace ui
