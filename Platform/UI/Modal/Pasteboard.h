#pragma once

#include "Image.h"
#include "Object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Pasteboard;
using PasteboardPtr = std::shared_ptr<Pasteboard>;

// Type identifiers of pasteboard contents. Any other string is a private type (the editor
// uses its own for a copied mask, say).
extern const std::string PasteboardTypeString;
extern const std::string PasteboardTypeFileURL;
extern const std::string PasteboardTypePNG;
extern const std::string PasteboardTypeTIFF;

// Named pasteboard names.
extern const std::string PasteboardNameGeneral;
extern const std::string PasteboardNameDrag;

// One entry on a pasteboard: the same thing in one or more types.
struct PasteboardItem {
    std::map<std::string, std::vector<uint8_t>> dataByType;

    void setData(const std::vector<uint8_t>& data, const std::string& type) { dataByType[type] = data; }
    void setString(const std::string& text, const std::string& type);
    std::optional<std::vector<uint8_t>> dataForType(const std::string& type) const;
    std::optional<std::string> stringForType(const std::string& type) const;
    std::vector<std::string> types() const;
};

// Data shared between parts of the application (copy and paste, drags). Contents live in
// this process. Every clearContents() starts a new generation and raises changeCount, so
// a reader can tell whether what it saw is still there.
class Pasteboard : public base::Object {
public:
    explicit Pasteboard(std::string name);
    static PasteboardPtr generalPasteboard();
    // The pasteboard with that name, made on first use.
    static PasteboardPtr withName(const std::string& name);
    // A pasteboard of its own, in no registry (drags from tests, say).
    static PasteboardPtr withUniqueName();

    const std::string& name() const { return m_name; }
    int64_t changeCount() const { return m_changeCount; }

    // Empties the pasteboard; returns the new change count.
    int64_t clearContents();
    // Adds items after clearing. Returns false when there was nothing to write.
    bool writeItems(const std::vector<PasteboardItem>& items);
    const std::vector<PasteboardItem>& items() const { return m_items; }

    // The first item (made when missing) takes the data.
    bool setData(const std::vector<uint8_t>& data, const std::string& type);
    bool setString(const std::string& text, const std::string& type = PasteboardTypeString);
    // The first item's data of the type.
    std::optional<std::vector<uint8_t>> dataForType(const std::string& type) const;
    std::optional<std::string> stringForType(const std::string& type = PasteboardTypeString) const;
    // Types of every item, each once, in first-seen order.
    std::vector<std::string> types() const;
    // The first of types the pasteboard holds, or empty.
    std::string availableTypeFromArray(const std::vector<std::string>& types) const;
    bool canReadType(const std::string& type) const { return !availableTypeFromArray({ type }).empty(); }

    // --- Conveniences
    // One item per path, as a file URL ("file:///..."); clears first.
    bool writeFileURLs(const std::vector<std::string>& paths);
    // The absolute paths of the file URL items, in order.
    std::vector<std::string> readFileURLs() const;
    // Writes the image as PNG data (clears first).
    bool writeImage(const gfx::Image& image);
    // The first PNG image, or an empty image.
    gfx::Image readImage() const;

    static std::string fileURLForPath(const std::string& path);
    // The path of a file URL, or empty when it is not one.
    static std::string pathForFileURL(const std::string& url);

private:
    std::string m_name;
    int64_t m_changeCount = 0;
    std::vector<PasteboardItem> m_items;
};

} // namespace ui
