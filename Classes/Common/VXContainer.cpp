#include "Common/VXContainer.h"

#include "LayoutConstraint.h"

#include <map>
#include <string>
#include <vector>

void VXContainer::addContentWithFitToSize(const ui::ViewPtr& view)
{
    if (!view)
        return;
    addSubview(view);
    if (view->superview().get() != this)
        return; // refused (the container itself or one of its ancestors)
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    const std::map<std::string, ui::ViewPtr> views { { "view", view } };
    for (const char* format : { "|-0-[view]-0-|", "V:|-0-[view]-0-|" })
        addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
}

void VXContainer::updateContentWithFitToSize(const ui::ViewPtr& view)
{
    if (view && view->superview().get() == this)
        return;
    removeContent();
    addContentWithFitToSize(view);
}

void VXContainer::addContentWithAlignCenter(const ui::ViewPtr& view)
{
    if (!view)
        return;
    addSubview(view);
    if (view->superview().get() != this)
        return;
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto self = this->self<ui::View>();
    for (auto attribute : { ui::LayoutAttribute::CenterX, ui::LayoutAttribute::CenterY })
        addConstraint(ui::LayoutConstraint::constraintWithItem(view, attribute, ui::LayoutRelation::Equal, self,
                                                               attribute, 1, 0));
}

void VXContainer::removeContent()
{
    // A copy: each removal changes the list.
    const std::vector<ui::ViewPtr> content = subviews();
    for (const auto& view : content)
        view->removeFromSuperview();
}

ui::ViewPtr VXContainer::hitTest(ui::Point point)
{
    if (m_userInteractionDisabled)
        return nullptr;
    return ui::View::hitTest(point);
}
