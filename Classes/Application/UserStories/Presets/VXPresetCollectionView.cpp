#include "VXPresetCollectionView.h"

#include "Lists/ScrollView.h"

VXPresetCollectionView::VXPresetCollectionView(ui::Rect frame)
    : ui::CollectionView(frame)
{
}

std::pair<std::shared_ptr<VXPresetCollectionView>, ui::ScrollViewPtr> VXPresetCollectionView::createInScrollView(ui::Rect frame)
{
    auto scroll = ui::ScrollView::create(frame);
    scroll->setHasVerticalScroller(false);
    scroll->setHasHorizontalScroller(true);
    scroll->setVerticalElasticity(ui::ScrollView::Elasticity::None);
    auto grid = std::make_shared<VXPresetCollectionView>(ui::Rect(0, 0, frame.width(), frame.height()));
    grid->setHorizontal(true);
    scroll->setDocumentView(grid);
    return { grid, scroll };
}

ui::Rect VXPresetCollectionView::visibleRect() const
{
    if (auto clip = std::dynamic_pointer_cast<ui::ClipView>(superview()))
        return clip->documentVisibleRect();
    return bounds();
}

void VXPresetCollectionView::scrollPresetAtIndexPathToVisible(ui::IndexPath path)
{
    const ui::Rect item = frameForItem(path);
    if (item.isEmpty())
        return;
    auto clip = std::dynamic_pointer_cast<ui::ClipView>(superview());
    if (!clip)
        return;
    const ui::Rect visible = clip->documentVisibleRect();
    ui::Rect inner = visible;
    inner.origin.x += m_visibleContentInsets.left;
    inner.size.width -= m_visibleContentInsets.left + m_visibleContentInsets.right;
    const double beyond = item.maxX() - inner.maxX();
    ui::Point target = visible.origin;
    if (beyond > 0)
        target = ui::Point { visible.minX() + beyond, visible.minY() };
    else if (item.minX() < inner.minX())
        target = ui::Point { item.minX() - m_visibleContentInsets.left, visible.minY() };
    else
        return;
    if (auto scroll = clip->scrollView.lock())
        scroll->scrollToPoint(target);
    else
        clip->scrollToPoint(clip->constrainBoundsOrigin(target));
}

void VXPresetCollectionView::moveSelection(bool left)
{
    const size_t count = numberOfItemsInSection(0);
    if (count == 0)
        return;
    size_t next = 0;
    if (!selectionIndexPaths().empty()) {
        const size_t current = selectionIndexPaths().begin()->item;
        if (left)
            next = current > 0 ? current - 1 : 0;
        else
            next = current + 1 < count ? current + 1 : current;
        if (next == current)
            return;
    }
    selectItemsAtIndexPaths({ ui::IndexPath { 0, next } });
    scrollPresetAtIndexPathToVisible({ 0, next });
}
