#include "VXButtonCell.h"

ui::Rect VXButtonCell::titleRectForBounds(ui::Rect bounds) const
{
    ui::Rect rect = baseTitleRectForBounds(bounds);
    return ui::Rect(rect.x(), (bounds.height() - 16) * 0.5 - 4, rect.width(), 16);
}
