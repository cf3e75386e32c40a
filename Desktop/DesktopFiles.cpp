// Writes the desktop's view of the application from its bundle's Info.plist, so the two
// never disagree: a desktop entry claiming the document types' MIME types, and a
// shared-mime-info package declaring the application's own types by their file names.
//
//   solvane-desktop-files INFO_PLIST DESKTOP_OUT MIME_OUT

#include "FileManager.h"
#include "PropertyList.h"
#include "Value.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> strings(const base::Value& value)
{
    std::vector<std::string> out;
    if (value.isString()) out.push_back(value.asString());
    if (value.isArray())
        for (const auto& item : value.asArray())
            if (item.isString() && !item.asString().empty()) out.push_back(item.asString());
    return out;
}

std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string desktopEntry(const base::Value& info)
{
    std::vector<std::string> mimeTypes;
    for (const auto& type : info["CFBundleDocumentTypes"].isArray() ? info["CFBundleDocumentTypes"].asArray()
                                                                     : base::Value::Array {})
        for (const auto& mime : strings(type["CFBundleTypeMIMETypes"]))
            if (std::find(mimeTypes.begin(), mimeTypes.end(), mime) == mimeTypes.end()) mimeTypes.push_back(mime);

    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Version=1.4\n"
                        "Name="
        + info["CFBundleName"].asString("Solvane")
        + "\n"
          "GenericName=Photo Editor\n"
          "Comment=Edit photographs with layers, filters, masks and presets\n"
          "Exec=solvane %F\n"
          "Icon=solvane\n"
          "Terminal=false\n"
          "StartupNotify=true\n"
          "StartupWMClass=Solvane\n"
          "Categories=Graphics;2DGraphics;RasterGraphics;Photography;\n"
          "Keywords=photo;picture;raw;edit;filter;layer;mask;\n";
    if (!mimeTypes.empty()) {
        entry += "MimeType=";
        for (const auto& mime : mimeTypes) entry += mime + ";";
        entry += "\n";
    }
    return entry;
}

std::string mimePackage(const base::Value& info)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    const auto& declarations = info["UTExportedTypeDeclarations"];
    for (const auto& type : declarations.isArray() ? declarations.asArray() : base::Value::Array {}) {
        const auto& tags = type["UTTypeTagSpecification"];
        std::string mime = tags["public.mime-type"].asString();
        auto extensions = strings(tags["public.filename-extension"]);
        if (mime.empty() || extensions.empty()) continue;
        auto conforms = strings(type["UTTypeConformsTo"]);
        bool folder = std::find(conforms.begin(), conforms.end(), "public.directory") != conforms.end();
        xml += "  <mime-type type=\"" + xmlEscaped(mime) + "\">\n";
        xml += "    <comment>" + xmlEscaped(type["UTTypeDescription"].asString(mime)) + "</comment>\n";
        // A document package is a folder: only its name tells it apart.
        if (folder) xml += "    <sub-class-of type=\"inode/directory\"/>\n";
        xml += "    <generic-icon name=\"" + std::string(folder ? "folder" : "application-x-generic") + "\"/>\n";
        for (const auto& ext : extensions) xml += "    <glob pattern=\"*." + xmlEscaped(ext) + "\"/>\n";
        xml += "  </mime-type>\n";
    }
    return xml + "</mime-info>\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: solvane-desktop-files INFO_PLIST DESKTOP_OUT MIME_OUT\n";
        return 2;
    }
    std::string error;
    auto info = base::PropertyList::fromFile(argv[1], &error);
    if (!info || !info->isDictionary()) {
        std::cerr << "solvane-desktop-files: cannot read " << argv[1] << ": " << (info ? "not a dictionary" : error)
                  << "\n";
        return 1;
    }
    if (!base::FileManager::writeAtomically(argv[2], desktopEntry(*info), &error)
        || !base::FileManager::writeAtomically(argv[3], mimePackage(*info), &error)) {
        std::cerr << "solvane-desktop-files: " << error << "\n";
        return 1;
    }
    return 0;
}
