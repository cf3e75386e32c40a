#include "VXViewAdditions.h"

#include "LayoutConstraint.h"

void VXViewAdditions::setColor(ui::View& view, const std::optional<gfx::Color>& color)
{
    view.setWantsLayer(true);
    if (auto layer = view.layer())
        layer->setBackgroundColor(color.value_or(gfx::Color::clear()));
}

std::optional<gfx::Color> VXViewAdditions::color(const ui::View& view)
{
    auto layer = view.layer();
    if (!layer || layer->backgroundColor() == gfx::Color::clear())
        return std::nullopt;
    return layer->backgroundColor();
}

void VXViewAdditions::addSuperviewSizedConstraints(const ui::ViewPtr& view)
{
    if (!view)
        return;
    auto superview = view->superview();
    if (!superview)
        return;
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    const std::map<std::string, ui::ViewPtr> views { { "view", view } };
    superview->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("|-0-[view]-0-|", 0, {}, views));
    superview->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("V:|-0-[view]-0-|", 0, {}, views));
}

void VXViewAdditions::setBorderWithColor(ui::View& view, const std::optional<gfx::Color>& color)
{
    view.setWantsLayer(true);
    if (auto layer = view.layer()) {
        layer->setBorderWidth(color ? 1 : 0);
        layer->setBorderColor(color.value_or(gfx::Color::clear()));
    }
}

void VXViewAdditions::setDebugBorder(ui::View&)
{
}
