#include "VXBrushControlView.h"

#include "Common/VXBrushCursor.h"

#include "NotificationCenter.h"
#include "TrackingArea.h"

void VXBrushControlView::updateTrackingAreas()
{
    ui::View::updateTrackingAreas();
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea);
    m_trackingArea = std::make_shared<ui::TrackingArea>(bounds(),
        ui::TrackingArea::MouseEnteredAndExited | ui::TrackingArea::ActiveInActiveApp);
    addTrackingArea(m_trackingArea);
}

void VXBrushControlView::mouseExited(const ui::Event& event)
{
    ui::View::mouseExited(event);
    base::NotificationCenter::defaultCenter().post(VXCursorDidChangeNotification, nullptr);
}
