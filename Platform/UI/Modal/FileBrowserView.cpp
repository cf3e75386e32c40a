#include "FileBrowserView.h"

#include "ContentType.h"
#include "Event.h"
#include "FileManager.h"
#include "GraphicsContext.h"
#include "Path.h"
#include "Text.h"
#include "Window.h"

#include <algorithm>
#include <filesystem>

namespace ui {

namespace {

constexpr double kHeaderHeight = 22;
constexpr double kRowHeight = 20;
// A wheel notch scrolls this many rows.
constexpr double kRowsPerNotch = 3;

} // namespace

FileBrowserView::FileBrowserView(Rect frame)
    : View(frame)
{
}

void FileBrowserView::setDirectory(const std::string& directory)
{
    m_directory = directory;
    m_scroll = 0;
    reload();
    if (onDirectoryChange)
        onDirectoryChange(m_directory);
}

void FileBrowserView::setAllowedContentTypes(const std::vector<std::string>& types)
{
    m_types = types;
    reload();
}

void FileBrowserView::setShowsHiddenFiles(bool shows)
{
    m_showsHidden = shows;
    reload();
}

void FileBrowserView::reload()
{
    m_entries.clear();
    m_selected.clear();
    if (m_directory.empty())
        return;
    std::filesystem::path dir(m_directory);
    if (dir.has_parent_path() && dir.parent_path() != dir)
        m_entries.push_back({ "..", dir.parent_path().string(), true, true });
    std::vector<Entry> folders, files;
    for (auto& name : base::FileManager::contentsOfDirectory(m_directory, m_showsHidden)) {
        std::string path = (dir / name).string();
        // A document package is one document, never a folder to go into.
        if (ContentType::isPackage(path)) {
            if (ContentType::fileConforms(path, m_types))
                files.push_back({ name, path, false, false });
        } else if (base::FileManager::isDirectory(path)) {
            folders.push_back({ name, path, true, false });
        } else if (ContentType::fileConforms(path, m_types)) {
            files.push_back({ name, path, false, false });
        }
    }
    m_entries.insert(m_entries.end(), folders.begin(), folders.end());
    m_entries.insert(m_entries.end(), files.begin(), files.end());
    setNeedsDisplay(true);
    if (onSelectionChange)
        onSelectionChange();
}

std::vector<std::string> FileBrowserView::selectedPaths() const
{
    std::vector<std::string> paths;
    for (size_t row : m_selected) {
        if (row < m_entries.size() && !m_entries[row].isParent)
            paths.push_back(m_entries[row].path);
    }
    return paths;
}

void FileBrowserView::selectRow(size_t row, bool extend)
{
    if (row >= m_entries.size())
        return;
    if (extend && m_allowsMultiple) {
        auto it = std::find(m_selected.begin(), m_selected.end(), row);
        if (it != m_selected.end())
            m_selected.erase(it);
        else
            m_selected.push_back(row);
    } else {
        m_selected = { row };
    }
    scrollRowToVisible(row);
    setNeedsDisplay(true);
    if (onSelectionChange)
        onSelectionChange();
}

Rect FileBrowserView::rectOfRow(size_t row) const
{
    return Rect(0, kHeaderHeight + static_cast<double>(row) * kRowHeight - m_scroll, bounds().width(), kRowHeight);
}

long FileBrowserView::rowAtPoint(Point point) const
{
    if (point.y < kHeaderHeight)
        return -1;
    double y = point.y - kHeaderHeight + m_scroll;
    long row = static_cast<long>(y / kRowHeight);
    return row >= 0 && row < static_cast<long>(m_entries.size()) ? row : -1;
}

void FileBrowserView::open(const Entry& entry)
{
    if (entry.isDirectory)
        setDirectory(entry.path);
    else if (onConfirm)
        onConfirm();
}

void FileBrowserView::mouseDown(const Event& event)
{
    if (auto w = window())
        w->makeFirstResponder(self<View>());
    long row = rowAtPoint(convertPointFromView(event.locationInWindow(), nullptr));
    if (row < 0)
        return;
    Entry entry = m_entries[static_cast<size_t>(row)];
    if (event.clickCount() >= 2) {
        // The row double-clicked is the one chosen.
        if (!entry.isDirectory)
            selectRow(static_cast<size_t>(row));
        open(entry);
        return;
    }
    selectRow(static_cast<size_t>(row), (event.modifierFlags() & ModifierFlags::Command) != 0);
}

void FileBrowserView::keyDown(const Event& event)
{
    long current = m_selected.empty() ? -1 : static_cast<long>(m_selected.back());
    long count = static_cast<long>(m_entries.size());
    switch (event.keyCode()) {
    case 125: // down
        if (current + 1 < count)
            selectRow(static_cast<size_t>(current + 1));
        return;
    case 126: // up
        if (current > 0)
            selectRow(static_cast<size_t>(current - 1));
        return;
    case 36: // return
        if (current >= 0)
            open(m_entries[static_cast<size_t>(current)]);
        return;
    default:
        // Ctrl+L, or a "/" typed, asks for a path to be typed.
        if (onTypePath) {
            const std::string& typed = event.charactersIgnoringModifiers();
            bool command = event.modifierFlags() & ModifierFlags::Command;
            if (command && (typed == "l" || typed == "L")) {
                onTypePath(std::string());
                return;
            }
            if (!command && typed == "/") {
                onTypePath("/");
                return;
            }
        }
        View::keyDown(event);
    }
}

void FileBrowserView::scrollWheel(const Event& event)
{
    // A wheel reports notches, a touchpad points.
    double delta = event.hasPreciseScrollingDeltas() ? event.scrollingDeltaY()
                                                     : event.scrollingDeltaY() * kRowsPerNotch * kRowHeight;
    setScrollOffset(m_scroll - delta);
}

double FileBrowserView::maximumScrollOffset() const
{
    double content = static_cast<double>(m_entries.size()) * kRowHeight;
    double visible = bounds().height() - kHeaderHeight;
    return std::max(0.0, content - visible);
}

void FileBrowserView::setScrollOffset(double offset)
{
    m_scroll = std::clamp(offset, 0.0, maximumScrollOffset());
    setNeedsDisplay(true);
}

void FileBrowserView::scrollRowToVisible(size_t row)
{
    double top = static_cast<double>(row) * kRowHeight;
    double visible = bounds().height() - kHeaderHeight;
    if (top < m_scroll)
        setScrollOffset(top);
    else if (top + kRowHeight > m_scroll + visible)
        setScrollOffset(top + kRowHeight - visible);
}

void FileBrowserView::draw(const Rect&, gfx::GraphicsContext& context)
{
    Rect b = bounds();
    context.setFillColor(gfx::Color::whiteColor());
    context.fillRect(b);
    gfx::TextStyle style;
    style.font = gfx::Font::systemFont(12);
    style.verticalAlignment = gfx::TextVerticalAlignment::Center;
    style.truncation = gfx::TextTruncation::Head;
    context.setFillColor(gfx::Color::white(0.9));
    context.fillRect(Rect(0, 0, b.width(), kHeaderHeight));
    gfx::Text::draw(context, m_directory, Rect(6, 0, b.width() - 12, kHeaderHeight), style);

    context.saveGState();
    context.clipToRect(Rect(0, kHeaderHeight, b.width(), b.height() - kHeaderHeight));
    style.truncation = gfx::TextTruncation::Middle;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Rect r = rectOfRow(i);
        if (r.maxY() < kHeaderHeight || r.minY() > b.height())
            continue;
        auto& entry = m_entries[i];
        bool selected = std::find(m_selected.begin(), m_selected.end(), i) != m_selected.end();
        if (selected) {
            context.setFillColor(gfx::Color::from255(40, 110, 220));
            context.fillRect(r);
        }
        style.color = selected ? gfx::Color::whiteColor()
                               : (!entry.isDirectory && !m_canChooseFiles ? gfx::Color::white(0.6) : gfx::Color::black());
        std::string label = entry.isDirectory ? "\u25B8 " + entry.name : "   " + entry.name;
        gfx::Text::draw(context, label, r.insetBy(6, 0), style);
    }
    context.restoreGState();
    context.setStrokeColor(gfx::Color::white(0.7));
    context.strokePath(gfx::Path::rect(b.insetBy(0.5, 0.5)));
}

} // namespace ui
