#include "VXRightMarginTextFieldCell.h"

#include <algorithm>

void VXRightMarginTextFieldCell::setUseRightMargin(bool use)
{
    if (use == m_useRightMargin)
        return;
    m_useRightMargin = use;
    setNeedsDisplay(true);
}

ui::Rect VXRightMarginTextFieldCell::textRect() const
{
    ui::Rect rect = ui::TextField::textRect();
    if (!m_useRightMargin)
        return rect;
    rect.origin.x = bounds().x() + kMargin;
    rect.size.width = std::max(0.0, rect.width() - 2 * kMargin);
    return rect;
}
