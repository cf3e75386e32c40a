#include "Application/UserStories/Preview/Controllers/AdditionalToolbar/VXPreviewAdditionalToolbar.h"

#include "View.h"

#include <map>
#include <vector>
#include <string>

VXPreviewAdditionalToolbar::VXPreviewAdditionalToolbar()
    : ui::ViewController(std::string("VXPreviewAdditionalToolbar"))
{
}

void VXPreviewAdditionalToolbar::loadView()
{
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 0));
    root->setIdentifier("previewAdditionalToolbar");
    m_height = ui::LayoutConstraint::constraintWithItem(root, ui::LayoutAttribute::Height, ui::LayoutRelation::Equal, nullptr,
                                                        ui::LayoutAttribute::NotAnAttribute, 1, 0);
    root->addConstraint(m_height);
    heightController = m_height;
    setView(root);
    awakeFromNib();
}

void VXPreviewAdditionalToolbar::awakeFromNib()
{
    hide();
}

void VXPreviewAdditionalToolbar::showView(const ui::ViewPtr& shown)
{
    if (!shown)
        return;
    auto strip = view();
    const double width = shown->frame().width();
    const double height = shown->frame().height();
    if (shown->superview() != strip)
        strip->addSubview(shown);
    shown->setTranslatesAutoresizingMaskIntoConstraints(false);
    // A view shown before keeps no width from then.
    shown->removeConstraints(std::vector<ui::LayoutConstraintPtr>(shown->constraints()));
    const std::map<std::string, ui::ViewPtr> views { { "view", shown } };
    shown->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(
        "H:[view(==" + std::to_string(width) + ")]", 0, {}, views));
    strip->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("H:|[view]|", 0, {}, views));
    strip->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("V:|[view]|", 0, {}, views));
    if (auto constraint = heightController.lock())
        constraint->setConstant(height);
}

void VXPreviewAdditionalToolbar::hide()
{
    auto strip = view();
    if (!strip->subviews().empty()) {
        ui::ViewPtr first = strip->subviews().front();
        first->removeFromSuperview();
    }
    if (auto height = heightController.lock())
        height->setConstant(0);
}

ui::ViewPtr VXPreviewAdditionalToolbar::shownView() const
{
    if (!isViewLoaded())
        return nullptr;
    const auto& shown = const_cast<VXPreviewAdditionalToolbar*>(this)->view()->subviews();
    return shown.empty() ? nullptr : shown.back();
}
