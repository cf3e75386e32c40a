#include "Application/UserStories/Topbar/VXFileIcon.h"

#include "GraphicsContext.h"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace {

std::vector<std::string> iconFolders()
{
    std::vector<std::string> folders;
    if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home == '/')
        folders.push_back(std::string(home) + "/icons");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    std::string folder;
    while (std::getline(list, folder, ':'))
        if (!folder.empty() && folder.front() == '/')
            folders.push_back(folder + "/icons");
    return folders;
}

// The content type's icon names, most specific first.
std::vector<std::string> iconNames(const std::string& path)
{
    std::vector<std::string> names;
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
    if (!type)
        return names;
    GIcon* icon = g_content_type_get_icon(type);
    if (icon && G_IS_THEMED_ICON(icon))
        for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon)); name && *name; ++name)
            names.emplace_back(*name);
    if (icon)
        g_object_unref(icon);
    g_free(type);
    return names;
}

} // namespace

void VXFileIcon::prepareForFile(const std::string& path)
{
    iconNames(path);
}

gfx::Image VXFileIcon::iconForFile(const std::string& path, double pointSize, double backingScale)
{
    const int pixels = int(pointSize * backingScale + 0.5);
    for (const auto& name : iconNames(path)) {
        if (name.find("symbolic") != std::string::npos)
            continue;
        for (const auto& base : iconFolders())
            for (const char* theme : { "Adwaita", "hicolor" })
                for (int size : { 32, 48, 64, 128, 256, 512, 24, 16 }) {
                    if (size < pixels && size != 16 && size != 24)
                        continue;
                    const std::string file = base + "/" + theme + "/" + std::to_string(size) + "x" + std::to_string(size)
                        + "/mimetypes/" + name + ".png";
                    std::error_code ec;
                    if (!std::filesystem::is_regular_file(file, ec))
                        continue;
                    gfx::Image found = gfx::Image::readPNG(file);
                    if (found.isEmpty())
                        continue;
                    gfx::Image scaled(pixels, pixels, gfx::PixelFormat::RGBA8);
                    scaled.setBackingScale(backingScale);
                    gfx::GraphicsContext context(scaled);
                    context.drawImage(found, gfx::Rect { 0, 0, pointSize, pointSize });
                    return scaled;
                }
    }
    return {};
}
