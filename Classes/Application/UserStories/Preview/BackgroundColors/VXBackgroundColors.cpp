#include "Application/UserStories/Preview/BackgroundColors/VXBackgroundColors.h"

#include "Bundle.h"
#include "Log.h"
#include "PropertyList.h"
#include "UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

struct ColorList {
    bool loaded = false;
    std::string overridePath;
    std::vector<VXBackgroundColors::Item> items;
};

ColorList& colorList()
{
    static ColorList list;
    return list;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// A number as a single-precision reading takes it: leading text that is no number reads 0.
// Components outside 0...255 (or not finite) are brought into it.
double component(const std::string& part)
{
    const float value = std::strtof(part.c_str(), nullptr);
    if (!std::isfinite(value))
        return 0;
    return std::clamp(static_cast<double>(value), 0.0, 255.0) / 255.0;
}

} // namespace

VXColorSelectionMenuItem::VXColorSelectionMenuItem(const base::Value& dictionary)
{
    if (!dictionary.isDictionary())
        return;
    m_name = dictionary["name"].asString();
    if (!dictionary.contains("color"))
        return;
    auto parts = split(dictionary["color"].asString(), ',');
    if (parts.size() != 3)
        return;
    m_color = gfx::Color::fromCalibratedRGBA(component(parts[0]), component(parts[1]), component(parts[2]), 1.0);
}

std::vector<VXBackgroundColors::Item> VXBackgroundColors::colorItemsFromFile(const std::string& path)
{
    std::vector<Item> items;
    if (path.empty())
        return items;
    std::string error;
    auto list = base::PropertyList::fromFile(path, &error);
    if (!list || !list->isArray()) {
        VXLogWarning("Background colour list not read: ", error.empty() ? std::string("not an array") : error);
        return items;
    }
    for (const auto& element : list->asArray())
        if (element.isDictionary())
            items.push_back(std::make_shared<VXColorSelectionMenuItem>(element));
    return items;
}

const std::vector<VXBackgroundColors::Item>& VXBackgroundColors::colorItems()
{
    auto& list = colorList();
    if (!list.loaded) {
        list.loaded = true;
        const std::string path = list.overridePath.empty()
            ? base::Bundle::main().pathForResource("BGMenuColors", "plist")
            : list.overridePath;
        list.items = colorItemsFromFile(path);
    }
    return list.items;
}

VXBackgroundColors::Item VXBackgroundColors::itemAtIndex(int64_t index)
{
    const auto& items = colorItems();
    if (items.empty())
        return nullptr;
    if (index < 0 || static_cast<uint64_t>(index) >= items.size())
        return items.front();
    return items[static_cast<size_t>(index)];
}

int64_t VXBackgroundColors::savedSelectedColorIndex()
{
    const int64_t stored = base::UserDefaults::standard().integerForKey(kSavedIndexKey);
    const auto count = static_cast<int64_t>(colorItems().size());
    return stored >= 0 && stored < count ? stored : 0;
}

void VXBackgroundColors::saveSelectedColorIndex(int64_t index)
{
    auto& defaults = base::UserDefaults::standard();
    defaults.setInteger(index, kSavedIndexKey);
    defaults.synchronize();
}

void VXBackgroundColors::setColorListPathForTesting(const std::string& path)
{
    auto& list = colorList();
    list.overridePath = path;
    list.loaded = false;
    list.items.clear();
}
