#pragma once

#include "Lists/ScrollView.h"
#include "Lists/TableView.h"
#include "Modal/DraggingDestination.h"
#include "View.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {

class CollectionView;

// Where an item is: its section and its place in the section.
struct IndexPath {
    size_t section = 0;
    size_t item = 0;
    auto operator<=>(const IndexPath&) const = default;
};

// One cell of the grid: an ordinary view that shows whether it is selected.
class CollectionViewItem : public View {
public:
    explicit CollectionViewItem(Rect frame = {});
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    const IndexPath& indexPath() const { return m_indexPath; }
    void setIndexPath(IndexPath path) { m_indexPath = path; }
    bool isFlipped() const override { return true; }
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    bool m_selected = false;
    IndexPath m_indexPath;
};

using CollectionViewItemPtr = std::shared_ptr<CollectionViewItem>;

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual size_t numberOfSections(CollectionView&) { return 1; }
    virtual size_t numberOfItemsInSection(CollectionView& view, size_t section) = 0;
    // Take an item with view.makeItemWithIdentifier(...) and fill it in.
    virtual CollectionViewItemPtr itemForIndexPath(CollectionView& view, IndexPath path) = 0;
};

class CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate() = default;
    // Size of one item (none: the grid's itemSize).
    virtual std::optional<Size> sizeForItemsInSection(CollectionView&, size_t) { return std::nullopt; }
    virtual bool shouldSelectItem(CollectionView&, IndexPath) { return true; }
    virtual void selectionDidChange(CollectionView&) {}
    // Files dropped on the grid; true when taken. The drop is offered only when
    // validateDrop answers true.
    virtual bool validateDropOfFiles(CollectionView&, const std::vector<std::string>&) { return false; }
    virtual bool acceptDropOfFiles(CollectionView&, const std::vector<std::string>&) { return false; }
};

// A grid of equal items in rows that wrap at the view's width, section after section,
// each section starting on a new row. Items have a fixed size with spacing between them
// and insets around each section. Only items in the visible part are built; the rest wait
// in a pool by identifier. Clicks select (Command toggles, Shift extends in item order).
// Files dragged from outside can be dropped on it.
class CollectionView : public View, public ScrollingDocument, public DraggingDestination {
public:
    explicit CollectionView(Rect frame = {});
    static std::pair<std::shared_ptr<CollectionView>, ScrollViewPtr> createInScrollView(Rect frame);

    std::shared_ptr<CollectionViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const std::shared_ptr<CollectionViewDataSource>& ds) { m_dataSource = ds; }
    std::shared_ptr<CollectionViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<CollectionViewDelegate>& d) { m_delegate = d; }

    // --- Layout
    Size itemSize() const { return m_itemSize; }
    void setItemSize(Size size);
    double minimumInteritemSpacing() const { return m_interitem; }
    void setMinimumInteritemSpacing(double spacing);
    double minimumLineSpacing() const { return m_lineSpacing; }
    void setMinimumLineSpacing(double spacing);
    EdgeInsets sectionInset() const { return m_sectionInset; }
    void setSectionInset(EdgeInsets insets);
    // Items laid in one row only (a strip that scrolls sideways).
    bool isHorizontal() const { return m_horizontal; }
    void setHorizontal(bool horizontal);
    Rect frameForItem(IndexPath path) const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point point) const;
    Size contentSize() const { return m_contentSize; }

    // --- Items
    using ItemFactory = std::function<CollectionViewItemPtr()>;
    void registerItem(const std::string& identifier, ItemFactory factory);
    CollectionViewItemPtr makeItemWithIdentifier(const std::string& identifier, IndexPath path);
    size_t numberOfSections() const { return m_counts.size(); }
    size_t numberOfItemsInSection(size_t section) const;
    void reloadData();
    void reloadItemsAtIndexPaths(const std::set<IndexPath>& paths);
    // The item shown at path now (only visible items exist), else null.
    CollectionViewItemPtr itemAtIndexPath(IndexPath path) const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    void scrollToItem(IndexPath path);
    size_t itemsMade() const { return m_itemsMade; }

    // --- Selection
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool value) { m_selectable = value; }
    bool allowsMultipleSelection() const { return m_allowsMultiple; }
    void setAllowsMultipleSelection(bool value) { m_allowsMultiple = value; }
    const std::set<IndexPath>& selectionIndexPaths() const { return m_selection; }
    void selectItemsAtIndexPaths(const std::set<IndexPath>& paths, bool byExtending = false);
    void deselectAll();
    // Whether scroll-wheel events go on to the enclosing views instead of scrolling.
    bool passesScrollWheelOn() const { return m_passScroll; }
    void setPassesScrollWheelOn(bool pass) { m_passScroll = pass; }
    // Whether it fills its background.
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws) { m_drawsBackground = draws; }

    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    void visibleRectDidChange() override;
    void setFrame(Rect frame) override;
    void viewDidMoveToSuperview() override;
    void mouseDown(const Event& event) override;
    void scrollWheel(const Event& event) override;
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

    uint64_t draggingEntered(const DraggingInfo& info) override;
    std::optional<uint64_t> draggingUpdated(const DraggingInfo& info) override;
    bool performDragOperation(const DraggingInfo& info) override;

private:
    struct SectionLayout {
        double top = 0;  // y of the first row (after the inset)
        size_t columns = 1;
        Size item;
        double columnStep = 0;
        double rowStep = 0;
    };
    void computeLayout();
    void tileItems();
    void enqueue(const CollectionViewItemPtr& item);
    void setSelection(std::set<IndexPath> selection);
    Rect visibleArea() const;
    std::vector<IndexPath> flatOrder() const;

    std::weak_ptr<CollectionViewDataSource> m_dataSource;
    std::weak_ptr<CollectionViewDelegate> m_delegate;
    Size m_itemSize { 80, 80 };
    double m_interitem = 10;
    double m_lineSpacing = 10;
    EdgeInsets m_sectionInset;
    bool m_horizontal = false;
    std::vector<size_t> m_counts;
    std::vector<SectionLayout> m_sections;
    Size m_contentSize;
    std::map<std::string, ItemFactory> m_factories;
    std::map<std::string, std::vector<CollectionViewItemPtr>> m_pool;
    std::map<IndexPath, CollectionViewItemPtr> m_visible;
    std::set<IndexPath> m_selection;
    std::optional<IndexPath> m_anchor;
    bool m_selectable = true;
    bool m_allowsMultiple = false;
    bool m_passScroll = false;
    bool m_drawsBackground = false;
    bool m_tiling = false;
    size_t m_itemsMade = 0;
};

using CollectionViewPtr = std::shared_ptr<CollectionView>;

} // namespace ui
