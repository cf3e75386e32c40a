#pragma once

#include "FileManager.h"
#include "Image.h"
#include "Task.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// Rasterizes every page of a PDF with pdftoppm at the given resolution (72 dpi gives one
// pixel per point) and reads the pages back.
inline std::vector<gfx::Image> rasterizePDF(const std::string& pdf, int dpi = 72)
{
    std::string folder = base::FileManager::makeTemporaryDirectory("solvane-pdf-");
    auto result = base::Task::capture({ "pdftoppm", "-r", std::to_string(dpi), "-png", pdf, folder + "/page" });
    std::vector<std::string> files;
    if (result.succeeded())
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    std::vector<gfx::Image> pages;
    for (const auto& file : files)
        pages.push_back(gfx::Image::readPNG(file));
    base::FileManager::removeItem(folder);
    return pages;
}

// The smallest rectangle (top-left based pixels) holding every pixel that is not near white.
struct InkBox {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive; right < left when blank
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

inline InkBox inkBox(const gfx::Image& page)
{
    InkBox box { page.pixelWidth(), page.pixelHeight(), -1, -1 };
    for (int y = 0; y < page.pixelHeight(); ++y)
        for (int x = 0; x < page.pixelWidth(); ++x) {
            gfx::Color c = page.pixel(x, y);
            if (c.red() < 0.95 || c.green() < 0.95 || c.blue() < 0.95) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    return box;
}
