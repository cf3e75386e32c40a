#include "Application/UserStories/Preview/Views/VXImageView.h"

void VXImageView::rightMouseDown(const ui::Event& event)
{
    auto d = delegate();
    if (!d)
        return;
    const ui::Point point = convertPointFromView(event.locationInWindow(), nullptr);
    const bool insidePreview = frameForImageVisiblePart().contains(point);
    d->imageViewDidReceiveRightClick(*this, event, insidePreview);
}
