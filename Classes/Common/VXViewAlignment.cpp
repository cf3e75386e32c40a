#include "Common/VXViewAlignment.h"

#include "LayoutConstraint.h"

#include <map>
#include <string>

void VXViewAlignment::addSubview(ui::View& superview, const ui::ViewPtr& view, int alignment)
{
    if (!view)
        return;
    superview.addSubview(view);
    if (view->superview().get() != &superview)
        return; // refused (the superview itself or one of its ancestors)
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    if (alignment != 0)
        return;
    const std::map<std::string, ui::ViewPtr> views { { "view", view } };
    for (const char* format : { "H:|[view]|", "V:|[view]|" })
        superview.addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
}
