#include "Application/UserStories/Preview/Controllers/Compare/VXCompareAdditionalToolbar.h"

#include "Common/VXButton.h"

#include "Controls/ControlTheme.h"
#include "GraphicsContext.h"
#include "Layer.h"
#include "Path.h"
#include "VXSLocalization.h"

#include <cmath>

namespace {

// The plate under the button of the mode shown (pressed, and disabled while it is active).
gfx::Image activePlate(ui::Size size)
{
    gfx::Image image(static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height)),
                     gfx::PixelFormat::RGBA8Premultiplied);
    gfx::GraphicsContext context(image);
    context.setFillColor(gfx::Color::from255(88, 88, 94));
    context.fillPath(gfx::Path::roundedRect(ui::Rect(0, 0, size.width, size.height), 4, 4));
    context.flush();
    return image;
}

// A mode button: the mode shown is pressed and disabled, and its title stays full white on
// its plate instead of the dimmed grey of a disabled button.
class CompareModeButton : public VXButton {
public:
    using VXButton::VXButton;
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override
    {
        if (isEnabled() || !isPushed()) {
            VXButton::draw(dirtyRect, context);
            return;
        }
        const ui::Rect b = bounds();
        const gfx::Image& plate = currentImage();
        if (!plate.isEmpty())
            context.drawImage(plate, ui::Rect(b.midX() - plate.size().width / 2, b.midY() - plate.size().height / 2,
                                              plate.size().width, plate.size().height));
        const ui::Rect titleRect = b.insetBy(6, 2).offsetBy(titleTextOffset().x, titleTextOffset().y);
        ui::ControlTheme::drawLabel(context, title(), titleRect, font(), gfx::Color(1, 1, 1, 1), alignment());
    }
};

} // namespace

VXCompareAdditionalToolbar::VXCompareAdditionalToolbar()
    : VXViewController(std::string("VXCompareAdditionalToolbar"))
{
}

void VXCompareAdditionalToolbar::loadView()
{
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kHeight));
    root->setWantsLayer(true);
    root->layer()->setBackgroundColor(gfx::Color::from255(50, 50, 54, 235));
    root->layer()->setCornerRadius(6);
    root->setIdentifier("compareToolbar");
    auto self = std::static_pointer_cast<VXCompareAdditionalToolbar>(shared_from_this());
    const double buttonWidth = (kWidth - 3 * 6) / 2;
    auto add = [&](const std::string& title, double x, void (VXCompareAdditionalToolbar::*action)(ui::Control&)) {
        auto button = std::make_shared<CompareModeButton>(ui::Rect(x, 5, buttonWidth, kHeight - 10),
                                                 VXSLocalization::localizedStringForKey(title, title));
        button->setIdentifier(title);
        const gfx::Image plate = activePlate(button->bounds().size);
        button->setPushedImage(plate);
        button->setDisabledImage(plate);
        button->setTarget(self, action);
        root->addSubview(button);
        return button;
    };
    curtainButton = add("Curtain", 6, &VXCompareAdditionalToolbar::showCurtainSender);
    verticalModeButton = add("Side by Side", 12 + buttonWidth, &VXCompareAdditionalToolbar::showVerticalModeSender);
    setView(root);
}

void VXCompareAdditionalToolbar::viewWillAppear()
{
    VXViewController::viewWillAppear();
    update();
}

void VXCompareAdditionalToolbar::update()
{
    view();
    auto curtain = curtainButton.lock();
    auto vertical = verticalModeButton.lock();
    if (!curtain || !vertical)
        return;
    if (vertical->isPushed() && !curtain->isPushed()) {
        if (auto d = delegate.lock())
            d->verticalModeDidClick(true);
        return;
    }
    curtain->setPushed(true);
    if (auto d = delegate.lock())
        d->curtainModeDidClick(true);
}

// Disabling a kit button releases it, so the sender is pressed again once disabled.
void VXCompareAdditionalToolbar::showCurtainSender(ui::Control& sender)
{
    auto button = dynamic_cast<VXButton*>(&sender);
    if (auto other = verticalModeButton.lock()) {
        other->setPushed(false);
        other->setEnabled(true);
    }
    sender.setEnabled(false);
    if (button)
        button->setPushed(true);
    if (auto d = delegate.lock())
        d->curtainModeDidClick(button && button->isPushed());
}

void VXCompareAdditionalToolbar::showVerticalModeSender(ui::Control& sender)
{
    auto button = dynamic_cast<VXButton*>(&sender);
    if (auto other = curtainButton.lock()) {
        other->setPushed(false);
        other->setEnabled(true);
    }
    sender.setEnabled(false);
    if (button)
        button->setPushed(true);
    if (auto d = delegate.lock())
        d->verticalModeDidClick(button && button->isPushed());
}
