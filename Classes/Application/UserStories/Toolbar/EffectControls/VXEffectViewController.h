#pragma once

#include "Common/VXViewController.h"
#include "VXConditionPredicate.h"
#include "VXEffectParametersGroupsViewController.h"
#include "VXImageEffectProtocol.h"
#include "VXPreferredContentSizeProtocol.h"
#include "Application/UserStories/Toolbar/Views/VXOutlineView.h"

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class VXParamHeaderViewController;

// The generic panel of one engine effect: a column of rows made from the effect's
// description: its name, its presets, its tab and pop-up groups, each group's name with
// its parameters, then the parameters in no group, each parameter with the control the
// factory picks. A parameter whose hidden condition holds has its control disabled; the
// conditions are evaluated again whenever a parameter with discrete values changes.
class VXEffectViewController : public VXViewController,
                               public ui::OutlineViewDataSource,
                               public ui::OutlineViewDelegate,
                               public VXEffectParametersPopupMenuGroupsViewControllerDelegate,
                               public VXPreferredContentSizeProtocol {
public:
    // One element of the item list.
    enum class ItemKind { Name, Presets, TabGroups, PopupMenuGroups, Parameter };
    struct EffectItem {
        ItemKind kind;
        std::string name;
        std::shared_ptr<VXEffectParameterProtocol> parameter;
    };

    VXEffectViewController();
    ~VXEffectViewController() override;
    // A panel of its own look: its root view comes from the interface of that name.
    explicit VXEffectViewController(std::string interfaceName);

    std::shared_ptr<VXImageEffectProtocol> effect() const { return m_effect; }
    void setEffect(const std::shared_ptr<VXImageEffectProtocol>& effect);
    std::shared_ptr<VXOutlineView> outlineView() const { return m_outlineView; }
    void setOutlineView(const std::shared_ptr<VXOutlineView>& view) { m_outlineView = view; }
    const std::vector<EffectItem>& effectItems() const { return m_effectItems; }
    // Parameter identifier -> the header row last made for it.
    const std::map<std::string, std::weak_ptr<VXParamHeaderViewController>>& headers() const { return m_headers; }

    void viewDidLoad() override;
    virtual void configureOutlineView();
    void configureEffectItems();
    void observeNotificationsFromEffect(const std::shared_ptr<VXImageEffectProtocol>& effect);
    void stopObservingNotificationsFromEffect(const std::shared_ptr<VXImageEffectProtocol>& effect);
    virtual void effectParameterDidChange(const base::Notification& notification);
    virtual void effectDidResetParams(const base::Notification&) {}
    // Evaluates the parameter's hidden condition and tells its controls. A condition that
    // does not parse is logged once and leaves the controls enabled.
    void validateParameterHiddenCondition(const std::shared_ptr<VXEffectParameterProtocol>& parameter);
    // Whether the parameter's hidden condition holds now (false without one or when it
    // does not parse).
    bool isParameterHidden(const std::shared_ptr<VXEffectParameterProtocol>& parameter) const;

    // A new row controller for the root's child index, or the control under a parameter
    // header (index 0); null for anything else.
    ui::ViewControllerPtr controllerForChild(size_t index, const ui::OutlineItem& item);
    // The title column of the panel's sliders: what the longest slider title needs.
    double sliderTitleColumnWidth() const;
    ui::Size preferredContentSize() override;
    ui::Size preferredContentSizeForItem(const ui::OutlineItem& item);

    // VXEffectParametersPopupMenuGroupsViewControllerDelegate: the "SelectedGroup"
    // parameter keeps the choice, written without a history step.
    void popupMenuGroupsViewControllerDidSelectGroup(VXEffectParametersPopupMenuGroupsViewController& controller,
                                                     size_t index) override;
    size_t popupMenuGroupsViewControllerSelectedTabIndex(VXEffectParametersPopupMenuGroupsViewController& controller) override;

    // Outline
    size_t numberOfChildrenOfItem(ui::OutlineView& outline, const ui::OutlineItem& item) override;
    ui::OutlineItem childOfItem(ui::OutlineView& outline, size_t index, const ui::OutlineItem& item) override;
    bool isItemExpandable(ui::OutlineView&, const ui::OutlineItem&) override { return true; }
    bool shouldExpandItem(ui::OutlineView&, const ui::OutlineItem&) override { return true; }
    ui::ViewPtr viewForItem(ui::OutlineView& outline, const ui::OutlineItem& item) override;
    std::optional<double> heightOfRowByItem(ui::OutlineView& outline, const ui::OutlineItem& item) override;
    bool shouldSelectItem(ui::OutlineView&, const ui::OutlineItem&) override { return false; }

private:
    std::shared_ptr<VXEffectParameterProtocol> selectedGroupParameter() const;
    std::shared_ptr<VXConditionPredicate> conditionFor(const std::shared_ptr<VXEffectParameterProtocol>& parameter) const;

    std::shared_ptr<VXImageEffectProtocol> m_effect;
    std::shared_ptr<VXOutlineView> m_outlineView;
    std::vector<EffectItem> m_effectItems;
    std::map<std::string, std::weak_ptr<VXParamHeaderViewController>> m_headers;
    // Rows the outline shows now: root rows, and each parameter header's control.
    std::vector<ui::ViewControllerPtr> m_rootRows;
    std::map<const void*, ui::ViewControllerPtr> m_childRows;
};
