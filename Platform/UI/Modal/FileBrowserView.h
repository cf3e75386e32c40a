#pragma once

#include "View.h"

#include <functional>
#include <string>
#include <vector>

namespace ui {

// The file list of the open and save panels: the folder's path on top, then a row to go
// up, its folders and the files whose type is allowed; a document package is listed as
// one file. A click selects a row (Ctrl adds to the selection when several are allowed);
// a double click on a folder goes into it and on a file confirms. Up and down keys move
// the selection; Return confirms; Ctrl+L or "/" asks for a typed path (onTypePath). A
// wheel notch scrolls three rows.
class FileBrowserView : public View {
public:
    struct Entry {
        std::string name;
        std::string path;
        bool isDirectory = false;
        bool isParent = false;
    };

    explicit FileBrowserView(Rect frame);

    const std::string& directory() const { return m_directory; }
    void setDirectory(const std::string& directory);
    void setAllowedContentTypes(const std::vector<std::string>& types);
    void setShowsHiddenFiles(bool shows);
    void setCanChooseFiles(bool can) { m_canChooseFiles = can; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultiple = allows; }
    // Reads the folder again.
    void reload();

    const std::vector<Entry>& entries() const { return m_entries; }
    const std::vector<size_t>& selectedRows() const { return m_selected; }
    std::vector<std::string> selectedPaths() const;
    void selectRow(size_t row, bool extend = false);
    // -1 when the point (own coordinates) is on no row.
    long rowAtPoint(Point point) const;
    Rect rectOfRow(size_t row) const;

    std::function<void(const std::string& directory)> onDirectoryChange;
    std::function<void()> onSelectionChange;
    std::function<void()> onConfirm;
    // The user wants to type a path; the text to start with ("/" or empty).
    std::function<void(const std::string& start)> onTypePath;

    double scrollOffset() const { return m_scroll; }
    void setScrollOffset(double offset);
    double maximumScrollOffset() const;
    void scrollRowToVisible(size_t row);

    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(const Event*) override { return true; }
    void mouseDown(const Event& event) override;
    void keyDown(const Event& event) override;
    void scrollWheel(const Event& event) override;
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    void open(const Entry& entry);

    std::string m_directory;
    std::vector<std::string> m_types;
    bool m_showsHidden = false;
    bool m_canChooseFiles = true;
    bool m_allowsMultiple = false;
    std::vector<Entry> m_entries;
    std::vector<size_t> m_selected;
    double m_scroll = 0;
};

} // namespace ui
