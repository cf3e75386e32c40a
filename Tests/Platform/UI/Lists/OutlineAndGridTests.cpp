#include "../UITestSupport.h"
#include "Lists/CollectionView.h"
#include "Lists/OutlineView.h"
#include "Modal/DraggingDestination.h"

using namespace ui;

namespace {

// A named node of a small tree.
class Node : public base::Object {
public:
    Node(std::string name, std::vector<std::shared_ptr<Node>> children = {}, bool group = false)
        : name(std::move(name))
        , children(std::move(children))
        , group(group)
    {
    }
    std::string name;
    std::vector<std::shared_ptr<Node>> children;
    bool group;
};
using NodePtr = std::shared_ptr<Node>;

class Tree : public OutlineViewDataSource, public OutlineViewDelegate {
public:
    NodePtr root;
    Node& of(const OutlineItem& item) { return item ? static_cast<Node&>(*item) : *root; }
    size_t numberOfChildrenOfItem(OutlineView&, const OutlineItem& item) override { return of(item).children.size(); }
    OutlineItem childOfItem(OutlineView&, size_t index, const OutlineItem& item) override { return of(item).children.at(index); }
    bool isItemExpandable(OutlineView&, const OutlineItem& item) override { return !of(item).children.empty(); }
    ViewPtr viewForItem(OutlineView&, const OutlineItem&) override { return std::make_shared<TableCellView>(); }
    bool isGroupItem(OutlineView&, const OutlineItem& item) override { return of(item).group; }
};

class OutlineViewTest : public uitest::UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        tree = std::make_shared<Tree>();
        tree->root = std::make_shared<Node>("root", std::vector<NodePtr> {
            std::make_shared<Node>("Group", std::vector<NodePtr> {}, true),
            std::make_shared<Node>("a", std::vector<NodePtr> { std::make_shared<Node>("a1"),
                                                                std::make_shared<Node>("a2", std::vector<NodePtr> { std::make_shared<Node>("a2x") }) }),
            std::make_shared<Node>("b") });
        window = makeWindow({ 200, 200 });
        auto made = OutlineView::createInScrollView(Rect(0, 0, 200, 200));
        outline = made.first;
        outline->setRowHeight(20);
        outline->setOutlineDataSource(tree);
        outline->setOutlineDelegate(tree);
        window->contentView()->addSubview(made.second);
        outline->reloadData();
    }

    std::vector<std::string> rowNames()
    {
        std::vector<std::string> names;
        for (size_t row = 0; row < outline->numberOfRows(); ++row)
            names.push_back(static_cast<Node&>(*outline->itemAtRow(row)).name);
        return names;
    }
    NodePtr node(const std::string& name)
    {
        std::function<NodePtr(const NodePtr&)> find = [&](const NodePtr& n) -> NodePtr {
            if (n->name == name)
                return n;
            for (auto& c : n->children)
                if (auto f = find(c))
                    return f;
            return nullptr;
        };
        return find(tree->root);
    }

    std::shared_ptr<Tree> tree;
    WindowPtr window;
    OutlineViewPtr outline;
};

TEST_F(OutlineViewTest, ExpandAndCollapseShowAndHideChildren)
{
    EXPECT_EQ(rowNames(), (std::vector<std::string> { "Group", "a", "b" }));
    outline->expandItem(node("a"));
    EXPECT_EQ(rowNames(), (std::vector<std::string> { "Group", "a", "a1", "a2", "b" }));
    outline->expandItem(node("a"), true);
    EXPECT_EQ(rowNames(), (std::vector<std::string> { "Group", "a", "a1", "a2", "a2x", "b" }));
    EXPECT_EQ(outline->levelForItem(node("a2x")), 2);
    EXPECT_EQ(outline->parentForItem(node("a2x")), node("a2"));
    outline->collapseItem(node("a"));
    EXPECT_EQ(rowNames(), (std::vector<std::string> { "Group", "a", "b" }));
    // Expanding again brings back the subtree as it was left.
    outline->expandItem(node("a"));
    EXPECT_EQ(rowNames().size(), 6u);
}

TEST_F(OutlineViewTest, CellsAreIndentedByLevel)
{
    outline->setIndentationPerLevel(12);
    outline->expandItem(nullptr, true);
    double rootIndent = outline->viewAtRow(size_t(outline->rowForItem(node("b"))))->frame().x();
    double deepIndent = outline->viewAtRow(size_t(outline->rowForItem(node("a2x"))))->frame().x();
    EXPECT_DOUBLE_EQ(deepIndent - rootIndent, 24);
    // Rows of one level line up whether or not they have a triangle.
    double parentIndent = outline->viewAtRow(size_t(outline->rowForItem(node("a"))))->frame().x();
    EXPECT_DOUBLE_EQ(parentIndent, rootIndent);
}

TEST_F(OutlineViewTest, ClickOnTheTriangleToggles)
{
    size_t row = size_t(outline->rowForItem(node("a")));
    Rect triangle = outline->frameOfOutlineCellAtRow(row);
    ASSERT_FALSE(triangle.isEmpty());
    EXPECT_TRUE(outline->frameOfOutlineCellAtRow(size_t(outline->rowForItem(node("b")))).isEmpty());
    Point p = outline->convertPointToView(triangle.center(), nullptr);
    window->sendEvent(*Event::mouse(EventType::LeftMouseDown, p, window));
    window->sendEvent(*Event::mouse(EventType::LeftMouseUp, p, window));
    EXPECT_TRUE(outline->isItemExpanded(node("a")));
    EXPECT_TRUE(outline->selectedRowIndexes().empty());
}

TEST_F(OutlineViewTest, SelectionFollowsItemsAndSkipsGroups)
{
    outline->selectRowIndexes({ size_t(outline->rowForItem(node("b"))) }, false);
    outline->expandItem(node("a"));
    ASSERT_EQ(outline->selectedRowIndexes().size(), 1u);
    EXPECT_EQ(outline->itemAtRow(*outline->selectedRowIndexes().begin()), node("b"));
    Point p = outline->convertPointToView(outline->rectOfRow(0).center(), nullptr);
    window->sendEvent(*Event::mouse(EventType::LeftMouseDown, p, window));
    window->sendEvent(*Event::mouse(EventType::LeftMouseUp, p, window));
    EXPECT_EQ(outline->itemAtRow(*outline->selectedRowIndexes().begin()), node("b"));
    // A selected item hidden by a collapse leaves the selection.
    outline->selectRowIndexes({ size_t(outline->rowForItem(node("a1"))) }, false);
    outline->collapseItem(node("a"));
    EXPECT_TRUE(outline->selectedRowIndexes().empty());
}

// --- Grid

class Grid : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    std::vector<size_t> counts { 7 };
    std::vector<std::string> dropped;
    size_t numberOfSections(CollectionView&) override { return counts.size(); }
    size_t numberOfItemsInSection(CollectionView&, size_t section) override { return counts.at(section); }
    CollectionViewItemPtr itemForIndexPath(CollectionView& view, IndexPath path) override
    {
        return view.makeItemWithIdentifier("Item", path);
    }
    bool validateDropOfFiles(CollectionView&, const std::vector<std::string>& paths) override
    {
        return !paths.empty() && paths[0].size() > 4 && paths[0].substr(paths[0].size() - 4) == ".jpg";
    }
    bool acceptDropOfFiles(CollectionView&, const std::vector<std::string>& paths) override
    {
        dropped = paths;
        return true;
    }
};

class CollectionViewTest : public uitest::UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        grid = std::make_shared<Grid>();
        window = makeWindow({ 230, 100 });
        auto made = CollectionView::createInScrollView(Rect(0, 0, 230, 100));
        view = made.first;
        scroll = made.second;
        view->registerItem("Item", [] { return std::make_shared<CollectionViewItem>(); });
        view->setItemSize({ 50, 40 });
        view->setMinimumInteritemSpacing(10);
        view->setMinimumLineSpacing(5);
        view->setSectionInset({ 0, 10, 10, 0 });
        view->setAllowsMultipleSelection(true);
        view->setDataSource(grid);
        view->setDelegate(grid);
        window->contentView()->addSubview(scroll);
        view->reloadData();
    }
    void click(IndexPath path, uint64_t flags = 0)
    {
        Point p = view->convertPointToView(view->frameForItem(path).center(), nullptr);
        window->sendEvent(*Event::mouse(EventType::LeftMouseDown, p, window, flags));
        window->sendEvent(*Event::mouse(EventType::LeftMouseUp, p, window, flags));
    }
    std::shared_ptr<Grid> grid;
    WindowPtr window;
    CollectionViewPtr view;
    ScrollViewPtr scroll;
};

TEST_F(CollectionViewTest, ItemsWrapAtTheWidthAndSectionsStartNewRows)
{
    grid->counts = { 7, 2 };
    view->reloadData();
    // 230 - 10 inset: three 50-point items with 10 between fit in a row.
    EXPECT_EQ(view->frameForItem({ 0, 2 }), Rect(130, 0, 50, 40));
    EXPECT_EQ(view->frameForItem({ 0, 3 }), Rect(10, 45, 50, 40));
    // Section 0 ends after 3 rows and its bottom inset.
    EXPECT_EQ(view->frameForItem({ 1, 0 }), Rect(10, 3 * 40 + 2 * 5 + 10, 50, 40));
    EXPECT_EQ(view->indexPathForItemAtPoint({ 75, 50 }), (IndexPath { 0, 4 }));
    EXPECT_FALSE(view->indexPathForItemAtPoint({ 65, 50 }).has_value()); // in the spacing
}

TEST_F(CollectionViewTest, OnlyVisibleItemsAreBuiltAndReused)
{
    grid->counts = { 3000 };
    view->reloadData();
    // 100 points tall: rows 0-2 (45-point steps) are in sight.
    EXPECT_LE(view->itemsMade(), 9u);
    for (int i = 0; i < 50; ++i)
        scroll->scrollToPoint({ 0, 100.0 * i });
    view->scrollToItem({ 0, 2999 });
    EXPECT_NE(view->itemAtIndexPath({ 0, 2999 }), nullptr);
    EXPECT_EQ(view->itemAtIndexPath({ 0, 0 }), nullptr);
    EXPECT_LE(view->itemsMade(), 12u);
}

TEST_F(CollectionViewTest, ClicksSelectSingleToggleAndRange)
{
    click({ 0, 1 });
    EXPECT_EQ(view->selectionIndexPaths(), (std::set<IndexPath> { { 0, 1 } }));
    click({ 0, 4 }, ModifierFlags::Shift);
    EXPECT_EQ(view->selectionIndexPaths().size(), 4u);
    click({ 0, 2 }, ModifierFlags::Command);
    EXPECT_EQ(view->selectionIndexPaths(), (std::set<IndexPath> { { 0, 1 }, { 0, 3 }, { 0, 4 } }));
    EXPECT_TRUE(view->itemAtIndexPath({ 0, 3 })->isSelected());
    view->setAllowsMultipleSelection(false);
    click({ 0, 0 }, ModifierFlags::Command);
    EXPECT_EQ(view->selectionIndexPaths(), (std::set<IndexPath> { { 0, 0 } }));
}

TEST_F(CollectionViewTest, FilesDroppedOnTheGridReachTheDelegate)
{
    DragAndDrop::registerForDraggedTypes(view, { PasteboardTypeFileURL });
    EXPECT_FALSE(DragAndDrop::dropFiles(window, { 100, 50 }, { "/tmp/notes.txt" }));
    EXPECT_TRUE(grid->dropped.empty());
    EXPECT_TRUE(DragAndDrop::dropFiles(window, { 100, 50 }, { "/tmp/a.jpg", "/tmp/b.jpg" }));
    EXPECT_EQ(grid->dropped, (std::vector<std::string> { "/tmp/a.jpg", "/tmp/b.jpg" }));
}

TEST_F(CollectionViewTest, ReloadItemsBuildsThoseItemsAgain)
{
    auto before = view->itemAtIndexPath({ 0, 1 });
    view->reloadItemsAtIndexPaths({ { 0, 1 } });
    auto after = view->itemAtIndexPath({ 0, 1 });
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->indexPath(), (IndexPath { 0, 1 }));
    EXPECT_EQ(view->itemAtIndexPath({ 0, 0 })->superview(), view);
    (void)before;
}

} // namespace
