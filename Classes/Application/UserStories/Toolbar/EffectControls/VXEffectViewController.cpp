#include "VXEffectViewController.h"

#include "Log.h"
#include "NotificationCenter.h"
#include "VXCoreNotifications.h"
#include "VXContinuousParamViewController.h"
#include "VXEffectControlsInterfaces.h"
#include "VXEffectParametersPresetsViewController.h"
#include "VXHistoryManager.h"
#include "VXParamHeaderViewController.h"
#include "VXParamViewControllersFactory.h"
#include "VXSNotification.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

namespace {

const std::string kBWChannelsEffect = "KAVOBWChannelsEffect";
const std::string kSelectedGroup = "SelectedGroup";

ui::Size preferredSizeOf(const ui::ViewControllerPtr& controller)
{
    if (auto sized = std::dynamic_pointer_cast<VXPreferredContentSizeProtocol>(controller))
        return sized->preferredContentSize();
    return {};
}

} // namespace

VXEffectViewController::VXEffectViewController()
    : VXViewController("VXEffectViewController")
{
    VXEffectControlsInterfaces::registerInterfaces();
}

VXEffectViewController::VXEffectViewController(std::string interfaceName)
    : VXViewController(std::move(interfaceName))
{
    VXEffectControlsInterfaces::registerInterfaces();
}

VXEffectViewController::~VXEffectViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXEffectViewController::setEffect(const std::shared_ptr<VXImageEffectProtocol>& effect)
{
    if (effect == m_effect)
        return;
    stopObservingNotificationsFromEffect(m_effect);
    m_effect = effect;
    observeNotificationsFromEffect(effect);
    configureEffectItems();
}

void VXEffectViewController::observeNotificationsFromEffect(const std::shared_ptr<VXImageEffectProtocol>& effect)
{
    if (!effect)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, kVXEffectParameterDidChange, effect,
                       [this](const base::Notification& n) { effectParameterDidChange(n); });
    center.addObserver(this, kVXEffectResetParams, effect, [this](const base::Notification& n) { effectDidResetParams(n); });
}

void VXEffectViewController::stopObservingNotificationsFromEffect(const std::shared_ptr<VXImageEffectProtocol>& effect)
{
    if (!effect)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this, kVXEffectParameterDidChange, effect);
    center.removeObserver(this, kVXEffectResetParams, effect);
}

void VXEffectViewController::configureEffectItems()
{
    std::vector<EffectItem> items;
    if (auto e = m_effect) {
        bool bw = e->identifier() == kBWChannelsEffect;
        if (!e->name().empty())
            items.push_back({ ItemKind::Name, e->name(), nullptr });
        if (e->hasPresets() && !bw)
            items.push_back({ ItemKind::Presets, {}, nullptr });
        if (!e->tabGroups().empty() && !bw)
            items.push_back({ ItemKind::TabGroups, {}, nullptr });
        if (!e->popupMenuGroups().empty())
            items.push_back({ ItemKind::PopupMenuGroups, {}, nullptr });
        for (const auto& group : e->groups()) {
            if (!group)
                continue;
            items.push_back({ ItemKind::Name, group->name, nullptr });
            for (const auto& p : group->parameters)
                if (p)
                    items.push_back({ ItemKind::Parameter, {}, p });
        }
        for (const auto& p : e->ungrouppedParameters())
            if (p)
                items.push_back({ ItemKind::Parameter, {}, p });
    }
    m_effectItems = std::move(items);
    configureOutlineView();
    m_headers.clear();
}

void VXEffectViewController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    configureOutlineView();
}

void VXEffectViewController::configureOutlineView()
{
    if (!m_outlineView)
        return;
    m_rootRows.clear();
    m_childRows.clear();
    for (size_t i = 0; i < m_effectItems.size(); ++i)
        m_rootRows.push_back(controllerForChild(i, nullptr));
    auto self = std::static_pointer_cast<VXEffectViewController>(shared_from_this());
    m_outlineView->setOutlineDataSource(self);
    m_outlineView->setOutlineDelegate(self);
    m_outlineView->reloadData();
    m_outlineView->expandItem(nullptr, true);
    // The height follows the rows; the size query also evaluates every condition again
    // now that the controls exist.
    double height = preferredContentSize().height;
    if (isViewLoaded()) {
        auto root = view();
        root->setFrameSize({ root->frame().width(), height });
        m_outlineView->setFrame(ui::Rect(0, 0, root->frame().width(), height));
    }
}

ui::ViewControllerPtr VXEffectViewController::controllerForChild(size_t index, const ui::OutlineItem& item)
{
    if (!item) {
        if (index >= m_effectItems.size())
            return nullptr;
        const EffectItem& entry = m_effectItems[index];
        switch (entry.kind) {
        case ItemKind::Name: {
            auto header = std::make_shared<VXEffectHeaderViewController>();
            header->setName(entry.name);
            return header;
        }
        case ItemKind::Presets: {
            auto presets = std::make_shared<VXEffectParametersPresetsViewController>();
            presets->setEffect(m_effect);
            return presets;
        }
        case ItemKind::TabGroups: {
            auto tabs = std::make_shared<VXEffectParametersTabGroupsViewController>();
            tabs->setGroups(m_effect->tabGroups());
            tabs->setEffect(m_effect);
            return tabs;
        }
        case ItemKind::PopupMenuGroups: {
            auto popup = std::make_shared<VXEffectParametersPopupMenuGroupsViewController>();
            popup->setGroups(m_effect->popupMenuGroups());
            popup->setEffect(m_effect);
            popup->setGroupsMenuTitle(m_effect->groupsPopupMenuName());
            popup->setDelegate(std::static_pointer_cast<VXEffectViewController>(shared_from_this()));
            return popup;
        }
        case ItemKind::Parameter: {
            auto header = VXParamHeaderViewController::headerWithParameter(entry.parameter);
            m_headers[entry.parameter->identifier()] = header;
            validateParameterHiddenCondition(entry.parameter);
            return header;
        }
        }
        return nullptr;
    }
    auto header = std::dynamic_pointer_cast<VXParamHeaderViewController>(item);
    if (!header || index != 0)
        return nullptr;
    auto control = VXParamViewControllersFactory::controllerForParameter(header->parameter());
    if (control)
        control->setMainModel(mainModel());
    if (auto continuous = std::dynamic_pointer_cast<VXContinuousParamViewController>(control))
        continuous->setTitleColumnWidth(sliderTitleColumnWidth());
    return control;
}

double VXEffectViewController::sliderTitleColumnWidth() const
{
    // Every slider row takes the column its panel's longest slider title needs.
    const gfx::Font font = VXContinuousParamViewController::titleFont();
    double width = 0;
    for (const EffectItem& entry : m_effectItems)
        if (entry.kind == ItemKind::Parameter && entry.parameter && entry.parameter->discreteValues().empty())
            width = std::max(width, VXSSliderView::titleWidthNeeded(entry.parameter->name(), font));
    return width;
}

ui::Size VXEffectViewController::preferredContentSizeForItem(const ui::OutlineItem& item)
{
    if (item) {
        if (std::dynamic_pointer_cast<VXParamHeaderViewController>(item))
            return preferredSizeOf(controllerForChild(0, item));
        return { 1, 0 };
    }
    ui::Size size;
    for (size_t i = 0; i < m_effectItems.size(); ++i) {
        auto row = controllerForChild(i, nullptr);
        if (!row)
            continue;
        ui::Size own = preferredSizeOf(row);
        ui::Size below = preferredContentSizeForItem(row);
        size.width += own.width + below.width;
        size.height += own.height + below.height;
    }
    return size;
}

ui::Size VXEffectViewController::preferredContentSize()
{
    double height = preferredContentSizeForItem(nullptr).height;
    return { 1, height > 0 ? height : 1 };
}

std::shared_ptr<VXConditionPredicate>
VXEffectViewController::conditionFor(const std::shared_ptr<VXEffectParameterProtocol>& parameter) const
{
    // Parsed conditions by text; a text that does not parse is logged once.
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<VXConditionPredicate>> parsed;
    const std::string& text = parameter->hiddenCondition();
    std::lock_guard<std::mutex> guard(lock);
    auto found = parsed.find(text);
    if (found != parsed.end())
        return found->second;
    std::string error;
    auto predicate = VXConditionPredicate::parse(text, &error);
    if (!predicate)
        VXLogWarning("hidden condition \"", text, "\" of parameter ", parameter->identifier(), " ignored: ", error);
    parsed[text] = predicate;
    return predicate;
}

bool VXEffectViewController::isParameterHidden(const std::shared_ptr<VXEffectParameterProtocol>& parameter) const
{
    if (!parameter || parameter->hiddenCondition().empty())
        return false;
    auto predicate = conditionFor(parameter);
    if (!predicate)
        return false;
    std::shared_ptr<VXImageEffectProtocol> effect = m_effect;
    return predicate->evaluate([effect](const std::string& keyPath) -> base::Value {
        if (!effect)
            return {};
        std::string key = keyPath;
        if (key.size() > 6 && key.compare(key.size() - 6, 6, ".value") == 0)
            key.erase(key.size() - 6);
        if (auto p = effect->parameterWithIdentifier(key))
            return base::Value(p->value());
        if (key == "identifier")
            return base::Value(effect->identifier());
        if (key == "name")
            return base::Value(effect->name());
        return {};
    });
}

void VXEffectViewController::validateParameterHiddenCondition(const std::shared_ptr<VXEffectParameterProtocol>& parameter)
{
    if (!parameter || parameter->hiddenCondition().empty())
        return;
    base::Value::Dictionary info;
    info[kVXParameterUserInfo] = base::Value(isParameterHidden(parameter));
    VXSNotification::mainThredPostNotificationName(VXEffectParamDisableNotificationName, parameter, base::Value(info));
}

void VXEffectViewController::effectParameterDidChange(const base::Notification& notification)
{
    auto changed = notification.userInfo[kVXChangedParameterUserInfoKey].asObject<VXEffectParameterProtocol>();
    if (!changed || changed->discreteValues().empty() || !m_effect)
        return;
    for (const auto& p : m_effect->parameters())
        if (p && m_headers.count(p->identifier()))
            validateParameterHiddenCondition(p);
}

std::shared_ptr<VXEffectParameterProtocol> VXEffectViewController::selectedGroupParameter() const
{
    if (!m_effect)
        return nullptr;
    for (const auto& p : m_effect->parameters())
        if (p && p->identifier() == kSelectedGroup)
            return p;
    return nullptr;
}

size_t VXEffectViewController::popupMenuGroupsViewControllerSelectedTabIndex(
    VXEffectParametersPopupMenuGroupsViewController&)
{
    auto p = selectedGroupParameter();
    if (!p)
        return 0;
    double value = p->value();
    if (!std::isfinite(value) || value < 0 || value > 1e9)
        return 0;
    return size_t(value); // truncation
}

void VXEffectViewController::popupMenuGroupsViewControllerDidSelectGroup(VXEffectParametersPopupMenuGroupsViewController&,
                                                                         size_t index)
{
    auto p = selectedGroupParameter();
    if (!p)
        return;
    auto history = m_effect ? m_effect->historyManager() : nullptr;
    bool wasDisabled = history && history->disableHistoryRegistration();
    if (history)
        history->setDisableHistoryRegistration(true);
    p->setValue(double(index));
    if (history)
        history->setDisableHistoryRegistration(wasDisabled);
}

// Outline

size_t VXEffectViewController::numberOfChildrenOfItem(ui::OutlineView&, const ui::OutlineItem& item)
{
    if (!item)
        return m_rootRows.size();
    return std::dynamic_pointer_cast<VXParamHeaderViewController>(item) ? 1 : 0;
}

ui::OutlineItem VXEffectViewController::childOfItem(ui::OutlineView&, size_t index, const ui::OutlineItem& item)
{
    if (!item)
        return index < m_rootRows.size() ? m_rootRows[index] : nullptr;
    auto& cached = m_childRows[item.get()];
    if (!cached)
        cached = controllerForChild(index, item);
    return cached;
}

ui::ViewPtr VXEffectViewController::viewForItem(ui::OutlineView&, const ui::OutlineItem& item)
{
    auto controller = std::dynamic_pointer_cast<ui::ViewController>(item);
    return controller ? controller->view() : nullptr;
}

std::optional<double> VXEffectViewController::heightOfRowByItem(ui::OutlineView&, const ui::OutlineItem& item)
{
    auto controller = std::dynamic_pointer_cast<ui::ViewController>(item);
    if (!controller)
        return 0.0;
    double h = preferredSizeOf(controller).height;
    if (h > 0)
        return h;
    return controller->isViewLoaded() ? controller->view()->bounds().height() : 0.0;
}
