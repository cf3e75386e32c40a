#include "VXImageModel.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

namespace {

std::string readFirstLine(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

bool VXImageModel::shouldFitSizeForModels(const std::vector<std::string>& models)
{
    std::vector<std::string> weak;
    for (int digit = 0; digit <= 9; ++digit)
        weak.push_back("Intel HD Graphics 3" + std::to_string(digit) + "00");
    for (const auto& model : models) {
        bool isWeak = false;
        for (const auto& name : weak)
            isWeak = isWeak || model.find(name) != std::string::npos;
        if (!isWeak)
            return false; // other graphics: no cap
    }
    return true;
}

std::vector<std::string> VXImageModel::graphicsModels()
{
    // Sandy Bridge integrated graphics (the HD Graphics 3000 family).
    static const std::set<unsigned> weakDevices { 0x0102, 0x0106, 0x010a, 0x0112, 0x0116, 0x0122, 0x0126 };
    std::vector<std::string> models;
    std::error_code error;
    const std::filesystem::path devices = "/sys/bus/pci/devices";
    for (std::filesystem::directory_iterator it(devices, error), end; !error && it != end; it.increment(error)) {
        const std::string cls = readFirstLine(it->path() / "class");
        // Display controllers are class 0x03xxxx.
        if (cls.size() < 4 || cls.compare(0, 4, "0x03") != 0)
            continue;
        unsigned vendor = 0, device = 0;
        try {
            vendor = unsigned(std::stoul(readFirstLine(it->path() / "vendor"), nullptr, 16));
            device = unsigned(std::stoul(readFirstLine(it->path() / "device"), nullptr, 16));
        } catch (...) {
            continue; // unreadable entry: skipped, as an entry without a model
        }
        if (vendor == 0x8086 && weakDevices.count(device))
            models.push_back("Intel HD Graphics 3000");
        else
            models.push_back("PCI display " + std::to_string(vendor) + ":" + std::to_string(device));
    }
    return models;
}

gfx::Size VXImageModel::fittingSizeForSize(gfx::Size size, bool shouldFitSize)
{
    if (!shouldFitSize || !std::isfinite(size.width) || !std::isfinite(size.height))
        return size;
    const double w = std::trunc(size.width), h = std::trunc(size.height);
    if (w <= 0 || h <= 0 || w * h <= kMaximumPixels)
        return size;
    const double ratio = w / h;
    const double width = std::round(std::sqrt(kMaximumPixels * ratio));
    return { width, std::round(width / ratio) };
}

gfx::Size VXImageModel::fittingSizeForSize(gfx::Size size)
{
    static std::once_flag once;
    static bool shouldFit = false;
    std::call_once(once, [] { shouldFit = shouldFitSizeForModels(graphicsModels()); });
    return fittingSizeForSize(size, shouldFit);
}
