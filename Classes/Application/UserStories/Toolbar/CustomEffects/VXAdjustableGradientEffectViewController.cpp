#include "VXAdjustableGradientEffectViewController.h"

#include "VXToggleButton.h"

#include "FlippedView.h"
#include "InterfaceBuilder.h"

namespace {

const char* const kInterfaceName = "VXAdjustableGradientEffectViewController";

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        const double w = 250, rowHeight = VXAdjustableGradientEffectViewController::kButtonRowHeight;
        auto root = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, w, 1 + rowHeight));
        auto outline = std::make_shared<VXOutlineView>(ui::Rect(0, 0, w, 1));
        outline->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        auto row = std::make_shared<ui::FlippedView>(ui::Rect(0, 1, w, rowHeight));
        row->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        auto button = std::make_shared<VXToggleButton>(ui::Rect(w - 38, (rowHeight - 22) / 2, 28, 22));
        button->setImage(gfx::Image::named("gr_rotate_icon", { 18, 18 }, 2.0));
        button->setBordered(false);
        button->setFramed(true);
        button->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
        row->addSubview(button);
        root->addSubview(outline);
        root->addSubview(row);
        if (auto* panel = dynamic_cast<VXAdjustableGradientEffectViewController*>(&owner)) {
            auto self = std::static_pointer_cast<VXEffectWithOrientationViewController>(panel->shared_from_this());
            panel->setOutlineView(outline);
            panel->buttonRow = row;
            panel->showOrientationViewButton = button;
            button->setTarget(self, &VXEffectWithOrientationViewController::showOrientationViewButtonPressed);
        }
        return root;
    });
}

} // namespace

VXAdjustableGradientEffectViewController::VXAdjustableGradientEffectViewController()
    : VXEffectWithOrientationViewController(kInterfaceName)
{
    registerInterface();
}

void VXAdjustableGradientEffectViewController::viewDidLoad()
{
    VXEffectWithOrientationViewController::viewDidLoad();
    configureOrientationObserving();
}

ui::Size VXAdjustableGradientEffectViewController::preferredContentSize()
{
    ui::Size size = VXEffectWithOrientationViewController::preferredContentSize();
    size.height += kButtonRowHeight;
    return size;
}

void VXAdjustableGradientEffectViewController::configureOutlineView()
{
    VXEffectWithOrientationViewController::configureOutlineView();
    auto outline = outlineView();
    if (!outline || !isViewLoaded())
        return;
    const double height = preferredContentSize().height;
    const double width = view()->frame().width();
    outline->setFrame(ui::Rect(0, 0, width, height - kButtonRowHeight));
    if (auto row = buttonRow.lock())
        row->setFrame(ui::Rect(0, height - kButtonRowHeight, width, kButtonRowHeight));
}
