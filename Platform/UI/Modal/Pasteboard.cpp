#include "Pasteboard.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>

namespace ui {

const std::string PasteboardTypeString = "public.utf8-plain-text";
const std::string PasteboardTypeFileURL = "public.file-url";
const std::string PasteboardTypePNG = "public.png";
const std::string PasteboardTypeTIFF = "public.tiff";

const std::string PasteboardNameGeneral = "Apple CFPasteboard general";
const std::string PasteboardNameDrag = "Apple CFPasteboard drag";

namespace {

std::map<std::string, PasteboardPtr>& registry()
{
    static std::map<std::string, PasteboardPtr> boards;
    return boards;
}

bool isUnreserved(unsigned char c)
{
    return std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// --- Items

void PasteboardItem::setString(const std::string& text, const std::string& type)
{
    dataByType[type] = std::vector<uint8_t>(text.begin(), text.end());
}

std::optional<std::vector<uint8_t>> PasteboardItem::dataForType(const std::string& type) const
{
    auto it = dataByType.find(type);
    if (it == dataByType.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> PasteboardItem::stringForType(const std::string& type) const
{
    auto it = dataByType.find(type);
    if (it == dataByType.end())
        return std::nullopt;
    return std::string(it->second.begin(), it->second.end());
}

std::vector<std::string> PasteboardItem::types() const
{
    std::vector<std::string> result;
    for (auto& [type, data] : dataByType)
        result.push_back(type);
    return result;
}

// --- Pasteboard

Pasteboard::Pasteboard(std::string name)
    : m_name(std::move(name))
{
}

PasteboardPtr Pasteboard::generalPasteboard()
{
    return withName(PasteboardNameGeneral);
}

PasteboardPtr Pasteboard::withName(const std::string& name)
{
    auto& boards = registry();
    auto& board = boards[name];
    if (!board)
        board = std::make_shared<Pasteboard>(name);
    return board;
}

PasteboardPtr Pasteboard::withUniqueName()
{
    static std::atomic<int> counter { 0 };
    return std::make_shared<Pasteboard>("unique pasteboard " + std::to_string(++counter));
}

int64_t Pasteboard::clearContents()
{
    m_items.clear();
    return ++m_changeCount;
}

bool Pasteboard::writeItems(const std::vector<PasteboardItem>& items)
{
    if (items.empty())
        return false;
    m_items.insert(m_items.end(), items.begin(), items.end());
    return true;
}

bool Pasteboard::setData(const std::vector<uint8_t>& data, const std::string& type)
{
    if (type.empty())
        return false;
    if (m_items.empty())
        m_items.emplace_back();
    m_items.front().setData(data, type);
    return true;
}

bool Pasteboard::setString(const std::string& text, const std::string& type)
{
    return setData(std::vector<uint8_t>(text.begin(), text.end()), type);
}

std::optional<std::vector<uint8_t>> Pasteboard::dataForType(const std::string& type) const
{
    for (auto& item : m_items) {
        if (auto data = item.dataForType(type))
            return data;
    }
    return std::nullopt;
}

std::optional<std::string> Pasteboard::stringForType(const std::string& type) const
{
    for (auto& item : m_items) {
        if (auto text = item.stringForType(type))
            return text;
    }
    return std::nullopt;
}

std::vector<std::string> Pasteboard::types() const
{
    std::vector<std::string> result;
    for (auto& item : m_items) {
        for (auto& type : item.types()) {
            if (std::find(result.begin(), result.end(), type) == result.end())
                result.push_back(type);
        }
    }
    return result;
}

std::string Pasteboard::availableTypeFromArray(const std::vector<std::string>& types) const
{
    auto held = this->types();
    for (auto& type : types) {
        if (std::find(held.begin(), held.end(), type) != held.end())
            return type;
    }
    return {};
}

bool Pasteboard::writeFileURLs(const std::vector<std::string>& paths)
{
    clearContents();
    std::vector<PasteboardItem> items;
    for (auto& path : paths) {
        if (path.empty() || path.front() != '/')
            continue; // only absolute paths make file URLs
        PasteboardItem item;
        item.setString(fileURLForPath(path), PasteboardTypeFileURL);
        items.push_back(std::move(item));
    }
    return writeItems(items);
}

std::vector<std::string> Pasteboard::readFileURLs() const
{
    std::vector<std::string> paths;
    for (auto& item : m_items) {
        if (auto url = item.stringForType(PasteboardTypeFileURL)) {
            std::string path = pathForFileURL(*url);
            if (!path.empty())
                paths.push_back(path);
        }
    }
    return paths;
}

bool Pasteboard::writeImage(const gfx::Image& image)
{
    clearContents();
    if (image.isEmpty())
        return false;
    return setData(image.pngData(), PasteboardTypePNG);
}

gfx::Image Pasteboard::readImage() const
{
    auto data = dataForType(PasteboardTypePNG);
    if (!data || data->empty())
        return {};
    return gfx::Image::fromPNGData(*data);
}

std::string Pasteboard::fileURLForPath(const std::string& path)
{
    std::string url = "file://";
    for (unsigned char c : path) {
        if (isUnreserved(c)) {
            url += static_cast<char>(c);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            url += buffer;
        }
    }
    return url;
}

std::string Pasteboard::pathForFileURL(const std::string& url)
{
    const std::string prefix = "file://";
    if (url.compare(0, prefix.size(), prefix) != 0)
        return {};
    std::string rest = url.substr(prefix.size());
    // "file://localhost/path" names the same file as "file:///path".
    if (rest.compare(0, 9, "localhost") == 0)
        rest = rest.substr(9);
    if (rest.empty() || rest.front() != '/')
        return {};
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size()) {
            int hi = hexValue(rest[i + 1]), lo = hexValue(rest[i + 2]);
            if (hi < 0 || lo < 0)
                return {};
            char decoded = static_cast<char>(hi * 16 + lo);
            if (decoded == '\0')
                return {};
            path += decoded;
            i += 2;
        } else if (rest[i] == '%') {
            return {};
        } else {
            path += rest[i];
        }
    }
    return path;
}

} // namespace ui
