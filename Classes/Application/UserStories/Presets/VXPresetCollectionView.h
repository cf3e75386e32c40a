#pragma once

#include "Lists/CollectionView.h"

#include <memory>

// The presets strip's grid: one row of cells that scrolls sideways, with a part on each
// side that other views cover (visibleContentInsets), so that an item counts as visible
// only between them.
class VXPresetCollectionView : public ui::CollectionView {
public:
    explicit VXPresetCollectionView(ui::Rect frame = {});
    // The strip in its scroll view, laid out in one row, the way the panel places it.
    static std::pair<std::shared_ptr<VXPresetCollectionView>, ui::ScrollViewPtr> createInScrollView(ui::Rect frame);

    ui::EdgeInsets visibleContentInsets() const { return m_visibleContentInsets; }
    void setVisibleContentInsets(ui::EdgeInsets insets) { m_visibleContentInsets = insets; }

    // Scrolls the least that shows the item between the covered parts.
    void scrollPresetAtIndexPathToVisible(ui::IndexPath path);
    // Moves the selection one item left or right (the first item when none is selected);
    // the delegate hears it as a selection.
    void moveSelection(bool left);

    // The clip view's visible rectangle in the grid's coordinates.
    ui::Rect visibleRect() const;

private:
    ui::EdgeInsets m_visibleContentInsets;
};
