#include "VXSuperMenu.h"

#include "GraphicsContext.h"
#include "Modal/MenuKeys.h"
#include "RunLoop.h"
#include "Screen.h"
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

    // A press highlights its row and opens the row's submenu at once; the release chooses.
    void mouseDown(const ui::Event& event) override
    {
        auto menu = m_menu.lock();
        if (!menu)
            return;
        auto item = menu->itemAtPoint(convertPointFromView(event.locationInWindow(), nullptr));
        if (!item)
            return;
        menu->setHighlightedItem(item);
        if (item->hasSubmenu())
            menu->openSubmenuOfItem(item, false);
    }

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
            if (item->hasSubmenu())
                drawSubmenuArrow(context, *item, *itemSettings, row, lit);
        }
    }

    // The arrow at the right end of a row that opens a submenu.
    static void drawSubmenuArrow(gfx::GraphicsContext& context, const ui::MenuItem& item,
                                 const VXSuperMenuItemSettings& settings, const gfx::Rect& row, bool lit)
    {
        gfx::Color color = lit ? settings.highlightStateColor : settings.offStateColor;
        if (!item.isEnabled())
            color = color.withAlpha(color.alpha() * settings.disabledStateAlpha);
        gfx::TextStyle style;
        style.font = gfx::Font::systemFont(12);
        style.color = color;
        style.alignment = gfx::TextAlignment::Right;
        style.verticalAlignment = gfx::TextVerticalAlignment::Center;
        gfx::Text::draw(context, "\u25B8", gfx::Rect(row.maxX() - 20, row.y(), 12, row.height()), style);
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

// The distance the popover keeps from its anchor.
constexpr double kPopoverGap = 8;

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
    if (m_keyMonitor)
        ui::Application::shared()->removeMonitor(m_keyMonitor);
    cancelRest();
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
                // While a submenu is open its row stays lit: the pointer on its way over to the
                // submenu crosses other rows. A rest on another row lights that one instead.
                if (!menu->m_openSubmenu || !menu->m_openSubmenu->isShown())
                    menu->setHighlightedItem(item);
                // Every move starts the rest over: a submenu opens, or another row's closes,
                // only once the pointer stops on a row, not while it travels across them.
                menu->scheduleRest();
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
    if (!preparePopover(sender))
        return;
    // Installed ahead of the popover's own monitor, so that Escape in a submenu closes only
    // that submenu.
    if (m_keyMonitor)
        ui::Application::shared()->removeMonitor(m_keyMonitor);
    std::weak_ptr<VXSuperMenu> weak = self<VXSuperMenu>();
    m_keyMonitor = ui::Application::shared()->addLocalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::KeyDown), [weak](const ui::EventPtr& event) -> ui::EventPtr {
            auto menu = weak.lock();
            if (!menu || !menu->isShown())
                return event;
            return menu->handleMenuKey(*event) ? nullptr : event;
        });
    m_popoverController->presentPopoverFromRect(sender->bounds(), sender, event, VXSuperPopoverArrowDirectionDown, true);
}

bool VXSuperMenu::preparePopover(const ui::ViewPtr& sender)
{
    // Items are rebuilt first, then validated.
    if (auto d = delegate())
        d->menuNeedsUpdate(*this);
    update();
    auto content = contentController();
    content->view()->setFrame(gfx::Rect({ 0, 0 }, contentSize()));
    layoutRows();
    m_highlighted.reset();
    m_popoverController = popoverControllerForSender(sender);
    if (!m_popoverController)
        return false;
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
    if (m_mouseMoveMonitor)
        ui::Application::shared()->removeMonitor(m_mouseMoveMonitor);
    m_mouseMoveMonitor = mouseMoveMonitor();
    return true;
}

std::shared_ptr<VXSuperMenu> VXSuperMenu::styledSubmenuOf(const ui::MenuItemPtr& item)
{
    return item ? std::dynamic_pointer_cast<VXSuperMenu>(item->submenu()) : nullptr;
}

std::shared_ptr<VXSuperMenu> VXSuperMenu::rootMenu()
{
    auto menu = self<VXSuperMenu>();
    while (auto opening = menu->openingMenu())
        menu = opening;
    return menu;
}

void VXSuperMenu::openSubmenuOfItem(const ui::MenuItemPtr& item, bool highlightFirst)
{
    auto child = styledSubmenuOf(item);
    if (!child || !item->isEnabled() || item->isHidden() || item->menu().get() != this || !isShown())
        return;
    if (m_openSubmenu != child) {
        closeSubmenu();
        if (child->isShown())
            child->hideAll();
        auto rows = contentController()->view();
        auto window = rows->window();
        if (!window || !child->preparePopover(rows))
            return;
        // The submenu is the chain's: it closes with its menu and takes no press for one
        // outside itself.
        child->m_popoverController->setClosesWhenPopoverResignsKey(false);
        child->m_openingMenu = self<VXSuperMenu>();
        m_openSubmenu = child;
        m_openSubmenuItem = item;
        // Beside the row, its first row level with it.
        const gfx::Rect row = rectOfItem(item);
        const gfx::Size size = child->contentSize();
        const double top = row.maxY() + child->settings()->topMargin;
        const gfx::Rect anchor(row.x(), top - size.height, row.width(), size.height);
        // To the right unless that leaves the screen or the window the menus belong to and
        // the left has room.
        gfx::Rect area = ui::Screen::main().visibleFrame();
        auto root = rootMenu();
        auto owner = root->m_popoverController ? root->m_popoverController->ownerWindow() : nullptr;
        if (owner)
            area = area.isEmpty() ? owner->frame() : area.intersection(owner->frame());
        const gfx::Rect onScreen = window->convertRectToScreen(rows->convertRectToView(anchor, nullptr));
        int direction = VXSuperPopoverArrowDirectionRight;
        if (!area.isEmpty() && onScreen.maxX() + kPopoverGap + size.width > area.maxX()
            && onScreen.minX() - kPopoverGap - size.width >= area.minX())
            direction = VXSuperPopoverArrowDirectionLeft;
        child->m_popoverController->presentPopoverFromRect(anchor, rows, nullptr, direction, true);
        if (!child->isShown()) {
            m_openSubmenu.reset();
            m_openSubmenuItem.reset();
            child->m_openingMenu.reset();
            return;
        }
    }
    if (highlightFirst && !child->highlightedItem())
        child->moveHighlight(1);
}

void VXSuperMenu::closeSubmenu()
{
    auto child = std::move(m_openSubmenu);
    m_openSubmenu.reset();
    m_openSubmenuItem.reset();
    if (!child)
        return;
    child->hideAll();
    child->m_openingMenu.reset();
    // Keys go back to this menu.
    if (auto popover = m_popoverController ? m_popoverController->popover() : nullptr)
        if (auto window = popover->popoverWindow(); window && window->isVisible())
            window->makeKeyWindow();
}

void VXSuperMenu::setHighlightedItem(const ui::MenuItemPtr& item)
{
    if (item == m_highlighted.lock())
        return;
    m_highlighted = item;
    redrawRows();
}

void VXSuperMenu::redrawRows()
{
    if (m_contentController && m_contentController->isViewLoaded())
        m_contentController->view()->setNeedsDisplay(true);
}

void VXSuperMenu::moveHighlight(int direction)
{
    const auto& list = items();
    const int n = static_cast<int>(list.size());
    if (n == 0)
        return;
    auto current = m_highlighted.lock();
    int i = -1;
    for (int k = 0; k < n; ++k)
        if (list[static_cast<size_t>(k)] == current)
            i = k;
    for (int step = 0; step < n; ++step) {
        i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
        const auto& candidate = list[static_cast<size_t>(i)];
        if (!isSeparatorRow(*candidate) && !candidate->isHidden() && candidate->isEnabled()) {
            setHighlightedItem(candidate);
            return;
        }
    }
}

void VXSuperMenu::scheduleRest()
{
    cancelRest();
    std::weak_ptr<VXSuperMenu> weak = self<VXSuperMenu>();
    m_restTimer = base::RunLoop::main().scheduleAfter(kSubmenuRestDelay, [weak] {
        if (auto menu = weak.lock()) {
            menu->m_restTimer = 0;
            menu->pointerRested();
        }
    });
}

void VXSuperMenu::cancelRest()
{
    if (m_restTimer)
        base::RunLoop::main().cancel(m_restTimer);
    m_restTimer = 0;
}

void VXSuperMenu::pointerRested()
{
    if (!isShown())
        return;
    auto view = contentController()->view();
    auto window = view->window();
    if (!window)
        return;
    // Only a rest on a row counts: the pointer may have gone on into the submenu.
    const gfx::Point at = view->convertPointFromView(window->convertPointFromScreen(ui::Event::mouseLocation()), nullptr);
    auto item = itemAtPoint(at);
    if (!item)
        return;
    setHighlightedItem(item);
    if (item->hasSubmenu() && styledSubmenuOf(item) && item->isEnabled())
        openSubmenuOfItem(item, false);
    else
        closeSubmenu();
}

bool VXSuperMenu::handleMenuKey(const ui::Event& event)
{
    const ui::MenuKey key = ui::menuKeyFor(event, false);
    if (key == ui::MenuKey::None)
        return false;
    auto keep = self<VXSuperMenu>();
    // The innermost open menu of the chain takes the key.
    auto menu = keep;
    while (menu->m_openSubmenu && menu->m_openSubmenu->isShown())
        menu = menu->m_openSubmenu;
    auto item = menu->highlightedItem();
    switch (key) {
    case ui::MenuKey::Up:
        menu->moveHighlight(-1);
        break;
    case ui::MenuKey::Down:
        menu->moveHighlight(1);
        break;
    case ui::MenuKey::Right:
        if (item && styledSubmenuOf(item))
            menu->openSubmenuOfItem(item, true);
        break;
    case ui::MenuKey::Left:
        if (auto opening = menu->openingMenu())
            opening->closeSubmenu();
        break;
    case ui::MenuKey::Choose:
        if (item && styledSubmenuOf(item))
            menu->openSubmenuOfItem(item, true);
        else if (item)
            menu->chooseItem(item);
        break;
    case ui::MenuKey::Cancel:
        if (auto opening = menu->openingMenu())
            opening->closeSubmenu();
        else
            menu->hideAll();
        break;
    case ui::MenuKey::None:
        break;
    }
    return true;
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
    closeSubmenu();
    if (m_popoverController)
        m_popoverController->closePopover(nullptr);
}

void VXSuperMenu::popoverDidClose()
{
    auto keep = self<VXSuperMenu>();
    closeSubmenu();
    cancelRest();
    if (m_mouseMoveMonitor) {
        ui::Application::shared()->removeMonitor(m_mouseMoveMonitor);
        m_mouseMoveMonitor.reset();
    }
    if (m_keyMonitor) {
        ui::Application::shared()->removeMonitor(m_keyMonitor);
        m_keyMonitor.reset();
    }
    if (auto opening = m_openingMenu.lock()) {
        if (opening->m_openSubmenu.get() == this) {
            opening->m_openSubmenu.reset();
            opening->m_openSubmenuItem.reset();
        }
    }
    m_openingMenu.reset();
    m_highlighted.reset();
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
    if (styledSubmenuOf(item)) {
        openSubmenuOfItem(item, false);
        return;
    }
    auto root = rootMenu();
    if (root != keep) {
        // The menus that lead to the item stay open while it runs: its action may read
        // them (the row that opened the submenu names what it acts on).
        item->performAction();
        root->hideAll();
        return;
    }
    hideAll();
    item->performAction();
}
