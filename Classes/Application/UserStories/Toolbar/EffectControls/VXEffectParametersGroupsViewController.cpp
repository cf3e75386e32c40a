#include "VXEffectParametersGroupsViewController.h"

#include "Common/QWCommon.h"
#include "NotificationCenter.h"
#include "VXContinuousParamViewController.h"
#include "VXCoreNotifications.h"
#include "VXEffectControlsInterfaces.h"
#include "VXParamViewControllersFactory.h"
#include "VXSLocalization.h"
#include "VXSuperMenuItem.h"

#include <algorithm>

// --- Shared part

VXEffectParametersGroupsRowController::VXEffectParametersGroupsRowController(std::string interfaceName,
                                                                             double chooserHeight)
    : ui::ViewController(std::move(interfaceName))
    , m_chooserHeight(chooserHeight)
{
    VXEffectControlsInterfaces::registerInterfaces();
}

VXEffectParametersGroupsRowController::~VXEffectParametersGroupsRowController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

VXEffectParameterGroupPtr VXEffectParametersGroupsRowController::selectedGroup() const
{
    size_t index = selectedGroupIndex();
    return index < m_groups.size() ? m_groups[index] : nullptr;
}

VXParamViewControllerPtr VXEffectParametersGroupsRowController::controllerForChild(size_t index,
                                                                                  const VXSOutlineItem& item)
{
    auto group = selectedGroup();
    if (item || !group || index >= group->parameters.size())
        return nullptr;
    return VXParamViewControllersFactory::controllerForParameter(group->parameters[index]);
}

ui::Size VXEffectParametersGroupsRowController::sizeForItem(const VXSOutlineItem& item)
{
    ui::Size size;
    auto group = selectedGroup();
    if (item || !group)
        return size;
    for (size_t i = 0; i < group->parameters.size(); ++i) {
        if (auto control = controllerForChild(i, nullptr)) {
            ui::Size s = control->preferredContentSize();
            size.width = std::max(size.width, s.width);
            size.height += s.height;
        }
    }
    return size;
}

ui::Size VXEffectParametersGroupsRowController::preferredContentSize()
{
    return { 250, m_chooserHeight + sizeForItem(nullptr).height };
}

void VXEffectParametersGroupsRowController::viewDidLoad()
{
    if (m_effect)
        base::NotificationCenter::defaultCenter().addObserver(
            this, kVXEffectResetParams, m_effect, [this](const base::Notification& n) { effectDidReset(n); });
    configure();
}

void VXEffectParametersGroupsRowController::reloadRows()
{
    if (!m_outlineView)
        return;
    auto self = std::static_pointer_cast<VXEffectParametersGroupsRowController>(shared_from_this());
    m_outlineView->setDataSource(self);
    m_outlineView->setDelegate(self);
    m_outlineView->setScrollingEnabled(false);
    m_outlineView->reloadData();
    double width = isViewLoaded() ? view()->frame().width() : 250;
    m_outlineView->setFrame(ui::Rect(0, m_chooserHeight, width, m_outlineView->contentHeight()));
    if (isViewLoaded()) {
        ui::Rect frame = view()->frame();
        view()->setFrameSize({ frame.width(), m_chooserHeight + m_outlineView->contentHeight() });
    }
}

size_t VXEffectParametersGroupsRowController::outlineViewNumberOfChildrenOfItem(VXSOutlineView&,
                                                                                 const VXSOutlineItem& item)
{
    auto group = selectedGroup();
    return item || !group ? 0 : group->parameters.size();
}

VXSOutlineItem VXEffectParametersGroupsRowController::outlineViewChildOfItem(VXSOutlineView&, size_t index,
                                                                             const VXSOutlineItem& item)
{
    return controllerForChild(index, item);
}

ui::ViewPtr VXEffectParametersGroupsRowController::outlineViewViewForItem(VXSOutlineView&, const VXSOutlineItem& item)
{
    auto control = std::dynamic_pointer_cast<ui::ViewController>(item);
    return control ? control->view() : nullptr;
}

// --- Tabs

VXEffectParametersTabGroupsViewController::VXEffectParametersTabGroupsViewController()
    : VXEffectParametersGroupsRowController("VXEffectParametersTabGroupsViewController", 33)
{
}

void VXEffectParametersTabGroupsViewController::setGroups(const std::vector<VXEffectParameterGroupPtr>& groups)
{
    if (groups == this->groups())
        return;
    setGroupsValue(groups);
    if (isViewLoaded())
        configure();
}

size_t VXEffectParametersTabGroupsViewController::defaultGroupIndex() const
{
    const auto& all = groups();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] && all[i]->selectedByDefault)
            return i;
    return 0;
}

size_t VXEffectParametersTabGroupsViewController::selectedGroupIndex() const
{
    auto control = segmentedControl();
    if (!control || control->selectedSegment() < 0)
        return defaultGroupIndex();
    return size_t(control->selectedSegment());
}

void VXEffectParametersTabGroupsViewController::configure()
{
    if (auto control = segmentedControl()) {
        const auto& all = groups();
        control->setSegmentCount(int(all.size()));
        for (size_t i = 0; i < all.size(); ++i)
            control->setLabel(VXSLocalization::localizedStringForKey(all[i] ? all[i]->name : "", ""), int(i));
        std::weak_ptr<VXEffectParametersTabGroupsViewController> weak =
            std::static_pointer_cast<VXEffectParametersTabGroupsViewController>(shared_from_this());
        control->onAction = [weak](ui::Control& sender) {
            if (auto self = weak.lock())
                self->onChangeSelectedSegment(sender);
        };
        if (!all.empty())
            control->setSelectedSegment(int(defaultGroupIndex()));
    }
    reloadRows();
}

void VXEffectParametersTabGroupsViewController::onChangeSelectedSegment(ui::Control&)
{
    reloadRows();
}

void VXEffectParametersTabGroupsViewController::effectDidReset(const base::Notification&)
{
    configure();
}

bool VXEffectParametersTabGroupsViewController::outlineViewPassDragEventsToSuperview(VXSOutlineView&,
                                                                                    const VXSOutlineItem& item)
{
    // Sliders keep their drags; everything else hands them on.
    return !item || typeid(*item) != typeid(VXContinuousParamViewController);
}

// --- Pop-up

VXEffectParametersPopupMenuGroupsViewController::VXEffectParametersPopupMenuGroupsViewController()
    : VXEffectParametersGroupsRowController("VXEffectParametersPopupMenuGroupsViewController", 30)
{
}

void VXEffectParametersPopupMenuGroupsViewController::setGroups(const std::vector<VXEffectParameterGroupPtr>& groups)
{
    if (groups == this->groups())
        return;
    setGroupsValue(groups);
    m_menu = nullptr;
    if (isViewLoaded())
        configure();
}

void VXEffectParametersPopupMenuGroupsViewController::setGroupsMenuTitle(const std::string& title)
{
    if (title == m_groupsMenuTitle)
        return;
    m_groupsMenuTitle = title;
    if (isViewLoaded())
        configure();
}

size_t VXEffectParametersPopupMenuGroupsViewController::selectedGroupIndex() const
{
    auto d = delegate();
    if (!d)
        return 0;
    return d->popupMenuGroupsViewControllerSelectedTabIndex(
        const_cast<VXEffectParametersPopupMenuGroupsViewController&>(*this));
}

void VXEffectParametersPopupMenuGroupsViewController::setSelectedGroupIndex(size_t index)
{
    if (index != selectedGroupIndex())
        if (auto d = delegate())
            d->popupMenuGroupsViewControllerDidSelectGroup(*this, index);
    if (m_menu) {
        const auto& items = m_menu->items();
        for (size_t i = 0; i < items.size(); ++i)
            items[i]->setState(i == index ? ui::ControlState::On : ui::ControlState::Off);
    }
}

void VXEffectParametersPopupMenuGroupsViewController::configure()
{
    auto group = selectedGroup();
    if (m_button)
        m_button->setTitle(group ? group->name : "");
    if (m_menuLabel)
        m_menuLabel->setStringValue(m_groupsMenuTitle + ":");
    if (m_button) {
        std::weak_ptr<VXEffectParametersPopupMenuGroupsViewController> weak =
            std::static_pointer_cast<VXEffectParametersPopupMenuGroupsViewController>(shared_from_this());
        m_button->onAction = [weak](ui::Control& sender) {
            if (auto self = weak.lock())
                self->groupSelectionButonClick(sender);
        };
    }
    reloadRows();
}

std::shared_ptr<VXSuperMenu> VXEffectParametersPopupMenuGroupsViewController::groupSelectionMenu()
{
    if (m_menu)
        return m_menu;
    m_menu = std::make_shared<VXSuperMenu>();
    QWCommon::setupMenuWithBrightStyle(m_menu);
    std::weak_ptr<VXEffectParametersPopupMenuGroupsViewController> weak =
        std::static_pointer_cast<VXEffectParametersPopupMenuGroupsViewController>(shared_from_this());
    m_menu->setCloseCallback([weak] {
        if (auto self = weak.lock(); self && self->m_button)
            self->m_button->setPushed(false);
    });
    size_t selected = selectedGroupIndex();
    const auto& all = groups();
    for (size_t i = 0; i < all.size(); ++i) {
        auto item = std::make_shared<VXSuperMenuItem>(all[i] ? all[i]->name : "", "groupSelected:");
        item->onAction = [weak](ui::MenuItem& sender) {
            if (auto self = weak.lock())
                self->groupSelected(sender);
        };
        item->setState(i == selected ? ui::ControlState::On : ui::ControlState::Off);
        m_menu->addItem(item);
    }
    return m_menu;
}

void VXEffectParametersPopupMenuGroupsViewController::groupSelectionButonClick(ui::Control&)
{
    if (m_button && m_button->isPushed())
        groupSelectionMenu()->show(m_button);
}

void VXEffectParametersPopupMenuGroupsViewController::groupSelected(ui::MenuItem& item)
{
    auto menu = groupSelectionMenu();
    const auto& items = menu->items();
    auto found = std::find_if(items.begin(), items.end(), [&](const ui::MenuItemPtr& each) { return each.get() == &item; });
    if (found == items.end())
        return;
    setSelectedGroupIndex(size_t(found - items.begin()));
    configure();
}

void VXEffectParametersPopupMenuGroupsViewController::effectDidReset(const base::Notification&)
{
    setSelectedGroupIndex(0);
    configure();
}
