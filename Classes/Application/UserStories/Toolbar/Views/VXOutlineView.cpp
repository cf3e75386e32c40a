#include "VXOutlineView.h"

VXOutlineView::VXOutlineView(ui::Rect frame)
    : ui::OutlineView(frame)
{
    setIndentationPerLevel(0);
    setReservesDisclosureColumn(false);
}

ui::Rect VXOutlineView::frameOfOutlineCellAtRow(size_t) const
{
    return {};
}
