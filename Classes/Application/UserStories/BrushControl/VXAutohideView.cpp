#include "Application/UserStories/BrushControl/VXAutohideView.h"

#include "ViewAnimator.h"

#include <algorithm>
#include <cmath>

double VXAutohideView::widthToHide() const
{
    return std::min(m_widthToHide, fittingWidth());
}

void VXAutohideView::setWidthToHide(double width)
{
    m_widthToHide = std::isfinite(width) ? std::max(0.0, width) : 0;
    setNeedsLayout(true);
}

double VXAutohideView::fittingWidth() const
{
    double width = 0;
    for (const auto& sub : subviews())
        width = std::max(width, sub->frame().maxX());
    return width;
}

double VXAutohideView::alphaForWidth(double width, double threshold)
{
    if (threshold <= width)
        return 1;
    return std::clamp((3 - std::fabs(width - threshold)) / 3, 0.0, 1.0);
}

void VXAutohideView::layout()
{
    ui::View::layout();
    const double threshold = widthToHide();
    const double width = bounds().width();
    auto self = this->self<ui::View>();
    if (threshold > width) {
        self->animator().setAlphaValue(alphaForWidth(width, threshold));
        return;
    }
    // At once, and stopping a fade still on its way so that it cannot hide the view again.
    ui::AnimationContext::runAnimationGroup([&self](ui::AnimationContext& context) {
        context.setDuration(0);
        self->animator().setAlphaValue(1);
    });
}
