#pragma once

#include "Controls/SegmentedControl.h"
#include "VXAbstractButton.h"
#include "VXImageEffectProtocol.h"
#include "VXLocalizedTextField.h"
#include "VXParamViewController.h"
#include "VXPreferredContentSizeProtocol.h"
#include "VXSOutlineView.h"
#include "VXSuperMenu.h"
#include "ViewController.h"

#include <memory>
#include <string>
#include <vector>

using VXEffectParameterGroupPtr = std::shared_ptr<VXEffectParameterGroup>;

// What the tab row and the pop-up row share: one of the effect's parameter groups is
// chosen, and the rows below the chooser are the factory's controls for that group's
// parameters, made anew on each reload.
class VXEffectParametersGroupsRowController : public ui::ViewController,
                                              public VXSOutlineViewDataSource,
                                              public VXSOutlineViewDelegate,
                                              public VXPreferredContentSizeProtocol {
public:
    ~VXEffectParametersGroupsRowController() override;

    const std::vector<VXEffectParameterGroupPtr>& groups() const { return m_groups; }
    std::shared_ptr<VXImageEffectProtocol> effect() const { return m_effect; }
    // Set before the view loads.
    void setEffect(const std::shared_ptr<VXImageEffectProtocol>& effect) { m_effect = effect; }
    std::shared_ptr<VXSOutlineView> outlineView() const { return m_outlineView; }
    void setOutlineView(const std::shared_ptr<VXSOutlineView>& view) { m_outlineView = view; }

    virtual size_t selectedGroupIndex() const = 0;
    virtual void configure() = 0;
    virtual void effectDidReset(const base::Notification& notification) = 0;

    // The selected group's parameters' controls: the width of the widest and the sum of
    // their heights for a null item; (0, 0) for any other.
    ui::Size sizeForItem(const VXSOutlineItem& item);
    VXParamViewControllerPtr controllerForChild(size_t index, const VXSOutlineItem& item);
    ui::Size preferredContentSize() override;
    void viewDidLoad() override;

    // VXSOutlineViewDataSource and delegate
    size_t outlineViewNumberOfChildrenOfItem(VXSOutlineView& outlineView, const VXSOutlineItem& item) override;
    VXSOutlineItem outlineViewChildOfItem(VXSOutlineView& outlineView, size_t index, const VXSOutlineItem& item) override;
    ui::ViewPtr outlineViewViewForItem(VXSOutlineView& outlineView, const VXSOutlineItem& item) override;
    bool outlineViewIsItemDragable(VXSOutlineView&, const VXSOutlineItem&) override { return false; }

protected:
    VXEffectParametersGroupsRowController(std::string interfaceName, double chooserHeight);
    void setGroupsValue(const std::vector<VXEffectParameterGroupPtr>& groups) { m_groups = groups; }
    // Reloads the rows of the selected group and sizes the row to them.
    void reloadRows();
    VXEffectParameterGroupPtr selectedGroup() const;

private:
    std::vector<VXEffectParameterGroupPtr> m_groups;
    std::shared_ptr<VXImageEffectProtocol> m_effect;
    std::shared_ptr<VXSOutlineView> m_outlineView;
    double m_chooserHeight;
};

// The tab row: one segment per group; the choice lives only in the row and starts at the
// group the engine marks as default.
class VXEffectParametersTabGroupsViewController : public VXEffectParametersGroupsRowController {
public:
    VXEffectParametersTabGroupsViewController();

    void setGroups(const std::vector<VXEffectParameterGroupPtr>& groups);
    std::shared_ptr<ui::SegmentedControl> segmentedControl() const { return m_segmentedControl.lock(); }
    void setSegmentedControl(const std::shared_ptr<ui::SegmentedControl>& control) { m_segmentedControl = control; }

    // The first group selected by default, or 0.
    size_t defaultGroupIndex() const;
    size_t selectedGroupIndex() const override;
    void configure() override;
    void onChangeSelectedSegment(ui::Control& sender);
    void effectDidReset(const base::Notification& notification) override;
    bool outlineViewPassDragEventsToSuperview(VXSOutlineView& outlineView, const VXSOutlineItem& item) override;

private:
    std::weak_ptr<ui::SegmentedControl> m_segmentedControl;
};

class VXEffectParametersPopupMenuGroupsViewController;

// Keeps the pop-up row's choice (the generic effect panel stores it in the effect).
class VXEffectParametersPopupMenuGroupsViewControllerDelegate {
public:
    virtual ~VXEffectParametersPopupMenuGroupsViewControllerDelegate() = default;
    virtual void popupMenuGroupsViewControllerDidSelectGroup(VXEffectParametersPopupMenuGroupsViewController& controller,
                                                             size_t index) = 0;
    virtual size_t popupMenuGroupsViewControllerSelectedTabIndex(VXEffectParametersPopupMenuGroupsViewController& controller) = 0;
};

// The pop-up row: a labelled button shows the chosen group's name and opens a menu of the
// groups; the choice is kept by the delegate.
class VXEffectParametersPopupMenuGroupsViewController : public VXEffectParametersGroupsRowController {
public:
    VXEffectParametersPopupMenuGroupsViewController();

    void setGroups(const std::vector<VXEffectParameterGroupPtr>& groups);
    const std::string& groupsMenuTitle() const { return m_groupsMenuTitle; }
    void setGroupsMenuTitle(const std::string& title);
    std::shared_ptr<VXEffectParametersPopupMenuGroupsViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXEffectParametersPopupMenuGroupsViewControllerDelegate>& d) { m_delegate = d; }
    std::shared_ptr<VXAbstractButton> groupSelectionButton() const { return m_button; }
    void setGroupSelectionButton(const std::shared_ptr<VXAbstractButton>& button) { m_button = button; }
    std::shared_ptr<VXLocalizedTextField> menuLabel() const { return m_menuLabel; }
    void setMenuLabel(const std::shared_ptr<VXLocalizedTextField>& label) { m_menuLabel = label; }

    size_t selectedGroupIndex() const override;
    void setSelectedGroupIndex(size_t index);
    void configure() override;
    std::shared_ptr<VXSuperMenu> groupSelectionMenu();
    void groupSelectionButonClick(ui::Control& sender);
    void groupSelected(ui::MenuItem& item);
    void effectDidReset(const base::Notification& notification) override;
    bool outlineViewPassDragEventsToSuperview(VXSOutlineView&, const VXSOutlineItem&) override { return true; }

private:
    std::string m_groupsMenuTitle;
    std::weak_ptr<VXEffectParametersPopupMenuGroupsViewControllerDelegate> m_delegate;
    std::shared_ptr<VXAbstractButton> m_button;
    std::shared_ptr<VXLocalizedTextField> m_menuLabel;
    std::shared_ptr<VXSuperMenu> m_menu;
};
