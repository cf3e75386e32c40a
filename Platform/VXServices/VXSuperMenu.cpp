#include "VXSuperMenu.h"

#include "GraphicsContext.h"
#include "Text.h"
#include "ToolTip.h"
#include "View.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinimumMenuWidth = 150;

// The rows of a shown menu. Holds its menu weakly: the menu owns the controller.
class VXSuperMenuRowsView : public ui::View {
public:
    VXSuperMenuRowsView(gfx::Rect frame, const std::shared_ptr<VXSuperMenu>& menu)
        : ui::View(frame)
        , m_menu(menu)
    {
    }

    void mouseDown(const ui::Event&) override {}

    void mouseUp(const ui::Event& event) override
    {
        auto menu = m_menu.lock();
        if (!menu)
            return;
        if (auto item = menu->itemAtPoint(convertPointFromView(event.locationInWindow(), nullptr)))
            menu->chooseItem(item);
    }

    void draw(const ui::Rect&, gfx::GraphicsContext& context) override
    {
        auto menu = m_menu.lock();
        if (!menu)
            return;
        auto settings = menu->settings();
        context.setFillColor(settings->color);
        context.fillRect(bounds());
        auto highlighted = menu->highlightedItem();
        for (const auto& item : menu->items()) {
            auto row = menu->rectOfItem(item);
            auto super = std::dynamic_pointer_cast<VXSuperMenuItem>(item);
            auto itemSettings = super && super->settings() ? super->settings() : settings->menuItemSettings;
            if ((super && super->isSeparator()) || item->isSeparatorItem()) {
                context.setFillColor(itemSettings->separatorColor);
                double line = itemSettings->separatorLineWidth;
                context.fillRect(gfx::Rect(row.x(), row.midY() - line / 2, row.width(), line));
                continue;
            }
            if (item->isHidden() || row.height() <= 0)
                continue;
            const bool lit = item == highlighted && item->isEnabled();
            if (lit) {
                context.setFillColor(itemSettings->selectionColor);
                context.fillRect(row);
            }
            if (!super || super->className() == VXSuperMenuItem::kClassName || !super->view())
                drawPlainRow(context, *item, super.get(), *itemSettings, row, lit);
        }
    }

    // A plain row: its picture (the highlight or on-state picture when it has them), its
    // title, and for a chosen item without an on-state picture a tick in the left margin.
    static void drawPlainRow(gfx::GraphicsContext& context, const ui::MenuItem& item, const VXSuperMenuItem* super,
                             const VXSuperMenuItemSettings& settings, const gfx::Rect& row, bool lit)
    {
        const bool on = item.state() == ui::ControlState::On;
        const double alpha = item.isEnabled() ? 1.0 : settings.disabledStateAlpha;
        gfx::Color color = lit ? settings.highlightStateColor : on ? settings.onStateColor : settings.offStateColor;
        color = color.withAlpha(color.alpha() * alpha);
        gfx::TextStyle style;
        style.font = gfx::Font::systemFont(12);
        style.color = color;
        style.verticalAlignment = gfx::TextVerticalAlignment::Center;
        style.truncation = gfx::TextTruncation::Tail;
        double x = row.x() + settings.leftMargin;
        const gfx::Image* picture = &item.image();
        if (super && lit && !super->highlightStateImage().isEmpty())
            picture = &super->highlightStateImage();
        else if (super && on && !super->onStateImage().isEmpty())
            picture = &super->onStateImage();
        if (!picture->isEmpty()) {
            const double side = std::min(16.0, row.height() - 4);
            context.drawImage(*picture, gfx::Rect(x, row.midY() - side / 2, side, side), alpha);
            x += side + 6;
        } else if (on) {
            gfx::Text::draw(context, "\u2713", gfx::Rect(row.x() + 4, row.y(), std::max(0.0, settings.leftMargin - 4), row.height()),
                            style);
        }
        gfx::Text::draw(context, item.title(), gfx::Rect(x, row.y(), std::max(0.0, row.maxX() - settings.rightMargin - x), row.height()),
                        style);
    }

private:
    std::weak_ptr<VXSuperMenu> m_menu;
};

bool isSeparatorRow(const ui::MenuItem& item)
{
    auto super = dynamic_cast<const VXSuperMenuItem*>(&item);
    return item.isSeparatorItem() || (super && super->isSeparator());
}

} // namespace

VXSuperMenu::VXSuperMenu(std::string title)
    : ui::Menu(std::move(title))
    , m_settings(VXSuperMenuSettings::defaultSettings())
{
}

VXSuperMenu::~VXSuperMenu()
{
    if (m_mouseMoveMonitor)
        ui::Application::shared()->removeMonitor(m_mouseMoveMonitor);
}

void VXSuperMenu::setSettings(const std::shared_ptr<VXSuperMenuSettings>& settings)
{
    m_settings = settings ? settings : VXSuperMenuSettings::defaultSettings();
    if (!m_settings->menuItemSettings)
        m_settings->menuItemSettings = VXSuperMenuItemSettings::defaultSettings();
}

double VXSuperMenu::rowHeight(const ui::MenuItem& item) const
{
    auto super = dynamic_cast<const VXSuperMenuItem*>(&item);
    auto settings = super && super->settings() ? super->settings() : m_settings->menuItemSettings;
    if (item.isHidden())
        return 0;
    return isSeparatorRow(item) ? settings->separatorHeight : settings->itemHeight;
}

gfx::Size VXSuperMenu::contentSize() const
{
    double height = m_settings->topMargin + m_settings->bottomMargin;
    double width = kMinimumMenuWidth;
    for (const auto& item : items()) {
        height += rowHeight(*item);
        // Plain rows are as wide as their titles need (a picture adds its width).
        auto super = std::dynamic_pointer_cast<VXSuperMenuItem>(item);
        if (item->isHidden() || item->isSeparatorItem() || (super && (super->isSeparator() || (super->view() && super->className() != VXSuperMenuItem::kClassName))))
            continue;
        auto settings = super && super->settings() ? super->settings() : m_settings->menuItemSettings;
        double needed = settings->leftMargin + settings->rightMargin + std::ceil(gfx::Text::measure(item->title(), gfx::Font::systemFont(12)).width);
        if (!item->image().isEmpty())
            needed += 22;
        width = std::max(width, needed);
    }
    return gfx::Size(width, height);
}

gfx::Rect VXSuperMenu::rectOfItem(const ui::MenuItemPtr& item)
{
    // Rows run downwards from the top margin (y-up coordinates).
    auto size = contentSize();
    double top = size.height - m_settings->topMargin;
    for (const auto& candidate : items()) {
        double h = rowHeight(*candidate);
        if (candidate == item)
            return gfx::Rect(0, top - h, size.width, h);
        top -= h;
    }
    return {};
}

ui::MenuItemPtr VXSuperMenu::itemAtPoint(gfx::Point point)
{
    for (const auto& item : items()) {
        auto row = rectOfItem(item);
        if (row.height() > 0 && row.contains(point) && !isSeparatorRow(*item))
            return item;
    }
    return nullptr;
}

ui::ViewControllerPtr VXSuperMenu::contentController()
{
    if (!m_contentController) {
        m_contentController = std::make_shared<ui::ViewController>();
        m_contentController->setView(std::make_shared<VXSuperMenuRowsView>(gfx::Rect({ 0, 0 }, contentSize()), self<VXSuperMenu>()));
    }
    return m_contentController;
}

std::shared_ptr<VXSuperPopoverController> VXSuperMenu::popoverControllerForSender(const ui::ViewPtr& sender)
{
    return std::make_shared<VXSuperPopoverController>(contentController(), sender ? sender->window() : nullptr);
}

ui::Application::MonitorToken VXSuperMenu::mouseMoveMonitor()
{
    std::weak_ptr<VXSuperMenu> weak = self<VXSuperMenu>();
    return ui::Application::shared()->addLocalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::MouseMoved), [weak](const ui::EventPtr& event) -> ui::EventPtr {
            auto menu = weak.lock();
            if (!menu || !menu->isShown())
                return event;
            auto view = menu->contentController()->view();
            if (event->window() == view->window()) {
                auto item = menu->itemAtPoint(view->convertPointFromView(event->locationInWindow(), nullptr));
                menu->setHighlightedItem(item);
                // The row under the pointer lends its tip to the rows, a disabled one as well:
                // its tip may say why it cannot be chosen. The window shows it as it handles
                // this move.
                ui::ToolTip::setToolTip(*view, item ? item->toolTip() : std::string());
            }
            return event;
        });
}

void VXSuperMenu::show(const ui::ViewPtr& sender)
{
    show(sender, nullptr);
}

void VXSuperMenu::show(const ui::ViewPtr& sender, const ui::EventPtr& event)
{
    if (!sender || isShown())
        return;
    // Items are rebuilt first, then validated.
    if (auto d = delegate())
        d->menuNeedsUpdate(*this);
    update();
    auto content = contentController();
    content->view()->setFrame(gfx::Rect({ 0, 0 }, contentSize()));
    layoutRows();
    m_popoverController = popoverControllerForSender(sender);
    if (!m_popoverController)
        return;
    auto c = m_popoverController;
    c->setArrowSize(m_settings->arrowSize);
    c->setCornerRadius(m_settings->cornerRadius);
    c->setBorderColor(m_settings->borderColor);
    c->setBorderWidth(m_settings->borderWidth);
    c->setColor(m_settings->color);
    c->setShadowSettings(m_settings->shadowSettings);
    c->setBlurBackground(m_settings->blurBackground);
    c->setContentEdgeInsets(m_settings->contentEdgeInsets);
    c->setPopoverOffsetsFromPositionView(m_settings->popoverOffsetsFromPositionView);
    c->setPopoverOffset(m_settings->popoverOffset);
    std::weak_ptr<VXSuperMenu> weak = self<VXSuperMenu>();
    c->setCloseCallback([weak] {
        if (auto menu = weak.lock())
            menu->popoverDidClose();
    });
    if (auto d = delegate())
        d->menuWillOpen(*this);
    m_mouseMoveMonitor = mouseMoveMonitor();
    c->presentPopoverFromRect(sender->bounds(), sender, event, VXSuperPopoverArrowDirectionDown, true);
}

void VXSuperMenu::layoutRows()
{
    auto view = contentController()->view();
    auto subviews = view->subviews();
    for (const auto& subview : subviews)
        subview->removeFromSuperview();
    for (const auto& item : items()) {
        auto super = std::dynamic_pointer_cast<VXSuperMenuItem>(item);
        if (!super || !super->view() || super->className() == VXSuperMenuItem::kClassName || item->isHidden())
            continue;
        super->view()->setFrame(rectOfItem(item));
        view->addSubview(super->view());
    }
}

void VXSuperMenu::hideAll()
{
    if (m_popoverController)
        m_popoverController->closePopover(nullptr);
}

void VXSuperMenu::popoverDidClose()
{
    if (m_mouseMoveMonitor) {
        ui::Application::shared()->removeMonitor(m_mouseMoveMonitor);
        m_mouseMoveMonitor.reset();
    }
    m_highlighted.reset();
    auto keep = self<VXSuperMenu>();
    if (auto d = delegate())
        d->menuDidClose(*this);
    if (m_closeCallback)
        m_closeCallback();
}

void VXSuperMenu::chooseItem(const ui::MenuItemPtr& item)
{
    if (!item || isSeparatorRow(*item) || !item->isEnabled())
        return;
    auto keep = self<VXSuperMenu>();
    hideAll();
    item->performAction();
}
