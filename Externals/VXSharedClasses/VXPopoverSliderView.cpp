#include "VXPopoverSliderView.h"

VXPopoverSliderView::VXPopoverSliderView(ui::Rect frame, double minValue, double maxValue, double value)
    : VXSSliderView(frame, minValue, maxValue, value)
{
}

void VXPopoverSliderView::setMinValue(double value)
{
    slider()->setMinValue(value);
    setDoubleValue(slider()->doubleValue());
}

void VXPopoverSliderView::setMaxValue(double value)
{
    slider()->setMaxValue(value);
    setDoubleValue(slider()->doubleValue());
}

void VXPopoverSliderView::setSlidingCursor(const ui::CursorPtr& cursor)
{
    m_slidingCursor = cursor;
    if (m_slidingCursor && slider()->isTracking())
        m_slidingCursor->set();
}

void VXPopoverSliderView::sliderDidChangeValue(ui::Control& sender)
{
    VXSSliderView::sliderDidChangeValue(sender);
    // The closure may drop the last hold on this view's owner; keep the closure itself.
    if (auto block = m_changeBlock)
        block(sender.doubleValue());
}
