#include "VXTrackingView.h"

#include "Cursor.h"
#include "TrackingArea.h"

void VXTrackingView::updateTrackingAreas()
{
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea);
    m_trackingArea = std::make_shared<ui::TrackingArea>(
        bounds(), ui::TrackingArea::MouseEnteredAndExited | ui::TrackingArea::ActiveInActiveApp);
    addTrackingArea(m_trackingArea);
    ui::View::updateTrackingAreas();
}

void VXTrackingView::mouseEntered(const ui::Event&)
{
    ui::Cursor::arrowCursor()->set();
    if (updateCallback)
        updateCallback(true);
}

void VXTrackingView::mouseExited(const ui::Event&)
{
    if (updateCallback)
        updateCallback(false);
}

void VXTrackingView::mouseDown(const ui::Event&)
{
    if (selectedCallback)
        selectedCallback();
}
