#include "Application/UserStories/Preview/Views/VXBlurProgressView.h"

#include "ViewAnimator.h"

VXBlurProgressView::VXBlurProgressView(ui::Rect frame)
    : VXAbstractBackgroundView(frame)
{
    // Touches and hit testing pass through, and the overlay is never dimmed.
    setUserInteractionEnabled(false);
    setBackgroundColor(gfx::Color(0, 0, 0, 0));
    setWantsLayer(true);
}

void VXBlurProgressView::showWithContentsOfView(const ui::ViewPtr&, const std::function<void()>& completion)
{
    if (completion)
        completion();
}

void VXBlurProgressView::hide()
{
    if (isHidden())
        return;
    auto self = std::static_pointer_cast<ui::View>(shared_from_this());
    std::weak_ptr<ui::View> weak = self;
    ui::AnimationContext::runAnimationGroup([self](ui::AnimationContext&) { self->animator().setAlphaValue(0.0); },
                                            [weak] {
                                                if (auto view = weak.lock()) {
                                                    view->setHidden(true);
                                                    view->setAlphaValue(1.0);
                                                }
                                            });
}
